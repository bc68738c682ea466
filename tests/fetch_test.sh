#!/bin/sh
# SPDX-License-Identifier: MIT
# pagewatch-fetch against a local threaded web server: every page fetched in
# parallel, a failed or stalled fetch left as an empty file with a message,
# never as the last run's page, then read by a real pagewatch run; rejected
# lines and arguments, lines made to write outside DIR or to fetch more than
# their one URL, and a directory that is not its own left alone.
# usage: fetch_test.sh PAGEWATCH_FETCH PAGE_SERVER PAGEWATCH
set -u
fetch=$1 server=$2 pagewatch=$3
. "$(dirname "$0")/support/script_test.sh"
requires curl /usr/bin/python3

mkdir "$tmp/site"
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do
  printf '<html><body><p>page %s</p></body></html>\n' "$i" >"$tmp/site/$i.html"
done
serve "$tmp/site"
site=http://127.0.0.1:$port

# run ARGS...: runs pagewatch-fetch in the working directory under a
# watchdog; sets status, out (standard output) and err (standard error).
run() {
  (cd "$tmp/work" && timeout 60 "$fetch" "$@" >"$tmp/out" 2>"$tmp/err")
  status=$?
  out=$(cat "$tmp/out") err=$(cat "$tmp/err")
}
list() { printf '%s\n' "$@" >"$tmp/work/pages.txt"; }

mkdir -p "$tmp/work/results" "$tmp/work/diff"
# The first run: every page fetched, 4 at a time; comments, blank lines and
# CRLF line ends skipped.
{
  echo '# the pages'
  for i in 1 2 3 4 5 6 7 8 9 10 11 12; do printf 'p%s  %s/%s.html\r\n' "$i" "$site" "$i"; done
  printf '\n   \n\t# indented comment\n'
  printf 'gone\t%s/1.html\nslow %s/2.html' "$site" "$site"
} >"$tmp/work/pages.txt"
run -j 4 pages.txt fetched
expect 0 ""
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do
  cmp -s "$tmp/work/fetched/p$i" "$tmp/site/$i.html" || fail "fetched/p$i is not page $i"
done
cmp -s "$tmp/work/fetched/gone" "$tmp/site/1.html" || fail "fetched/gone is not page 1"
cmp -s "$tmp/work/fetched/slow" "$tmp/site/2.html" || fail "fetched/slow is not page 2"
{
  echo p1
  echo 'cat fetched/p1'
  echo gone
  echo 'cat fetched/gone'
} >"$tmp/work/curlfile.txt"
(cd "$tmp/work" && "$pagewatch" >/dev/null) || fail "pagewatch failed"
[ -s "$tmp/work/results/gone" ] || fail "the first pagewatch run stored no page for gone"

# The second run: gone answers 500, slow stalls past its time limit of 2
# seconds, p2 is no longer listed. Each failure has its line and an empty
# file; nothing of the last run is left.
list "p1 $site/1.html" "gone $site/status/500" "slow $site/stall"
run -t 2 pages.txt fetched
slow=$(printf '%s\n' "$err" | grep '^pagewatch-fetch: slow: ')
case $slow in
  'pagewatch-fetch: slow: curl: (28) Operation timed out after '*) ;;
  *) fail "no time-out for slow: $err" ;;
esac
err=$(printf '%s\n' "$err" | grep -v '^pagewatch-fetch: slow: ')
expect 1 "pagewatch-fetch: gone: curl: (22) The requested URL returned error: 500"
cmp -s "$tmp/work/fetched/p1" "$tmp/site/1.html" || fail "fetched/p1 is not page 1"
for name in gone slow; do
  [ -f "$tmp/work/fetched/$name" ] && [ ! -s "$tmp/work/fetched/$name" ] ||
    fail "fetched/$name is not an empty file"
done
files=$(ls -A "$tmp/work/fetched" | tr '\n' ' ')
[ "$files" = ".pagewatch-fetch gone p1 slow " ] || fail "fetched holds: $files"
report=$(cd "$tmp/work" && "$pagewatch") || fail "pagewatch failed"
[ "$report" = "./results/p1: 0
./results/gone: 0" ] || fail "second report: $report"
[ -f "$tmp/work/results/gone" ] && [ ! -s "$tmp/work/results/gone" ] ||
  fail "the page that failed did not become an empty snapshot"

# Rejected lines are said with their line numbers; the others are fetched.
# A name must stand as it is in "cat DIR/NAME" and be a plain file name of
# DIR; no line may hold a control byte (a NUL would vanish in the shell and
# turn ".\0pagewatch-fetch" into the mark).
list "a $site/1.html" "b/c $site/2.html" ". $site/2.html" ".. $site/2.html" \
  ".pagewatch-fetch $site/2.html" "a $site/3.html" "d" "e $site/2.html extra" \
  "-f -x" "f -x" 'x$y '"$site/2.html" "x'y $site/2.html" "x*y $site/2.html" \
  "x;y $site/2.html" "x\\y $site/2.html" "~x,y=z%^@+-_.:! $site/4.html" \
  "x#y $site/2.html" "g @pages.txt"
printf '.\0pagewatch-fetch %s/2.html\nv\vw %s/2.html\nu %s/2.html\033[2J\n' \
  "$site" "$site" "$site" >>"$tmp/work/pages.txt"
mark=$(cat "$tmp/work/fetched/.pagewatch-fetch")
run pages.txt fetched
why='not ".", "..", .pagewatch-fetch or starting with "-", and none of /#|&;<>()$`\"'"'"'*?[]{}'
expect 1 "pagewatch-fetch: pages.txt:2: bad name \"b/c\": $why
pagewatch-fetch: pages.txt:3: bad name \".\": $why
pagewatch-fetch: pages.txt:4: bad name \"..\": $why
pagewatch-fetch: pages.txt:5: bad name \".pagewatch-fetch\": $why
pagewatch-fetch: pages.txt:6: \"a\" is named on line 1 already
pagewatch-fetch: pages.txt:7: want NAME URL, found 1 word
pagewatch-fetch: pages.txt:8: want NAME URL, found 3 words
pagewatch-fetch: pages.txt:9: bad name \"-f\": $why
pagewatch-fetch: pages.txt:10: bad URL \"-x\"
pagewatch-fetch: pages.txt:11: bad name \"x\$y\": $why
pagewatch-fetch: pages.txt:12: bad name \"x'y\": $why
pagewatch-fetch: pages.txt:13: bad name \"x*y\": $why
pagewatch-fetch: pages.txt:14: bad name \"x;y\": $why
pagewatch-fetch: pages.txt:15: bad name \"x\\y\": $why
pagewatch-fetch: pages.txt:17: bad name \"x#y\": $why
pagewatch-fetch: pages.txt:18: bad URL \"@pages.txt\"
pagewatch-fetch: pages.txt:19: a control character in the line
pagewatch-fetch: pages.txt:20: a control character in the line
pagewatch-fetch: pages.txt:21: a control character in the line"
files=$(ls -A "$tmp/work/fetched" | tr '\n' ' ')
[ "$files" = ".pagewatch-fetch a ~x,y=z%^@+-_.:! " ] || fail "fetched holds: $files"
[ "$(cat "$tmp/work/fetched/.pagewatch-fetch")" = "$mark" ] || fail "the mark was overwritten"
cmp -s "$tmp/work/fetched/~x,y=z%^@+-_.:!" "$tmp/site/4.html" || fail "the name of plain characters is not page 4"
page=$(cd "$tmp/work" && bash -c 'cat fetched/~x,y=z%^@+-_.:!') &&
  [ "$page" = "$(cat "$tmp/site/4.html")" ] || fail "cat does not read the name of plain characters"
cmp -s "$tmp/work/fetched/a" "$tmp/site/1.html" || fail "fetched/a is not the first a"

# Each line fetches its one URL as written into DIR/NAME, over HTTP(S) only:
# no URL globbing, whose "#1" in a name would put the server's page above DIR
# (over the watch list, say), no local file, no link left in DIR followed,
# quotes and backslashes in a URL kept.
for f in x curlfile.txt; do printf 'echo from the server\n' >"$tmp/site/$f"; done
printf 'brackets\n' >"$tmp/site/[1-3].html"
printf 'braces\n' >"$tmp/site/{1,2}.html"
printf 'secret\n' >"$tmp/secret"
ln -s ../curlfile.txt "$tmp/work/fetched/g"
ln -s .. "$tmp/work/fetched/up"
cp "$tmp/work/curlfile.txt" "$tmp/curlfile.txt"
above=$(ls -A "$tmp" "$tmp/work")
list "..#1 $site/{/curlfile.txt}" ".#1 $site/{./../x}" "g $site/[1-3].html" \
  "h $site/{1,2}.html" "q $site/1.html?a'b\"c\\d" "f file://$tmp/secret"
run pages.txt fetched
[ "$(ls -A "$tmp" "$tmp/work")" = "$above" ] && cmp -s "$tmp/work/curlfile.txt" "$tmp/curlfile.txt" ||
  fail "a line wrote outside fetched: $(ls -A "$tmp" "$tmp/work"; cat "$tmp/work/curlfile.txt")"
printf '%s\n' "$err" | grep -q '^pagewatch-fetch: f: curl: (1) ' || fail "file:// was not refused: $err"
err=$(printf '%s\n' "$err" | grep -v '^pagewatch-fetch: f: ')
expect 1 "pagewatch-fetch: pages.txt:1: bad name \"..#1\": $why
pagewatch-fetch: pages.txt:2: bad name \".#1\": $why"
[ -f "$tmp/work/fetched/f" ] && [ ! -s "$tmp/work/fetched/f" ] || fail "fetched/f is not an empty file"
cmp -s "$tmp/work/fetched/g" "$tmp/site/[1-3].html" && [ ! -L "$tmp/work/fetched/g" ] ||
  fail "fetched/g is not the page [1-3].html: $(cat "$tmp/work/fetched/g")"
cmp -s "$tmp/work/fetched/h" "$tmp/site/{1,2}.html" || fail "fetched/h is not the page {1,2}.html"
cmp -s "$tmp/work/fetched/q" "$tmp/site/1.html" || fail "fetched/q is not page 1"
files=$(ls -A "$tmp/work/fetched" | tr '\n' ' ')
[ "$files" = ".pagewatch-fetch f g h q " ] || fail "fetched holds: $files"

# -p 2: never more than two fetches at once to one host, however many -j
# allows; 127.0.0.1 and localhost are two hosts of the one server. A failed
# fetch in a host's turn is said, and the pages after it still fetched.
# Without -p, the fetches to a host are as many as -j.
slow() {
  for i in 1 2 3 4 5 6; do
    printf 'a%s %s/slow/%s.html\nb%s http://LOCALHOST:%s/slow/%s.html\n' "$i" "$site" "$i" "$i" "$port" "$i"
  done >"$tmp/work/pages.txt"
}
most() { curl -fsS "$site/most-at-once"; }
most >/dev/null
slow
printf 'c %s/status/500\nd %s/1.html\n' "$site" "$site" >>"$tmp/work/pages.txt"
run -j 12 -p 2 pages.txt fetched
expect 1 "pagewatch-fetch: c: curl: (22) The requested URL returned error: 500"
for i in 1 2 3 4 5 6; do
  cmp -s "$tmp/work/fetched/a$i" "$tmp/site/$i.html" && cmp -s "$tmp/work/fetched/b$i" "$tmp/site/$i.html" ||
    fail "-p 2 did not fetch page $i from both hosts"
done
cmp -s "$tmp/work/fetched/d" "$tmp/site/1.html" || fail "-p 2 did not fetch d after c failed"
at_once=$(most)
printf '%s\n' "$at_once" | awk '$2 > 2 { bad = 1 } END { exit bad || NR != 2 }' ||
  fail "-p 2 fetched more than two at once from a host: $at_once"
slow
run -j 12 pages.txt fetched
expect 0 ""
at_once=$(most)
printf '%s\n' "$at_once" | awk '$2 <= 2 { bad = 1 } END { exit bad || NR != 2 }' ||
  fail "without -p, no more than two at once from a host: $at_once"

# An empty list empties the directory.
list '# nothing'
run pages.txt fetched
expect 0 ""
[ "$(ls -A "$tmp/work/fetched")" = .pagewatch-fetch ] || fail "an empty list left files"

# Arguments, and directories that are not pagewatch-fetch's own.
try="Try 'pagewatch-fetch --help' for more information."
run pages.txt
expect 2 "pagewatch-fetch: want the two arguments LIST and DIR, found 1
$try"
run -x pages.txt fetched
expect 2 "pagewatch-fetch: unrecognized option '-x'
$try"
run pages.txt fetched -j
expect 2 "pagewatch-fetch: want the two arguments LIST and DIR, found 3
$try"
run -t
expect 2 "pagewatch-fetch: option '-t' requires an argument
$try"
run -j 0 pages.txt fetched
expect 2 "pagewatch-fetch: -j 0: not a whole number above 0
$try"
run -p 0 pages.txt fetched
expect 2 "pagewatch-fetch: -p 0: not a whole number above 0
$try"
run -t1.5 pages.txt fetched
expect 2 "pagewatch-fetch: -t 1.5: not a whole number above 0
$try"
run -h pages.txt fetched
expect 2 "pagewatch-fetch: --help must be the only argument
$try"
# -jN as getopts reads it, and -- before the operands.
list "q $site/1.html"
run -j2 -t 30 -- pages.txt fetched
expect 0 ""
cmp -s "$tmp/work/fetched/q" "$tmp/site/1.html" || fail "-j2 -t 30 -- did not fetch page 1"
run missing.txt fetched
expect 2 "pagewatch-fetch: missing.txt: cannot read the list"
run pages.txt .
expect 2 "pagewatch-fetch: .: not empty and not made by pagewatch-fetch; give a new or an empty directory"
[ -f "$tmp/work/pages.txt" ] && [ -f "$tmp/work/curlfile.txt" ] || fail "a foreign directory lost files"
list "p1 $site/1.html"
run pages.txt new/dir
expect 0 ""
cmp -s "$tmp/work/new/dir/p1" "$tmp/site/1.html" || fail "a new directory did not get the page"
