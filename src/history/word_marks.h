// SPDX-License-Identifier: MIT
// The words that changed within a changed line: of a line that was and the
// line that replaced it, the byte ranges of each that the other lacks.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace pagewatch::history {

struct ByteRange {
  size_t begin, end;
  bool operator==(const ByteRange&) const = default;
};

struct WordMarks {
  std::vector<ByteRange> before;  // in the old line, ascending, apart
  std::vector<ByteRange> after;   // in the new line
};

// A word is a run of letters, digits and non-ASCII bytes, a run of white
// space, or any other single byte. The words both lines share are a longest
// common subsequence of their words between the shared first and last
// ones; where that middle is too long to compare word by word it is marked
// whole, so the cost stays linear in the lines' length. No marks at all
// when less than a third of the two lines is shared: the line changed as a
// whole, and marks would only be noise.
WordMarks markChangedWords(std::string_view before, std::string_view after);

// The same into marks, whose vectors keep their room from use to use.
void markChangedWords(std::string_view before, std::string_view after, WordMarks& marks);

}  // namespace pagewatch::history
