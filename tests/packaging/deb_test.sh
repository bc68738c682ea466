#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package into a temporary directory and checks its files,
# its control fields, that the packaged programs run, and lintian's verdict.
# usage: deb_test.sh CPACK CPACK_CONFIG MAN_DIR VERSION
set -u
cpack=$1 config=$2 man_dir=$3 version=$4
command -v dpkg-deb >/dev/null || { echo "skipped: dpkg-deb is not installed"; exit 77; }

tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$cpack" -G DEB --config "$config" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack -G DEB"; }
set -- "$tmp"/out/pagewatch_*.deb
[ $# = 1 ] && [ -f "$1" ] || fail "expected one pagewatch_*.deb, found: $*"
deb=$1

# Regular files only, with their modes and owners: the directories around
# them do not matter.
files=$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ { print $1, $2, $6 }' | sort -k 3)
expected="-rwxr-xr-x root/root ./usr/bin/pagewatch
-rwxr-xr-x root/root ./usr/bin/pagewatch-changes
-rwxr-xr-x root/root ./usr/bin/pagewatch-check
-rwxr-xr-x root/root ./usr/bin/pagewatch-fetch
-rwxr-xr-x root/root ./usr/bin/pagewatch-history
-rwxr-xr-x root/root ./usr/bin/pagewatch-import-urlwatch
-rwxr-xr-x root/root ./usr/bin/pagewatch-notify
-rw-r--r-- root/root ./usr/share/doc/pagewatch/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/pagewatch/copyright
-rw-r--r-- root/root ./usr/share/man/man1/pagewatch-changes.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/pagewatch-check.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/pagewatch-fetch.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/pagewatch-history.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/pagewatch-import-urlwatch.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/pagewatch-notify.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/pagewatch.1.gz
-rw-r--r-- root/root ./usr/share/man/man5/pagewatch.rules.5.gz"
[ "$files" = "$expected" ] || fail "package files:
$files
expected:
$expected"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = pagewatch ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ "$(field Recommends)" = "curl, jq, apprise, python3-yaml" ] || fail "Recommends: $(field Recommends)"
field Maintainer | grep -Eq '^[^<]+ <[^>]+@[^>]+>$' || fail "Maintainer: $(field Maintainer)"
field Description | head -n 1 | grep -q 'watch web pages' ||
  fail "Description: $(field Description)"
[ "$(field Description | wc -l)" -gt 1 ] || fail "Description has no long text"
depends=$(field Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//')
for dep in python3 libc6 libstdc++6; do
  printf '%s\n' "$depends" | grep -qx "$dep" || fail "Depends lacks $dep: $(field Depends)"
done
for dep in bash diffutils; do  # Essential
  printf '%s\n' "$depends" | grep -qx "$dep" && fail "Depends names $dep: $(field Depends)"
done

root=$tmp/root
dpkg-deb -x "$deb" "$root"
for page in pagewatch pagewatch-changes pagewatch-check pagewatch-fetch pagewatch-history pagewatch-import-urlwatch \
  pagewatch-notify; do
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" | cmp -s - "$man_dir/$page.1" ||
    fail "$page.1.gz does not hold the man page"
done
gzip -dc "$root/usr/share/man/man5/pagewatch.rules.5.gz" | cmp -s - "$man_dir/pagewatch.rules.5" ||
  fail "pagewatch.rules.5.gz does not hold the man page"
doc=$root/usr/share/doc/pagewatch
[ "$(gzip -dc "$doc/changelog.gz" | head -n 1)" = "pagewatch ($version) unstable; urgency=medium" ] ||
  fail "changelog begins: $(gzip -dc "$doc/changelog.gz" | head -n 1)"
grep -qx 'License: Expat' "$doc/copyright" || fail "copyright names no Expat licence"

mkdir -p "$tmp/work/results"
out=$(cd "$tmp/work" && "$root/usr/bin/pagewatch" | "$root/usr/bin/pagewatch-changes"; echo "status $?")
[ "$out" = "status 0" ] || fail "the packaged programs printed: $out"
out=$(cd "$tmp/work" && "$root/usr/bin/pagewatch-check" --version; echo "status $?")
[ "$out" = "pagewatch-check $version
status 0" ] || fail "the packaged pagewatch-check printed: $out"
out=$("$root/usr/bin/pagewatch-history" --version)
[ "$out" = "pagewatch-history $version" ] || fail "pagewatch-history --version printed: $out"
out=$("$root/usr/bin/pagewatch-notify" --version)
[ "$out" = "pagewatch-notify $version" ] || fail "pagewatch-notify --version printed: $out"
out=$("$root/usr/bin/pagewatch-import-urlwatch" --version)
[ "$out" = "pagewatch-import-urlwatch $version" ] || fail "pagewatch-import-urlwatch --version printed: $out"

command -v lintian >/dev/null || { echo "skipped: lintian is not installed (all else passed)"; exit 77; }
lintian --fail-on error,warning "$deb" >"$tmp/lintian.log" 2>&1 ||
  { cat "$tmp/lintian.log"; fail "lintian"; }
