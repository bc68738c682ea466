// SPDX-License-Identifier: MIT
#include "rules/layout_lines.h"

#include <algorithm>

namespace pagewatch::rules {
namespace {

size_t indentation(std::string_view line) { return std::min(line.find_first_not_of(' '), line.size()); }

// Whether line k continues the line before it, broken after "{", "}" or ";".
bool continues(const records::Lines& lines, size_t k) {
  if (k == 0) return false;
  const std::string_view before = bodyOf(lines[k - 1]);
  return !before.empty() && (before.back() == '{' || before.back() == '}' || before.back() == ';');
}

}  // namespace

std::string_view bodyOf(std::string_view line) { return line.ends_with('\n') ? line.substr(0, line.size() - 1) : line; }

std::string_view withoutIndentation(std::string_view line) { return line.substr(indentation(line)); }

size_t elementEnd(const records::Lines& lines, size_t open) {
  const size_t depth = indentation(bodyOf(lines[open]));
  size_t lastOfOpening = open;
  while (lastOfOpening + 1 < lines.size() && continues(lines, lastOfOpening + 1)) ++lastOfOpening;
  for (size_t k = lastOfOpening + 1; k < lines.size(); ++k) {
    const std::string_view body = bodyOf(lines[k]);
    if (continues(lines, k) || indentation(body) > depth) continue;
    return indentation(body) == depth && body.substr(depth).starts_with("</") ? k : lastOfOpening;
  }
  return lastOfOpening;
}

}  // namespace pagewatch::rules
