// SPDX-License-Identifier: MIT
// A text as its lines, each a view of the text with its "\n"; only the last
// line may lack one (a text that does not end in "\n"). Joining the lines
// gives the text back, byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagewatch::records {

using Lines = std::vector<std::string_view>;

Lines splitLines(std::string_view text);

// The line feeds in a text, counted at the speed of vector code.
size_t lineFeedsIn(std::string_view text);

std::string joinLines(const Lines& lines);

// The lines of a text looked up without splitting it whole: a line is found
// from the one looked up last, skipping blocks of the text by their count of
// line feeds, so a walk front to back reads the text about once. The cursor
// marks where it has been, so a second walk over the same text costs little
// more than the lines it looks at.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}
  // Lines in the text: counted once, from where the cursor stands.
  size_t size() const;
  bool lastLineUnended() const { return !text_.empty() && !text_.ends_with('\n'); }
  // Line k, as splitLines(text)[k] would give it; empty when there is none.
  std::string_view operator[](size_t k);
  // Where line k starts in the text: the text's size when there is none.
  size_t offsetOf(size_t k);
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
  mutable std::optional<size_t> size_;
  size_t line_ = 0;  // the line that starts at offset_, between look-ups
  size_t offset_ = 0;
  std::vector<std::pair<size_t, size_t>> marks_;  // (line, offset within it), in order
};

}  // namespace pagewatch::records
