// SPDX-License-Identifier: MIT
// The pieces every HTML file of the site shares: the document around a
// body, with its one stylesheet and a Content-Security-Policy that allows
// no script, and the diff of a change as a box of its own.
//
// The markup is well-formed XML as well as HTML (void elements closed with
// "/>", no named references but XML's), so an XML parser can check it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_model.h"

namespace pagewatch::history {

// A whole document: title (bytes, escaped here) and body (markup).
std::string htmlDocument(std::string_view title, std::string_view body);

// Appends a diff box for hunks, with the changed words of each line that
// replaced another marked; at most maxLines diff lines (0 for all).
// Returns how many diff lines it left out.
size_t appendDiff(std::string& out, const std::vector<DiffHunk>& hunks, size_t maxLines);

// The number of diff lines of hunks, hunk headers included.
size_t diffLineCount(const std::vector<DiffHunk>& hunks);

// "+3 −2" with the minus sign, for a count of lines added and removed.
std::string lineCounts(size_t added, size_t removed);

// A time as "<time datetime=RFC3339>stamp</time>".
void appendTime(std::string& out, std::string_view stamp, std::time_t time);

}  // namespace pagewatch::history
