#!/bin/sh
# SPDX-License-Identifier: MIT
# The man page renders with every groff warning enabled and none given.
# usage: man_page_test.sh PAGE
set -u
page=$1
command -v groff >/dev/null || { echo "groff is not installed"; exit 77; }
warnings=$(groff -man -ww -z "$page" 2>&1) || { echo "groff failed: $warnings"; exit 1; }
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
