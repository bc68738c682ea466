// SPDX-License-Identifier: MIT
#include "records/lines.h"

#include <algorithm>
#include <cstring>

namespace pagewatch::records {


Lines splitLines(std::string_view text) {
  Lines lines;
  lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  const char* const end = text.data() + text.size();
  for (const char* start = text.data(); start != end;) {
    const auto* lineFeed = static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(end - start)));
    const char* next = lineFeed == nullptr ? end : lineFeed + 1;
    lines.emplace_back(start, static_cast<size_t>(next - start));
    start = next;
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
