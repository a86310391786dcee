// An in-process A2S server for tests and the sweep benchmark: one or more UDP sockets on
// 127.0.0.1 served by one thread, each request answered by a script (an info reply, a
// challenge, raw bytes, or silence), optionally after a hold. It records every request and the
// largest number of queries it has seen in flight at once: a query counts from the arrival of
// its datagram until its answer is sent, keyed by (our port, the sender's port).
//
// Thread safety: the script runs on the responder's thread; the accessors may be called from
// any thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tw/core/a2s.hpp"

namespace tw::test {

using Bytes = std::vector<uint8_t>;

inline void put_le(Bytes& out, uint64_t v, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void put_str(Bytes& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}

// The datagram a server sends for `info` (the extra-data block only when one of its fields
// is set).
inline Bytes encode_info_reply(const core::A2sInfo& info) {
  Bytes out(core::kA2sSingleHeader.begin(), core::kA2sSingleHeader.end());
  out.push_back(core::kA2sInfoReply);
  out.push_back(info.protocol);
  put_str(out, info.name);
  put_str(out, info.map);
  put_str(out, info.folder);
  put_str(out, info.game);
  put_le(out, info.appId, 2);
  out.insert(out.end(), {info.players, info.maxPlayers, info.bots, info.serverType, info.environment,
                         static_cast<uint8_t>(info.visibility), static_cast<uint8_t>(info.vac)});
  put_str(out, info.version);
  uint8_t flags = 0;
  if (info.gamePort) flags |= core::kA2sFlagGamePort;
  if (info.steamId) flags |= core::kA2sFlagSteamId;
  if (info.keywords) flags |= core::kA2sFlagKeywords;
  if (info.gameId) flags |= core::kA2sFlagGameId;
  if (flags == 0) return out;
  out.push_back(flags);
  if (info.gamePort) put_le(out, *info.gamePort, 2);
  if (info.steamId) put_le(out, *info.steamId, 8);
  if (info.keywords) put_str(out, *info.keywords);
  if (info.gameId) put_le(out, *info.gameId, 8);
  return out;
}

inline Bytes encode_challenge_reply(const core::A2sChallenge& challenge) {
  Bytes out(core::kA2sSingleHeader.begin(), core::kA2sSingleHeader.end());
  out.push_back(core::kA2sChallengeReply);
  out.insert(out.end(), challenge.begin(), challenge.end());
  return out;
}

// The challenge a request carries (bytes 25..28), if any.
inline std::optional<core::A2sChallenge> request_challenge(const Bytes& request) {
  if (request.size() < core::kA2sChallengeRequestSize) return std::nullopt;
  core::A2sChallenge c{};
  std::copy_n(request.begin() + core::kA2sRequestSize, 4, c.begin());
  return c;
}

struct Request {
  uint16_t local_port = 0;  // which of the responder's sockets it reached
  uint16_t from_port = 0;
  Bytes bytes;
};

// The answer to one request, or nothing for silence.
using Script = std::function<std::optional<Bytes>(const Request&)>;

class UdpResponder {
 public:
  explicit UdpResponder(Script script, std::chrono::milliseconds hold = {}, size_t sockets = 1)
      : script_(std::move(script)), hold_(hold) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) throw std::runtime_error("epoll_create1");
    for (size_t i = 0; i < sockets; ++i) {
      const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        throw std::runtime_error("cannot bind a loopback UDP socket");
      }
      socklen_t len = sizeof a;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u64 = fds_.size();
      ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
      fds_.push_back(fd);
      ports_.push_back(ntohs(a.sin_port));
    }
    thread_ = std::thread([this] { serve(); });
  }

  ~UdpResponder() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_) ::close(fd);
    ::close(epoll_);
  }
  UdpResponder(const UdpResponder&) = delete;
  UdpResponder& operator=(const UdpResponder&) = delete;

  uint16_t port() const { return ports_.front(); }
  const std::vector<uint16_t>& ports() const { return ports_; }

  std::vector<Request> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  size_t max_in_flight() const {
    std::lock_guard lock(mu_);
    return max_in_flight_;
  }

 private:
  struct Pending {
    std::chrono::steady_clock::time_point due;
    size_t socket;
    sockaddr_in to;
    Bytes bytes;
  };
  using Key = std::pair<size_t, uint16_t>;

  void serve() {
    std::array<epoll_event, 64> events{};
    std::array<uint8_t, 4096> buf{};
    while (!stop_) {
      int wait_ms = 10;  // also how soon a stop is noticed
      if (!pending_.empty()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(pending_.front().due -
                                                                       std::chrono::steady_clock::now());
        wait_ms = static_cast<int>(std::clamp<int64_t>(left.count(), 0, wait_ms));
      }
      const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), wait_ms);
      for (int e = 0; e < n; ++e) {
        const size_t socket = events[e].data.u64;
        for (;;) {
          sockaddr_in from{};
          socklen_t len = sizeof from;
          const ssize_t got =
              ::recvfrom(fds_[socket], buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
          if (got < 0) break;
          Request request{ports_[socket], ntohs(from.sin_port), Bytes(buf.begin(), buf.begin() + got)};
          std::optional<Bytes> reply = script_(request);
          {
            std::lock_guard lock(mu_);
            requests_.push_back(std::move(request));
            in_flight_.insert({socket, ntohs(from.sin_port)});
            max_in_flight_ = std::max(max_in_flight_, in_flight_.size());
          }
          if (reply) pending_.push_back({std::chrono::steady_clock::now() + hold_, socket, from, std::move(*reply)});
        }
      }
      // The hold is the same for every reply, so the queue is in due order.
      const auto now = std::chrono::steady_clock::now();
      while (!pending_.empty() && pending_.front().due <= now) {
        const Pending& p = pending_.front();
        {
          std::lock_guard lock(mu_);
          in_flight_.erase({p.socket, ntohs(p.to.sin_port)});
        }
        ::sendto(fds_[p.socket], p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&p.to),
                 sizeof p.to);
        pending_.pop_front();
      }
    }
  }

  Script script_;
  std::chrono::milliseconds hold_;
  int epoll_ = -1;
  std::vector<int> fds_;
  std::vector<uint16_t> ports_;
  std::deque<Pending> pending_;  // only the serving thread touches it
  std::atomic<bool> stop_{false};
  std::thread thread_;

  mutable std::mutex mu_;
  std::vector<Request> requests_;
  std::set<Key> in_flight_;
  size_t max_in_flight_ = 0;
};

// Scripts for the usual server behaviours.
inline Script answers_info(Bytes info) {
  return [info = std::move(info)](const Request&) { return info; };
}
// A challenge for a plain request, the info reply for one that carries `challenge` back.
inline Script challenges_then_answers(core::A2sChallenge challenge, Bytes info) {
  return [challenge, info = std::move(info)](const Request& r) -> std::optional<Bytes> {
    if (request_challenge(r.bytes) == challenge) return info;
    return encode_challenge_reply(challenge);
  };
}

}  // namespace tw::test
