#!/bin/sh
# SPDX-License-Identifier: MIT
# pagewatch-import-urlwatch on a urls.yaml that holds each kind of job: the
# entries written and what is said of the rest; the entries, as the watch
# list, pass pagewatch-check, and a pagewatch run fetches through them, the
# url job with its headers, cookies, user agent, method and data as sent.
# usage: import_urlwatch_test.sh PAGEWATCH_IMPORT_URLWATCH PAGE_SERVER PAGEWATCH PAGEWATCH_CHECK
set -u
import=$1 server=$2 pagewatch=$3 check=$4
. "$(dirname "$0")/support/script_test.sh"
requires curl /usr/bin/python3
/usr/bin/python3 -c 'import yaml' 2>/dev/null || { echo "PyYAML is not installed"; exit 77; }

mkdir "$tmp/site" "$tmp/work" "$tmp/work/results" "$tmp/work/diff"
printf '<html><body><div id="price"><span>48.00</span></div></body></html>\n' >"$tmp/site/shop.html"
serve "$tmp/site"
site=http://127.0.0.1:$port

# run FILE: pagewatch-import-urlwatch on FILE (its @SITE@ filled in, kept
# as urls.yaml) in the working directory, under cron's C locale and a
# watchdog; sets status, out and err.
run() {
  sed "s|@SITE@|$site|g" "$1" >"$tmp/work/urls.yaml"
  (cd "$tmp/work" && LC_ALL=C timeout 20 "$import" urls.yaml >"$tmp/out" 2>"$tmp/err")
  status=$?
  out=$(cat "$tmp/out") err=$(cat "$tmp/err")
}
same() { # WHAT GOT WANT
  [ "$2" = "$3" ] || fail "$1:
$2
want:
$3"
}

# Each kind of job: url with filters, url with every key curl has, a name
# with quotes, a command of one line and one of two under a name taken
# already, a name with a line break and a "/", a url job without a name,
# a browser job, and two that are no jobs.
cat >"$tmp/urls" <<'EOF'
# urlwatch's jobs, one a document
name: shop
url: "@SITE@/shop.html"
filter:
  - css: div#price
  - html2text
---
url: "@SITE@/echo?q='x'&y=1"
headers:
  X-Token: "a'b $HOME"
cookies:
  session: abc
  theme: dark
user_agent: my agent
method: PUT
data: "k=v&w='1'"
---
name: "Bob's \"shop\""
command: "printf '<p>%s</p>' \"$(echo Bob)'s\""
---
name: shop
command: |
  echo '<p>a</p>'
  echo "<p>b c</p>"
---
name: "two\nlines/x"
command: echo two
filter: css:body,html2text:re,strip
---
url: "@SITE@/shop.html#filtered"
filter:
  - element-by-id: main
  - css: ul#groceries > li.unchecked
  - css: .item
  - grep: "Price"
  - grepi: "^Updated"
  - striplines
  - sort
ignore_http_error_codes: 4xx
---
navigate: "@SITE@/shop.html"
---
- not a job
---
kind: url
EOF
run "$tmp/urls"
[ "$status" = 1 ] || fail "status $status (want 1: two jobs are none)"
host=127.0.0.1:$port
same "the entries" "$out" "shop
curl -fsS --max-time 60 $site/shop.html
${host}_echo?q='x'&y=1
curl -fsS --max-time 60 -H 'X-Token: a'\\''b \$HOME' -b 'session=abc; theme=dark' -A 'my agent' --data-raw 'k=v&w='\\''1'\\''' -X PUT '$site/echo?q='\\''x'\\''&y=1'
Bob's \"shop\"
printf '<p>%s</p>' \"\$(echo Bob)'s\"
shop 2
eval \$'echo \\'<p>a</p>\\'\\necho \"<p>b c</p>\"'
two lines_x
echo two
${host}_shop.html#filtered
curl -fsS --max-time 60 '$site/shop.html#filtered'
${host}_shop.html
timeout 60 chromium --headless --dump-dom $site/shop.html 2>/dev/null"
p="pagewatch-import-urlwatch: urls.yaml"
same "what was said" "$err" "$p:2: job 1 (shop): filter css \"div#price\": nearest rule: within <div id=\"price\"
$p:2: job 1 (shop): filter html2text: not needed: the snapshot is a text form of the page already, one tag or text line a line
$p:21: job 4 (shop 2): its name \"shop\" is another job's, which would share its snapshot: written \"shop 2\"
$p:26: job 5 (two lines_x): its name holds a line break or other control character, which would split the watch list
$p:26: job 5 (two lines_x): its name holds \"/\", which would name a subdirectory of results/
$p:26: job 5 (two lines_x): filter css \"body\": nearest rule: within <body[ >] (its first element only)
$p:26: job 5 (two lines_x): filter html2text \"re\": not needed: the snapshot is a text form of the page already, one tag or text line a line
$p:26: job 5 (two lines_x): filter strip: not needed: the snapshot is a text form of the page already, one tag or text line a line
$p:30: job 6 (${host}_shop.html#filtered): filter element-by-id \"main\": nearest rule: within <[^ >]+ id=\"main\"
$p:30: job 6 (${host}_shop.html#filtered): filter css \"ul#groceries > li.unchecked\": nearest rule: within <ul id=\"groceries\" (the whole element, which holds what ul#groceries > li.unchecked picks)
$p:30: job 6 (${host}_shop.html#filtered): filter css \".item\": no rule does this: a selector without an id: within takes one element by its opening line
$p:30: job 6 (${host}_shop.html#filtered): filter grep \"Price\": no rule keeps lines: ignore ERE takes out the lines that match, the inverse sense, so name the lines that are noise with ignore, or the part that counts with within
$p:30: job 6 (${host}_shop.html#filtered): filter grepi \"^Updated\": nearest rule: ignore ^Updated (a POSIX ERE, matched against each line without its indentation)
$p:30: job 6 (${host}_shop.html#filtered): filter striplines: nearest rule: ignore-space
$p:30: job 6 (${host}_shop.html#filtered): filter sort: no rule of pagewatch.rules does this
$p:30: job 6 (${host}_shop.html#filtered): ignore_http_error_codes: not carried over: nearest: alert-after N in pagewatch.rules (a failed fetch is an empty page, told after N runs)
$p:41: job 7 (${host}_shop.html): a browser job: written as a headless chromium call (Debian's chromium; as root add --no-sandbox)
$p:43: job 8: not carried over: not a job: a job is a mapping of keys
$p:45: job 9: not carried over: neither url nor command nor navigate: not a job pagewatch can run"

# The entries as the watch list: pagewatch-check finds no mistake in them,
# and a run stores each page and sends the url job's request as urlwatch's.
cp "$tmp/out" "$tmp/work/curlfile.txt"
checked=$(cd "$tmp/work" && timeout 20 "$check" 2>&1)
[ $? = 0 ] && [ -z "$checked" ] || fail "pagewatch-check on the entries: $checked"
(cd "$tmp/work" && timeout 120 "$pagewatch" >/dev/null) || fail "pagewatch failed"
stored() { # NAME TEXT: results/NAME holds the line TEXT, indentation aside
  sed 's/^ *//' "$tmp/work/results/$1" | grep -qxF -- "$2" || fail "results/$1 lacks $2: $(cat "$tmp/work/results/$1")"
}
stored shop 48.00
stored "${host}_shop.html#filtered" 48.00
stored "${host}_echo?q='x'&y=1" kept
stored "Bob's \"shop\"" "Bob's"
stored "shop 2" "b c"
stored "two lines_x" two
sent=$(cat "$tmp/site/echo.1")
for line in "PUT /echo?q='x'&y=1" "X-Token: a'b \$HOME" "Cookie: session=abc; theme=dark" "User-Agent: my agent"; do
  printf '%s\n' "$sent" | grep -qxF -- "$line" || fail "the request lacks $line: $sent"
done
[ "$(printf '%s\n' "$sent" | tail -n 1)" = "k=v&w='1'" ] || fail "the request's body: $sent"
[ ! -e "$tmp/site/echo.2" ] || fail "the url job was fetched twice"

# What is no job list: nothing written, status 1.
printf 'name: a\nurl: [\n' >"$tmp/urls"
run "$tmp/urls"
[ "$status" = 1 ] && [ -z "$out" ] || fail "not YAML: status $status, stdout [$out]"
same "not YAML" "$err" "$p:3: not YAML: expected the node content, but found '<stream end>'"
rm "$tmp/work/urls.yaml"
(cd "$tmp/work" && timeout 20 "$import" urls.yaml >"$tmp/out" 2>"$tmp/err")
status=$? out=$(cat "$tmp/out") err=$(cat "$tmp/err")
expect 1 "$p: cannot read it: No such file or directory"
