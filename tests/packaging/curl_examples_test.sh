#!/bin/sh
# SPDX-License-Identifier: MIT
# Every curl call that the documentation, the man pages, contrib/ and the
# example show has -fsS (or --fail --silent --show-error) and --max-time, as
# the README asks of every watch-list entry: a reader copies them as they
# are. Lists the calls that lack either.
# usage: curl_examples_test.sh SOURCE_DIR
set -u
cd "$1" || exit 1
files=
for file in *.md */*.md src/*/*.[0-9].in contrib/* contrib/*/* example/curlfile.txt; do
  [ ! -f "$file" ] || files="$files $file"
done
# A call runs from "curl" and an option or a URL to the end of its command
# (a pipe, ";", "&&", ")" or a closing backtick); a man page's "\-" and
# "\(aq" read as "-" and "'", and a line ending in a backslash goes on.
found=$(awk '
{
  line = $0
  gsub(/\\-/, "-", line); gsub(/\\\(aq/, "\047", line)
  if (held != "") line = held " " line; else start = FNR
  if (line ~ /\\$/) { held = substr(line, 1, length(line) - 1); next }
  held = ""
  rest = line
  while (match(rest, /(^|[^-_.a-zA-Z0-9])curl +(-|https?:|file:)/)) {
    rest = substr(rest, RSTART + RLENGTH - 1)
    call = rest
    if (match(call, /[|;)`]|&&/)) call = substr(call, 1, RSTART - 1)
    quiet = call ~ /(^| )-fsS( |$)/ || (call ~ /--fail / && call ~ /--silent / && call ~ /--show-error /)
    if (!quiet || call !~ /--max-time /) printf "%s:%d: curl %s\n", FILENAME, start, call
  }
}' $files)
[ -z "$found" ] || { printf 'curl without -fsS or --max-time:\n%s\n' "$found"; exit 1; }
