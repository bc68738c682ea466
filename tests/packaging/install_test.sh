#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs into a temporary prefix, then runs the installed pagewatch twice
# on a one-page watch list, the second time, after a change, piped into
# pagewatch-changes.
# usage: install_test.sh CMAKE BUILD_DIR MAN_DIR
set -u
cmake=$1 build=$2 man_dir=$3

tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$tmp/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fail "cmake --install"; }
files=$(cd "$prefix" && find . -type f | sort)
expected='./bin/pagewatch
./bin/pagewatch-changes
./bin/pagewatch-check
./bin/pagewatch-fetch
./bin/pagewatch-history
./bin/pagewatch-import-urlwatch
./bin/pagewatch-notify
./share/man/man1/pagewatch-changes.1
./share/man/man1/pagewatch-check.1
./share/man/man1/pagewatch-fetch.1
./share/man/man1/pagewatch-history.1
./share/man/man1/pagewatch-import-urlwatch.1
./share/man/man1/pagewatch-notify.1
./share/man/man1/pagewatch.1
./share/man/man5/pagewatch.rules.5'
[ "$files" = "$expected" ] || fail "installed files:
$files"
for program in pagewatch pagewatch-changes pagewatch-check pagewatch-fetch pagewatch-history pagewatch-import-urlwatch \
  pagewatch-notify; do
  [ -x "$prefix/bin/$program" ] || fail "$program is not executable"
  cmp -s "$prefix/share/man/man1/$program.1" "$man_dir/$program.1" ||
    fail "share/man/man1/$program.1 differs from the built man page"
done
cmp -s "$prefix/share/man/man5/pagewatch.rules.5" "$man_dir/pagewatch.rules.5" ||
  fail "share/man/man5/pagewatch.rules.5 differs from the built man page"

work=$tmp/work
mkdir -p "$work/results" "$work/diff"
cd "$work" || exit 1
printf '%s\n' hello "printf '<html><body><p>Hello</p></body></html>'" >curlfile.txt
out=$("$prefix/bin/pagewatch-check"; echo "status $?")
[ "$out" = "status 0" ] || fail "pagewatch-check on a sound directory printed: $out"

out=$("$prefix/bin/pagewatch"; echo "status $?") || exit 1
[ "$out" = "
status 0" ] || fail "first run printed: $out"
[ -f results/hello ] || fail "first run stored no snapshot"

# The page changed: pagewatch-changes shows the line before and the line now.
printf '%s\n' hello "printf '<html><body><p>Hello again</p></body></html>'" >curlfile.txt
out=$("$prefix/bin/pagewatch" | "$prefix/bin/pagewatch-changes"; echo "status $?") || exit 1
printf '%s\n' "$out" | head -n 1 | grep -Eqx 'hello: changed, score 0, [0-9]{4} [A-Z][a-z]{2} [0-9]{1,2} [0-9:]{8}' ||
  fail "second run's changes begin with: $out"
printf '%s\n' "$out" | grep -qx -- '-      Hello' && printf '%s\n' "$out" | grep -qx -- '+      Hello again' ||
  fail "no line before and now: $out"
[ "$(printf '%s\n' "$out" | tail -n 1)" = "status 0" ] || fail "pagewatch-changes failed: $out"
[ ! -e results/hello_new ] || fail "the new snapshot was left behind"

# The installed pagewatch-history builds the site of that directory.
"$prefix/bin/pagewatch-history" || fail "pagewatch-history failed"
[ -f history/index.html ] && [ -f history/feed.atom ] && [ -f history/page-hello.1.html ] ||
  fail "pagewatch-history built: $(ls history)"
