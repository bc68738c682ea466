// SPDX-License-Identifier: MIT
// pagewatch-check's findings: what, in the working directory, would make a
// run lose or hide pages (errors) or is likely not meant (warnings), and
// what the pages themselves do that a reader may wonder at (notes), found
// as a run would see the directory, without running any command.
#pragma once

#include <string>
#include <vector>

namespace pagewatch::check {

// Errors and warnings are the operator's to mend; a note tells what no
// change of the setup clears (a page too small to be scored, an outage).
enum class Severity { Error, Warning, Note };

struct Finding {
  std::string path;  // the file to blame
  int line = 0;      // its line to blame, from 1; 0 for the file as a whole
  Severity severity = Severity::Error;
  std::string what;
};

// "PATH:LINE: error: WHAT\n", "PATH: warning: WHAT\n" or "PATH: note: WHAT\n".
std::string formatFinding(const Finding& finding);

// Every finding for the working directory: the directories, the watch
// list's lines in order, the files the entries have stored, then the rules
// file's lines in order.
std::vector<Finding> checkSetup();

// Whether a watch-list name stores nothing, found as such by the check of
// its line: it holds a NUL byte, ends in "/", "." or "..", or has a ".."
// part. Nothing is read at its snapshot's path.
bool storesNothing(const std::string& name);

}  // namespace pagewatch::check
