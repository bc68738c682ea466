// SPDX-License-Identifier: MIT
// The standard output of a shell command line, for tests that hold their
// results to the host's tools.
#pragma once

#include <cstdio>
#include <string>

#include "support/temp_dir.h"

namespace testing_support {

inline std::string outputOf(const std::string& commandLine) {
  FILE* pipe = ::popen(commandLine.c_str(), "r");
  std::string out;
  char buf[4096];
  for (size_t n; pipe && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  if (pipe) ::pclose(pipe);
  return out;
}

// The host's diff -u of two texts, labelled "NAME before" and "NAME now".
inline std::string hostUnified(const std::string& name, const std::string& before, const std::string& now) {
  TempDir dir;
  writeText(dir / "before", before);
  writeText(dir / "now", now);
  return outputOf("diff -u -L '" + name + " before' -L '" + name + " now' '" + (dir / "before") + "' '" +
                  (dir / "now") + "'");
}

}  // namespace testing_support
