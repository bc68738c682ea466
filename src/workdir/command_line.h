// SPDX-License-Identifier: MIT
// What the programs read from a watch-list command line without running
// it: the curl calls, whether each has a time limit and fails on an HTTP
// error, and the URLs it fetches; the "cat FILE" form of a page fetched
// ahead of the run. pagewatch-check advises from it, pagewatch-changes names
// a page's URL by it.
//
// The line is cut into words as a shell would for these purposes only:
// quotes and backslashes group, and |, &, ;, (, ), ` and $( end a simple
// command; a redirection is no argument. Nothing is expanded; a curl inside
// quotes (bash -c '...') or in a variable is not seen.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagewatch {

struct CurlCall {
  bool timeLimited = false;   // --max-time or -m, or run under timeout
  bool failsOnError = false;  // --fail, --fail-with-body or -f
  // Its words that are no option nor an option's argument, every word
  // after "--", and what follows --url: as written.
  std::vector<std::string> urls;
};

// Every curl call of the line, in order.
std::vector<CurlCall> curlCallsOf(std::string_view commandLine);

// The URL when the line's curl calls fetch exactly one; nullopt when they
// fetch none or several, of which none is known to be the page.
std::optional<std::string> fetchedUrlOf(std::string_view commandLine);

// FILE when the line is exactly "cat FILE", FILE one word of no shell
// meaning; nullopt for anything else.
std::optional<std::string> catFileOf(std::string_view commandLine);

}  // namespace pagewatch
