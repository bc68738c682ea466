# SPDX-License-Identifier: MIT
# What the shell tests of the contrib scripts share, sourced after they have
# set server (page_server.py's path): a scratch directory removed at exit,
# fail, the local server, and expect for the last run.

# requires TOOL...: skips the test (77) unless every tool is installed.
requires() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
  done
}

tmp=$(mktemp -d) || exit 1
pid=
trap '[ -z "$pid" ] || kill "$pid"; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# serve ROOT: the local server on ROOT in the background; sets port.
serve() {
  /usr/bin/python3 "$server" "$1" "$tmp/port" &
  pid=$!
  for _ in $(seq 100); do [ -f "$tmp/port" ] && break; sleep 0.1; done
  [ -f "$tmp/port" ] || fail "the server did not start"
  port=$(cat "$tmp/port")
}

expect() { # STATUS ERR: the last run's exit status and standard error
  [ "$status" = "$1" ] && [ "$err" = "$2" ] && [ -z "$out" ] ||
    fail "status $status (want $1), stdout [$out], stderr:
$err
want:
$2"
}
