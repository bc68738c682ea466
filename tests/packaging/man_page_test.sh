#!/bin/sh
# SPDX-License-Identifier: MIT
# Each man page carries its section, the project's version and release date,
# and renders with every groff warning enabled and none given.
# usage: man_page_test.sh VERSION DATE PAGE...
set -u
version=$1 date=$2
shift 2
command -v groff >/dev/null || { echo "skipped: groff is not installed"; exit 77; }
for page in "$@"; do
  section=${page##*.}
  case $section in
    1) title="User Commands" ;;
    5) title="File Formats" ;;
    *) echo "$page: no title for section $section"; exit 1 ;;
  esac
  name=$(basename "$page" ".$section" | tr a-z A-Z)
  th=$(grep '^\.TH ' "$page")
  [ "$th" = ".TH $name $section $date \"pagewatch $version\" \"$title\"" ] ||
    { echo "$page: $th"; exit 1; }
  warnings=$(groff -man -ww -z "$page" 2>&1) || { echo "groff failed on $page: $warnings"; exit 1; }
  [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
done
