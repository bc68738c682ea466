// SPDX-License-Identifier: MIT
#include "rules/layout_lines.h"

#include <algorithm>

namespace pagewatch::rules {

// Measures and trims a snapshot line's indentation and break, and lets split lines feed the
// header's scan for an element's end one view at a time.
std::string_view bodyOf(std::string_view line) { return line.ends_with('\n') ? line.substr(0, line.size() - 1) : line; }

// Spaces alone, or nothing, give npos, which min turns into the line's size.
size_t indentation(std::string_view line) { return std::min(line.find_first_not_of(' '), line.size()); }

std::string_view withoutIndentation(std::string_view line) { return line.substr(indentation(line)); }

bool brokenAfter(std::string_view body) {
  return !body.empty() && (body.back() == '{' || body.back() == '}' || body.back() == ';');
}

size_t elementEnd(const records::Lines& lines, size_t open) {
  size_t next = open;
  return elementEnd([&] { return next < lines.size() ? lines[next++] : std::string_view(); }, open);
}

}  // namespace pagewatch::rules
