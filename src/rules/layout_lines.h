// SPDX-License-Identifier: MIT
// Lines of a snapshot as the layout makes them: two spaces of indentation
// for each enclosing element with an end tag, the end tag at its start
// tag's, and a line break after every "{", "}" and ";" that starts the rest
// of the line at column 0.
#pragma once

#include <cstddef>
#include <string_view>

#include "records/lines.h"

namespace pagewatch::rules {

// The line without its "\n".
std::string_view bodyOf(std::string_view line);

// The number of spaces the line starts with.
size_t indentation(std::string_view line);

// The line without the spaces it starts with.
std::string_view withoutIndentation(std::string_view line);

// Whether the layout broke the line (without its "\n") after its last byte,
// so that the next line continues it.
bool brokenAfter(std::string_view body);

// The index of the last line of the element whose opening line is open:
// its end tag's line, or, without an end tag, the last of the lines that
// continue the opening line after its breaks (see elementOf). nextLine()
// gives the lines from the opening line on, one a call, and then an empty
// view (no line is empty: each has its "\n" or is the unended last).
template <class NextLine>
size_t elementEnd(NextLine nextLine, size_t open) {
  std::string_view body = bodyOf(nextLine());
  const size_t depth = indentation(body);
  size_t lastOfOpening = open;
  bool opening = true;  // while the lines continue the opening line
  for (size_t k = open + 1;; ++k) {
    const std::string_view line = nextLine();
    if (line.empty()) return lastOfOpening;
    const bool continues = brokenAfter(body);
    body = bodyOf(line);
    if (continues) {
      if (opening) lastOfOpening = k;
      continue;
    }
    opening = false;
    if (indentation(body) > depth) continue;
    return indentation(body) == depth && body.substr(depth).starts_with("</") ? k : lastOfOpening;
  }
}

// The same in lines split whole.
size_t elementEnd(const records::Lines& lines, size_t open);

}  // namespace pagewatch::rules
