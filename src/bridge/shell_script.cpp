#include "bridge/shell_script.hpp"

#include <string_view>

#include "app/json.hpp"

namespace tw::bridge {
namespace {

// A JavaScript string literal that is also safe inside an HTML <script> element.
std::string js_string(std::string_view text) {
  const std::string json = Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(json.size());
  for (char c : json) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
}

constexpr std::string_view kLoopbackTransport = R"JS((function (features) {
  // The browser window is opened with a one-time code, not the token: it leaves the address
  // bar (and the history entry) at once and is exchanged, before anything else runs, for a
  // session cookie that the page's script cannot read. The exchange is synchronous so that
  // every later call and the event stream already carry the cookie.
  if (features.browserWindow) {
    var query = new URLSearchParams(window.location.search);
    var code = query.get('code');
    if (code) {
      query.delete('code');
      var rest = query.toString();
      try {
        window.history.replaceState(window.history.state, '',
          window.location.pathname + (rest ? '?' + rest : '') + window.location.hash);
      } catch (e) {}
      try {
        var exchange = new XMLHttpRequest();
        exchange.open('POST', '/api/session', false);
        exchange.setRequestHeader('Content-Type', 'application/json');
        exchange.send(JSON.stringify({ code: code }));
      } catch (e) {}
    }
  }
  var TOKEN_KEY = 'tw.devhost.token';
  var token = features.browserWindow ? null : new URLSearchParams(window.location.search).get('token');
  try {
    if (token) window.sessionStorage.setItem(TOKEN_KEY, token);
    else token = window.sessionStorage.getItem(TOKEN_KEY);
  } catch (e) {}
  token = token || '';

  function text(err) {
    if (typeof err === 'string') return err;
    return String((err && err.message) || err);
  }

  var source = null;
  var opened = null;
  var handlers = new Map();
  function subscribe(event) {
    if (!source) {
      source = new EventSource('/api/events?token=' + encodeURIComponent(token));
      opened = new Promise(function (resolve) { source.addEventListener('open', function () { resolve(); }); });
    }
    if (handlers.has(event)) return;
    handlers.set(event, new Set());
    source.addEventListener(event, function (message) {
      var payload;
      try { payload = JSON.parse(message.data); } catch (e) { return; }
      handlers.get(event).forEach(function (handler) {
        try { handler(payload); } catch (e) { console.error(e); }
      });
    });
  }

  function call(path, body) {
    return fetch(path, {
      method: 'POST',
      headers: { 'Authorization': 'Bearer ' + token, 'Content-Type': 'application/json' },
      body: body
    }).then(function (response) {
      if (!response.ok) throw 'The ' + features.host + ' refused the call (HTTP ' + response.status + ')';
      return response.json();
    }).then(function (reply) {
      if (reply.ok) return reply.result;
      throw String(reply.error);
    }, function (err) { throw text(err); });
  }

  // The install's download events come over the event stream, which must be open before the
  // install starts or its first events would be lost.
  function downloadAndInstall(onEvent) {
    subscribe('update-download');
    var set = handlers.get('update-download');
    var entry = function (payload) { onEvent(payload); };
    set.add(entry);
    var done = function () { set.delete(entry); };
    return (source.readyState === 1 ? Promise.resolve() : opened).then(function () {
      return call('/api/update/install', '');
    }).then(function () { done(); }, function (err) { done(); throw err; });
  }

  return {
    invoke: function (command, args) {
      var body = args === undefined || args === null ? '' : JSON.stringify(args);
      return call('/api/invoke/' + encodeURIComponent(command), body);
    },
    listen: function (event, handler) {
      subscribe(event);
      var set = handlers.get(event);
      var entry = function (payload) { handler(payload); };
      set.add(entry);
      return function () { set.delete(entry); };
    },
    // A browser window may close itself (when the browser lets a page do so); it cannot
    // minimise or maximise itself.
    windowControl: function (action) {
      if (features.browserWindow && action === 'close') window.close();
      return Promise.resolve();
    },
    pickFolder: function (title) {
      if (!features.browserWindow) return Promise.resolve(null);
      return call('/api/pick-folder', JSON.stringify({ title: title }));
    },
    message: function (message) { window.alert(String(message)); return Promise.resolve(); },
    confirm: function (message) { return Promise.resolve(window.confirm(String(message))); },
    openExternal: function (url) {
      if (features.browserWindow) {
        return call('/api/open-external', JSON.stringify({ url: url })).then(function () {});
      }
      window.open(String(url), '_blank', 'noopener');
      return Promise.resolve();
    },
    copyText: function (value) {
      if (!navigator.clipboard || !navigator.clipboard.writeText) {
        return Promise.reject('Cannot copy (this browser offers no clipboard to the page)');
      }
      return navigator.clipboard.writeText(value).then(function () {}, function (err) {
        throw 'Cannot copy (' + text(err) + ')';
      });
    },
    // The restarted launcher opens a window of its own; this one has nothing left to talk to.
    restart: function () {
      return call('/api/restart', '').then(function () { if (features.browserWindow) window.close(); });
    },
    checkUpdate: function () {
      return call('/api/update/check', '').then(function (update) {
        if (update && update.available) update.downloadAndInstall = downloadAndInstall;
        return update;
      });
    }
  };
}))JS";

constexpr std::string_view kWindowTransport = R"JS((function () {
  var channel = window.webkit.messageHandlers.twShell;
  var session = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var next = 0;
  var pending = new Map();
  var handlers = new Map();

  function post(message) { channel.postMessage(JSON.stringify(message)); }
  function request(op, fields, progress) {
    return new Promise(function (resolve, reject) {
      var id = session + ':' + (++next);
      pending.set(id, { resolve: resolve, reject: reject, progress: progress });
      fields.op = op;
      fields.id = id;
      try { post(fields); } catch (e) {
        pending.delete(id);
        reject(String((e && e.message) || e));
      }
    });
  }

  Object.defineProperty(window, '__TW_SHELL_DELIVER__', {
    value: function (message) {
      if (message.event !== undefined) {
        var set = handlers.get(message.event);
        if (set) set.forEach(function (handler) {
          try { handler(message.payload); } catch (e) { console.error(e); }
        });
        return;
      }
      var call = pending.get(message.id);
      if (!call) return;
      if (message.progress !== undefined) {
        if (call.progress) {
          try { call.progress(message.progress); } catch (e) { console.error(e); }
        }
        return;
      }
      pending.delete(message.id);
      if (message.ok) call.resolve(message.value); else call.reject(String(message.error));
    },
    writable: false, enumerable: false, configurable: false
  });

  return {
    invoke: function (command, args) {
      return request('invoke', { command: command, args: args === undefined ? null : args });
    },
    listen: function (event, handler) {
      var set = handlers.get(event);
      if (!set) {
        set = new Set();
        handlers.set(event, set);
        post({ op: 'listen', event: event });
      }
      var entry = function (payload) { handler(payload); };
      set.add(entry);
      return function () { set.delete(entry); };
    },
    windowControl: function (action) { return request('window', { action: action }); },
    pickFolder: function (title) { return request('pickFolder', { title: title }); },
    message: function (text) { return request('message', { text: text }); },
    confirm: function (text) { return request('confirm', { text: text }); },
    openExternal: function (url) { return request('openExternal', { url: url }); },
    copyText: function (text) { return request('copyText', { text: text }); },
    restart: function () { return request('restart', {}); },
    checkUpdate: function () {
      return request('checkUpdate', {}).then(function (update) {
        if (update && update.available) {
          update.downloadAndInstall = function (onEvent) {
            return request('installUpdate', {}, function (event) { onEvent(event); }).then(function () {});
          };
        }
        return update;
      });
    }
  };
})())JS";

}  // namespace

std::string window_transport() { return std::string(kWindowTransport); }

std::string loopback_transport(const LoopbackFeatures& features) {
  Json settings = Json::object();
  settings["host"] = features.host_name;
  settings["browserWindow"] = features.browser_window;
  std::string text = std::string(kLoopbackTransport) + "(";
  for (char c : settings.dump(-1, ' ', false, Json::error_handler_t::replace)) {
    if (c == '<') text += "\\u003c"; else text += c;
  }
  return text + ")";
}

std::string devhost_transport() { return loopback_transport({}); }

std::string shell_script(const ShellScriptOptions& options) {
  std::string s;
  s += "(function () {\n";
  s += "  'use strict';\n";
  s += "  if (window.__TW_SHELL__ !== undefined) return;\n";
  s += "  var transport = ";
  s += options.transport;
  s += ";\n";
  s += "  var shell = {\n";
  s += "    version: " + js_string(options.version) + ",\n";
  s += R"JS(    invoke: function (command, args) { return transport.invoke(String(command), args); },
    listen: function (event, handler) { return transport.listen(String(event), handler); },
    windowControl: function (action) { return transport.windowControl(String(action)); },
    pickFolder: function (title) { return transport.pickFolder(title === undefined ? '' : String(title)); },
    message: function (text) { return transport.message(String(text)); },
    confirm: function (text) { return transport.confirm(String(text)); },
    openExternal: function (url) { return transport.openExternal(String(url)); },
    copyText: function (text) { return transport.copyText(String(text)); },
    restart: function () { return transport.restart(); },
    checkUpdate: function () { return transport.checkUpdate(); }
  };
  Object.defineProperty(window, '__TW_SHELL__', { value: Object.freeze(shell), writable: false, configurable: false });
})();
)JS";
  return s;
}

}  // namespace tw::bridge
