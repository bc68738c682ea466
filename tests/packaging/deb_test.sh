#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package into a temporary directory and checks its files,
# its control fields and that the packaged binary runs.
# usage: deb_test.sh CPACK CPACK_CONFIG MAN_PAGE DEB_MAN_PATH VERSION
set -u
cpack=$1 config=$2 man_page=$3 deb_man=$4 version=$5
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is not installed"; exit 77; }

tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$cpack" -G DEB --config "$config" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack -G DEB"; }
set -- "$tmp"/out/pagewatch_*.deb
[ $# = 1 ] && [ -f "$1" ] || fail "expected one pagewatch_*.deb, found: $*"
deb=$1

# Regular files only: the directories around them do not matter.
files=$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ { print $6 }' | sort)
expected=$(printf '%s\n' ./usr/bin/pagewatch "./$deb_man" | sort)
[ "$files" = "$expected" ] || fail "package files:
$files
expected:
$expected"
dpkg-deb -c "$deb" | grep -q '^-rwxr-xr-x root/root .* \./usr/bin/pagewatch$' ||
  fail "usr/bin/pagewatch is not mode 0755 root/root"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = pagewatch ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ "$(field Recommends)" = curl ] || fail "Recommends: $(field Recommends)"
field Maintainer | grep -Eq '^[^<]+ <[^>]+@[^>]+>$' || fail "Maintainer: $(field Maintainer)"
field Description | head -n 1 | grep -q 'watch web pages' ||
  fail "Description: $(field Description)"
[ "$(field Description | wc -l)" -gt 1 ] || fail "Description has no long text"
depends=$(field Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//')
for dep in bash diffutils libc6 libstdc++6; do
  printf '%s\n' "$depends" | grep -qx "$dep" || fail "Depends lacks $dep: $(field Depends)"
done

dpkg-deb -x "$deb" "$tmp/root"
case $deb_man in
  *.gz) gzip -dc "$tmp/root/$deb_man" | cmp -s - "$man_page" ;;
  *) cmp -s "$tmp/root/$deb_man" "$man_page" ;;
esac || fail "$deb_man does not hold the man page"

mkdir "$tmp/work"
out=$(cd "$tmp/work" && "$tmp/root/usr/bin/pagewatch"; echo "status $?")
[ "$out" = "
status 0" ] || fail "the packaged binary printed: $out"
