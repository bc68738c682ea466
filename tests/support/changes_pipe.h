// SPDX-License-Identifier: MIT
// pagewatch piped into pagewatch-changes, as in a crontab, in a sandbox.
#pragma once

#include <map>
#include <string>

#include "support/sandbox.h"
#include "support/shell.h"

namespace testing_support {

// Runs command through sh in the sandbox, standard input from input.
inline RunOutcome shell(const Sandbox& sandbox, const std::string& command, const std::string& input = "") {
  return shellIn(sandbox.path(""), command, input);
}

// pagewatch | pagewatch-changes OPTIONS.
inline RunOutcome pipeline(const Sandbox& sandbox, const std::string& options = "") {
  return shell(sandbox, std::string("'") + PAGEWATCH_BINARY + "' | '" + PAGEWATCH_CHANGES_BINARY + "' " + options);
}

// pagewatch-changes OPTIONS on the given report.
inline RunOutcome changesOf(const Sandbox& sandbox, const std::string& report, const std::string& options = "") {
  return shell(sandbox, std::string("'") + PAGEWATCH_CHANGES_BINARY + "' " + options, report);
}

// The newest record of a log, found the plain way.
inline std::string newestRecord(const std::string& log) {
  const std::string separatorStart = std::string("\n").append(33, '_').append(" ");
  const size_t at = log.rfind(separatorStart);
  return at == std::string::npos ? log : log.substr(at + 1);
}

using Pages = std::map<std::string, std::string>;

// Writes the files that the watch list's commands print, then runs pagewatch.
inline RunOutcome runWith(const Sandbox& sandbox, const Pages& pages) {
  for (const auto& [file, text] : pages) sandbox.write(file, text);
  return sandbox.run();
}

// The same, with the report piped into pagewatch-changes.
inline RunOutcome changesWith(const Sandbox& sandbox, const Pages& pages, const std::string& options = "") {
  for (const auto& [file, text] : pages) sandbox.write(file, text);
  return pipeline(sandbox, options);
}

}  // namespace testing_support
