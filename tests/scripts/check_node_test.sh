#!/usr/bin/env bash
# scripts/check-node against stand-in `node` programs that report a given version, and
# scripts/setup stopping on an old one with the same single line.
set -uo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# A folder holding a `node` that prints $1 for --version.
fake_node() {
  local dir="$work/node-$RANDOM$RANDOM"
  mkdir -p "$dir"
  printf '#!/bin/sh\necho "%s"\n' "$1" >"$dir/node"
  chmod +x "$dir/node"
  echo "$dir"
}

# version reported | expected exit (0 accepted, 1 refused)
while read -r version expected; do
  dir="$(fake_node "$version")"
  err="$(PATH="$dir:$PATH" bash "$repo/scripts/check-node" 2>&1 >/dev/null)"
  rc=$?
  if [ "$rc" != "$expected" ]; then
    echo "FAIL: node $version: exit $rc, expected $expected ($err)"; failures=$((failures + 1))
  elif [ "$expected" = 1 ] && { [ "$(printf '%s\n' "$err" | wc -l)" != 1 ] || [[ "$err" != *"need Node.js 20.19+"* ]]; }; then
    echo "FAIL: node $version: not one line naming the need: $err"; failures=$((failures + 1))
  elif [ "$expected" = 0 ] && [ -n "$err" ]; then
    echo "FAIL: node $version: accepted but said: $err"; failures=$((failures + 1))
  fi
done <<'TABLE'
v18.19.0 1
v20.18.3 1
v20.19.0 0
v20.20.2 0
v21.7.3 1
v22.11.0 1
v22.12.0 0
v23.11.1 1
v24.0.0 0
v100.1.0 0
v9.99.0 1
garbage 1
TABLE

# The refusal names what was found, so the player knows which node was asked.
dir="$(fake_node v18.19.0)"
err="$(PATH="$dir:$PATH" bash "$repo/scripts/check-node" 2>&1)"
[[ "$err" == *"found 18.19.0 at $dir/node"* ]] || { echo "FAIL: the message does not name the node found: $err"; failures=$((failures + 1)); }

# No node on PATH at all (only the tools the script itself uses).
bare="$work/bare"; mkdir -p "$bare"; ln -s "$(command -v bash)" "$bare/bash"
err="$(PATH="$bare" "$bare/bash" "$repo/scripts/check-node" 2>&1)"; rc=$?
[ "$rc" = 1 ] && [[ "$err" == *"no node is on PATH"* ]] || { echo "FAIL: without node: exit $rc, $err"; failures=$((failures + 1)); }

# The whole setup, with Debian 12's Node first on PATH, stops with that one line. (Every
# package it wants is already here where this runs, so it only checks.)
dir="$(fake_node v18.19.0)"
out="$(PATH="$dir:$PATH" bash "$repo/scripts/setup" 2>&1)"; rc=$?
if [ "$rc" = 0 ] || [ "$(printf '%s\n' "$out" | wc -l)" != 1 ] || [[ "$out" != "setup: the page's build tools need"* ]]; then
  echo "FAIL: setup with node 18: exit $rc, output:"; echo "$out"; failures=$((failures + 1))
fi

if ((failures)); then echo "$failures failure(s)"; exit 1; fi
echo "all node checks pass"
