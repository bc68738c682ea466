#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs into a temporary prefix and runs the installed pagewatch twice on
# a one-page watch list.
# usage: install_test.sh CMAKE BUILD_DIR MAN_PAGE EXPECT_REPORT
set -u
cmake=$1 build=$2 man_page=$3

tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$tmp/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fail "cmake --install"; }
[ -x "$prefix/bin/pagewatch" ] || fail "no executable $prefix/bin/pagewatch"
cmp -s "$prefix/share/man/man1/pagewatch.1" "$man_page" ||
  fail "share/man/man1/pagewatch.1 is missing or differs from the source"
[ ! -e "$prefix/share/man/man1/pagewatch.1.gz" ] ||
  fail "a plain install also installed the gzipped man page"

work=$tmp/work
mkdir -p "$work/results" "$work/diff"
cd "$work" || exit 1
printf '%s\n' hello "printf '<html><body><p>Hello</p></body></html>'" >curlfile.txt

out=$("$prefix/bin/pagewatch"; echo "status $?") || exit 1
[ "$out" = "
status 0" ] || fail "first run printed: $out"
[ -f results/hello ] || fail "first run stored no snapshot"

out=$("$prefix/bin/pagewatch"; echo "status $?") || exit 1
printf '%s\n' "$out" | grep -Eqx '\./results/hello: [0-9]+' ||
  fail "second run has no report line: $out"
[ "$(printf '%s\n' "$out" | tail -n 2)" = "
status 0" ] || fail "second run does not end with an empty line and status 0: $out"
[ ! -e results/hello_new ] || fail "the new snapshot was left behind"
