// SPDX-License-Identifier: MIT
// pagewatch-check's findings in the rules file, ./pagewatch.rules: the lines
// that the companions would leave out as mistakes, and rules that name or
// find nothing of the watched pages.
#pragma once

#include <vector>

#include "check/setup_check.h"
#include "workdir/watch_list.h"

namespace pagewatch::check {

// The rules file's findings, in line order: a file that cannot be read, or
// each line the parser refuses; with the watch list's entries (null when
// the list cannot be read), a page line that names none of them, and a
// within rule that matches no line of the stored snapshot of a page it
// holds for (a page stored empty, in an outage, or not at all has nothing
// to try it on). Without a rules file, none.
std::vector<Finding> checkRules(const std::vector<WatchEntry>* entries);

}  // namespace pagewatch::check
