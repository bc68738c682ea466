// SPDX-License-Identifier: MIT
// A command line run through sh in a directory, with its standard input
// from text and its output, error and exit status captured.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace testing_support {

// dir and command are put into a shell line as they are: quote what needs it.
inline RunOutcome shellIn(const std::string& dir, const std::string& command, const std::string& input = "") {
  TempDir io;
  writeText(io / "in", input);
  const std::string line = "cd '" + dir + "' && { " + command + "; } <'" + (io / "in") + "' >'" + (io / "out") +
                           "' 2>'" + (io / "err") + "'";
  const int status = std::system(line.c_str());
  return {readText(io / "out"), readText(io / "err"), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace testing_support
