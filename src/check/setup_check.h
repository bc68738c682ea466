// SPDX-License-Identifier: MIT
// pagewatch-check's findings: what, in the working directory, would make a
// run lose or hide pages (errors) or is likely not meant (warnings), found
// as a run would see the directory, without running any command.
#pragma once

#include <string>
#include <vector>

namespace pagewatch::check {

enum class Severity { Error, Warning };

struct Finding {
  int line = 0;      // the watch-list line to blame, from 1; 0 when a path is
  std::string path;  // the path to blame when no line is
  Severity severity = Severity::Error;
  std::string what;
};

// "curlfile.txt:LINE: error: WHAT\n" or "PATH: warning: WHAT\n".
std::string formatFinding(const Finding& finding);

// Every finding for the working directory: the directories, the watch
// list's lines in order, then the files the entries have stored.
std::vector<Finding> checkSetup();

}  // namespace pagewatch::check
