// SPDX-License-Identifier: MIT
// The line-break step over whole texts, for tests and benchmarks: the plain
// pass per marker, and the snapshot's own pass (LineBreakingSink) into a string.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "normaliser/layout_buffer.h"
#include "watch/line_breaks.h"

namespace testing_support {

// text with every occurrence of marker followed by "\n"; occurrences never
// overlap and inserted text is not searched again.
inline std::string breakAfterEach(std::string_view text, std::string_view marker) {
  if (marker.empty()) return std::string(text);
  std::string out;
  size_t from = 0;
  for (size_t at; (at = text.find(marker, from)) != std::string_view::npos; from = at + marker.size()) {
    out.append(text.substr(from, at + marker.size() - from)).append("\n");
  }
  return out.append(text.substr(from));
}

// The snapshot's line breaks of a whole text, as LineBreakingSink inserts them.
inline std::string breakAfterBracesAndSemicolons(std::string_view layout) {
  normaliser::StringSink broken;
  pagewatch::LineBreakingSink(broken).take(layout);
  return std::move(broken.text);
}

}  // namespace testing_support
