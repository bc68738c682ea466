// SPDX-License-Identifier: MIT
// The pieces every HTML file of the site shares: the document around a
// body, with its one stylesheet and a Content-Security-Policy that allows
// no script, and the diff of a change as a box of its own.
//
// The markup is well-formed XML as well as HTML (void elements closed with
// "/>", no named references but XML's), so an XML parser can check it.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

namespace pagewatch::history {

// A whole document: title (bytes, escaped here) and body (markup).
std::string htmlDocument(std::string_view title, std::string_view body);

// The same in pieces, for a body written straight into the document: its
// head up to and with "<body>", its stylesheet followed by moreStyle, and
// its tail.
void appendDocumentHead(std::string& out, std::string_view title, std::string_view moreStyle = "");
inline constexpr std::string_view DocumentTail = "</body>\n</html>\n";

// Appends a diff box for unified, the text of a unified diff (its "---"
// and "+++" lines, which name the page, are left out), with the changed
// words of each line that replaced another marked. After foldAfter lines
// (0: never) the rest is folded, shown when asked for.
void appendDiff(std::string& out, std::string_view unified, size_t foldAfter = 0);

// What is shown of a diff cut short: its first headers lines, then lines
// as long as at most maxLines of them and maxBytes bytes in all are shown,
// and how many lines and bytes that leaves out.
struct DiffCut {
  std::string_view shown;
  size_t leftLines = 0, leftBytes = 0;
};
DiffCut cutDiff(std::string_view unified, size_t headers, size_t maxLines, size_t maxBytes);

// Appends a box for a record's diff that is not in diff's normal format,
// escaped, as logged, after a note that says so.
void appendRawDiff(std::string& out, std::string_view diff);

// "+3 −2" with the minus sign, for a count of lines added and removed.
std::string lineCounts(size_t added, size_t removed);

// A time as "<time datetime=RFC3339>stamp</time>".
void appendTime(std::string& out, std::string_view stamp, std::time_t time);

}  // namespace pagewatch::history
