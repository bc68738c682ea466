#!/bin/sh
# SPDX-License-Identifier: MIT
# Every tracked source file carries the licence line: first, or second after
# a "#!" line. Lists the files that lack it.
# usage: spdx_test.sh SOURCE_DIR
set -u
cd "$1" || exit 1
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "skipped: not a git work tree"; exit 77; }

status=0
git ls-files -z | tr '\0' '\n' | {
  while IFS= read -r file; do
    first=$(head -n 1 "$file")
    case $file in
      *.cc | *.h) want='// SPDX-License-Identifier: MIT' ;;
      *.1 | *.1.in) want='.\" SPDX-License-Identifier: MIT' ;;
      CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh) want='# SPDX-License-Identifier: MIT' ;;
      *) case $first in '#!'*) want='# SPDX-License-Identifier: MIT' ;; *) continue ;; esac ;;
    esac
    case $first in
      '#!'*) line=$(sed -n 2p "$file") ;;
      *) line=$first ;;
    esac
    if [ "$line" != "$want" ]; then
      echo "no SPDX line: $file"
      status=1
    fi
  done
  exit $status
}
