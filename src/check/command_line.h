// SPDX-License-Identifier: MIT
// What pagewatch-check reads from a watch-list command line without running
// it: the curl calls and whether each has a time limit and fails on an HTTP
// error, and the "cat FILE" form of a page fetched ahead of the run.
//
// The line is cut into words as a shell would for these purposes only:
// quotes and backslashes group, and |, &, ;, (, ), ` and $( end a simple
// command. Nothing is expanded; a curl inside quotes (bash -c '...') or in a
// variable is not seen.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagewatch::check {

struct CurlCall {
  bool timeLimited = false;   // --max-time or -m, or run under timeout
  bool failsOnError = false;  // --fail, --fail-with-body or -f
};

// Every curl call of the line, in order.
std::vector<CurlCall> curlCallsOf(std::string_view commandLine);

// FILE when the line is exactly "cat FILE", FILE one word of no shell
// meaning; nullopt for anything else.
std::optional<std::string> catFileOf(std::string_view commandLine);

}  // namespace pagewatch::check
