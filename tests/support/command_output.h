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

// text without diff's "\ No newline at end of file" lines, as the text mail
// shows a diff.
inline std::string mailed(std::string text) {
  const std::string mark = "\n\\ No newline at end of file\n";
  for (size_t at; (at = text.find(mark)) != std::string::npos;) text.erase(at + 1, mark.size() - 1);
  return text;
}

// The host's diff -u of two texts as the text mail shows it.
inline std::string hostMailed(const std::string& name, const std::string& before, const std::string& now) {
  return mailed(hostUnified(name, before, now));
}

}  // namespace testing_support
