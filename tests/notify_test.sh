#!/bin/sh
# SPDX-License-Identifier: MIT
# pagewatch-notify against a local sink through apprise's json:// URL: one
# message per destination holding its pages, as the text mail shows them,
# a page's bytes never run or read as options; a failing destination named
# while the others still get theirs; no input or no destination sends nothing.
# usage: notify_test.sh PAGEWATCH_NOTIFY PAGE_SERVER
set -u
notify=$1 server=$2
. "$(dirname "$0")/support/script_test.sh"
requires apprise jq /usr/bin/python3

mkdir "$tmp/sink" "$tmp/work"
serve "$tmp/sink"
sink=json://127.0.0.1:$port
# A port that nothing listens on: the system's choice, let go at once.
closed=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# run FILE: FILE's lines, their @SINK@ and @CLOSED@ filled in, on
# pagewatch-notify's standard input in the working directory, under cron's
# C locale and a watchdog; sets status, out and err.
run() {
  sed "s|@SINK@|$sink|g; s|@CLOSED@|$closed|g" "$1" >"$tmp/input"
  (cd "$tmp/work" && LC_ALL=C HOME=$tmp/work timeout 120 "$notify" <"$tmp/input" >"$tmp/out" 2>"$tmp/err")
  status=$?
  out=$(cat "$tmp/out") err=$(cat "$tmp/err")
}
# arrived NAME TITLE BODY: the sink's one message to /NAME, as apprise sent it.
arrived() {
  [ -f "$tmp/sink/$1.1" ] || fail "no message to /$1; the sink holds: $(ls "$tmp/sink")"
  [ ! -e "$tmp/sink/$1.2" ] || fail "more than one message to /$1"
  title=$(jq -j .title "$tmp/sink/$1.1") body=$(jq -j .message "$tmp/sink/$1.1")
  [ "$title" = "$2" ] || fail "/$1's title: $title (want $2)"
  [ "$body" = "$3" ] || fail "/$1's body:
$body
want:
$3"
}

# Two destinations: news names a twice and b, -n shop names b, quiet none
# and plain has no notify member. The diff holds what a shell would run or
# expand and control characters, which arrive as their pictures.
cat >"$tmp/pages" <<'EOF'
{"page":"news","snapshot":"./results/news","log":"./diff/news_diff","record_log":"./diff/news_diff","score":12,"state":"changed","time":"2026 Dec 24 11:38:21","added":1,"removed":1,"diff":"--- news before\n+++ news now\n@@ -1,2 +1,2 @@\n-$(touch pwned) `touch pwned` \"q\" \\ * ' $HOME\n+é\u001b[2J\u0000\u007f\r\tend\n -b 1\n","truncated":false,"binary":false,"notify":["@SINK@/a","@SINK@/b","@SINK@/a"]}
{"page":"-n shop","snapshot":"./results/-n shop","log":"./diff/-n shop_diff","record_log":"./diff/-n shop_diff","score":0,"state":"emptied","time":"2026 Dec 24 11:38:22","added":0,"removed":10,"diff":"","truncated":false,"binary":false,"notify":["@SINK@/b"]}
{"page":"quiet","snapshot":"./results/quiet","log":"./diff/quiet_diff","record_log":"./diff/quiet_diff","score":3,"state":"changed","time":"2026 Dec 24 11:38:23","added":1,"removed":0,"diff":"+x\n","truncated":false,"binary":false,"notify":[]}
{"page":"plain","snapshot":"./results/plain","log":"./diff/plain_diff","record_log":"./diff/plain_diff","score":3,"state":"changed","time":"2026 Dec 24 11:38:23","added":1,"removed":0,"diff":"+y\n","truncated":false,"binary":false}
EOF
run "$tmp/pages"
expect 0 ""
news='news: changed, score 12, 2026 Dec 24 11:38:21
--- news before
+++ news now
@@ -1,2 +1,2 @@
-$(touch pwned) `touch pwned` "q" \ * '"'"' $HOME
+é␛[2J␀␡␍	end
 -b 1'
shop='-n shop: emptied, score 0, 2026 Dec 24 11:38:22
The page came back empty this run. The snapshot before had 10 lines; its text is kept in the record in ./diff/-n shop_diff.'
arrived a "pagewatch: news changed" "$news"
arrived b "pagewatch: 2 pages changed" "$news

$shop"
[ "$(ls "$tmp/sink" | tr '\n' ' ')" = "a.1 b.1 " ] || fail "the sink holds: $(ls "$tmp/sink")"
[ -z "$(ls -A "$tmp/work")" ] || fail "a page's text was run: $(ls -A "$tmp/work")"

# Every state as the text mail tells it, in one message; a page alone names
# its state in the title, its control characters as pictures there too.
cat >"$tmp/pages" <<'EOF'
{"page":"e","snapshot":"./results/e","log":"./diff/e_diff","record_log":"./.pagewatch/log/page-e","score":0,"state":"emptied","time":"T1","added":0,"removed":1,"diff":"","truncated":false,"binary":false,"notify":["@SINK@/states"]}
{"page":"b","snapshot":"./results/b","log":"./diff/b_diff","record_log":"./diff/b_diff","score":0,"state":"back","time":"T2","added":0,"removed":0,"diff":"","truncated":false,"binary":false,"notify":["@SINK@/states"]}
{"page":"c","snapshot":"./results/c","log":"./diff/c_diff","record_log":"./diff/c_diff","score":0,"state":"back","time":"T3","added":1,"removed":1,"diff":"@@ -1 +1 @@\n-u\n+v\n","truncated":false,"binary":false,"notify":["@SINK@/states"]}
{"page":"n","snapshot":"./results/n","log":"./diff/n_diff","record_log":"./.pagewatch/log/page-n","score":95,"state":"changed","time":"T4","added":0,"removed":0,"diff":"","truncated":false,"binary":true,"notify":["@SINK@/states"]}
{"page":"s","snapshot":"./results/s","log":"./diff/s_diff","record_log":null,"score":0,"state":"not-stored","time":"T5","added":0,"removed":0,"diff":"","truncated":false,"binary":false,"notify":["@SINK@/states"]}
{"page":"r","snapshot":"./results/r","log":"./diff/r_diff","record_log":null,"score":0,"state":"no-record","time":null,"added":0,"removed":0,"diff":"","truncated":false,"binary":false,"notify":["@SINK@/states"]}
{"page":"t","snapshot":"./results/t","log":"./diff/t_diff","record_log":"./diff/t_diff","score":0,"state":"changed","time":"T6","added":300,"removed":0,"diff":"@@ -0,0 +1,300 @@\n+1\n","truncated":true,"binary":false,"notify":["@SINK@/states"]}
{"page":"a\u001bb","snapshot":"./results/a\u001bb","log":"./diff/a\u001bb_diff","record_log":"./diff/a\u001bb_diff","score":0,"state":"emptied","time":"T7","added":0,"removed":2,"diff":"","truncated":false,"binary":false,"notify":["@SINK@/alone"]}
EOF
run "$tmp/pages"
expect 0 ""
arrived states "pagewatch: 7 pages changed" "e: emptied, score 0, T1
The page came back empty this run. The snapshot before had 1 line; its text is kept in the record in ./.pagewatch/log/page-e.

b: back, score 0, T2
The page is back after the outage, as it was before it.

c: back, score 0, T3
@@ -1 +1 @@
-u
+v

n: changed, score 95, T4
The page changed in a way diff does not show.

s: not-stored, score 0, T5: this run's page could not be stored in ./results/s

r: no-record, score 0: ./diff/r_diff holds no record of this run

t: changed, score 0, T6
@@ -0,0 +1,300 @@
+1
... the whole record is in ./diff/t_diff"
arrived alone "pagewatch: a␛b came back empty" "a␛b: emptied, score 0, T7
The page came back empty this run. The snapshot before had 2 lines; its text is kept in the record in ./diff/a␛b_diff."

# A diff of 400 KiB, more than one argument may hold, arrives whole.
seq -f '+a line of the page, number %06g, made long enough to count' 6000 >"$tmp/diff"
jq -nc --rawfile diff "$tmp/diff" \
  '{page: "big", state: "changed", score: 0, time: "T", diff: $diff, truncated: false, binary: false,
    notify: ["@SINK@/big"]}' >"$tmp/pages"
run "$tmp/pages"
expect 0 ""
arrived big "pagewatch: big changed" "big: changed, score 0, T
$(seq -f '+a line of the page, number %06g, made long enough to count' 6000)"

# A closed port, an HTTP error, a URL that would be apprise's --version, and
# lines that are not pages: each named, the input's by its line; the other
# destination still gets both its pages.
cat >"$tmp/pages" <<'EOF'
{"page":"x","score":0,"state":"changed","time":"T","diff":"+x\n","truncated":false,"binary":false,"notify":["json://127.0.0.1:@CLOSED@/","--version","@SINK@/status/500","@SINK@/ok"]}
not json

[1]
{"state":"changed","notify":["@SINK@/ok"]}
{"page":"y","score":0,"state":"changed","time":"T","diff":"+y\n","truncated":false,"binary":false,"notify":["@SINK@/ok"]}
EOF
run "$tmp/pages"
[ "$status" = 1 ] && [ -z "$out" ] || fail "failures: status $status, stdout [$out]"
ours=$(printf '%s\n' "$err" | grep -v '^pagewatch-notify: apprise: ')
[ "$ours" = "pagewatch-notify: line 2 of the input: not a page of pagewatch-changes --json
pagewatch-notify: line 4 of the input: not a page of pagewatch-changes --json
pagewatch-notify: line 5 of the input: not a page of pagewatch-changes --json
pagewatch-notify: json://127.0.0.1:$closed/: not sent: apprise exited with status 1
pagewatch-notify: --version: not sent: apprise exited with status 1
pagewatch-notify: $sink/status/500: not sent: apprise exited with status 1" ] ||
  fail "failures said:
$err"
arrived ok "pagewatch: 2 pages changed" "x: changed, score 0, T
+x

y: changed, score 0, T
+y"

# No input, and pages that name no destination: nothing is sent.
rm -f "$tmp/sink"/*
: >"$tmp/pages"
run "$tmp/pages"
expect 0 ""
printf '%s\n' '{"page":"p","score":0,"state":"changed","time":"T","diff":"+p\n","notify":[]}' \
  '{"page":"q","score":0,"state":"changed","time":"T","diff":"+q\n"}' >"$tmp/pages"
run "$tmp/pages"
expect 0 ""
[ -z "$(ls -A "$tmp/sink")" ] || fail "sent with no destination: $(ls -A "$tmp/sink")"
