#!/bin/sh
# SPDX-License-Identifier: MIT
# Run by ctest after the tests (CTestCustom.cmake): prints why each skipped
# test was skipped, which ctest itself does not show. The reason is the line
# after GoogleTest's "FILE:LINE: Skipped", or a script's line "skipped: WHY".
# usage: skip_reasons.sh LAST_TEST_LOG
# While ctest runs, this run's log is still LAST_TEST_LOG.tmp; without it
# (ctest -N) no test ran, and the last run's log is not this one's.
log=$1.tmp
[ -r "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = substr($0, index($0, "Test: ") + 6); next }
  /^Output:$/ { getline; output = 1; reason = ""; prev = ""; next }
  /^<end of output>$/ {
    output = 0
    if (reason != "") reasons = reasons "\t" name ": " reason "\n"
    next
  }
  output {
    if (prev ~ /: Skipped$/ && reason == "") reason = $0
    if ($0 ~ /^skipped: /) reason = substr($0, 10)
    if ($0 ~ /^\[  SKIPPED \]/ && reason == "") reason = "(no reason given)"
    prev = $0
  }
  END { if (reasons != "") printf "Why they were skipped:\n%s", reasons }
'  "$log"
