// SPDX-License-Identifier: MIT
#include "records/lines.h"

namespace pagewatch::records {

Lines splitLines(std::string_view text) {
  Lines lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

std::string joinLines(const Lines& lines) {
  size_t size = 0;
  for (std::string_view line : lines) size += line.size();
  std::string text;
  text.reserve(size);
  for (std::string_view line : lines) text += line;
  return text;
}

}  // namespace pagewatch::records
