#!/bin/sh
# SPDX-License-Identifier: MIT
# Each man page carries the project's version and release date and renders
# with every groff warning enabled and none given.
# usage: man_page_test.sh VERSION DATE PAGE...
set -u
version=$1 date=$2
shift 2
command -v groff >/dev/null || { echo "skipped: groff is not installed"; exit 77; }
for page in "$@"; do
  name=$(basename "$page" .1 | tr a-z A-Z)
  th=$(grep '^\.TH ' "$page")
  [ "$th" = ".TH $name 1 $date \"pagewatch $version\" \"User Commands\"" ] ||
    { echo "$page: $th"; exit 1; }
  warnings=$(groff -man -ww -z "$page" 2>&1) || { echo "groff failed on $page: $warnings"; exit 1; }
  [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
done
