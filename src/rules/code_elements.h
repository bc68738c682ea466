// SPDX-License-Identifier: MIT
// The script and style elements of a page in the layout, found only as far
// into the page as the lines asked about: what summedUpCode needs to tell
// code from text without splitting a large page into its lines.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace pagewatch::rules {

// "script" or "style" when the line (with or without its "\n") is a tag
// line that opens such an element: after its indentation, "<" and the name
// in any case, then the line's end, a blank, ">" or "/". Empty otherwise.
std::string_view codeKindOf(std::string_view line);

class CodeElements {
 public:
  // The page must outlive the object.
  explicit CodeElements(std::string_view page) : page_(page) {}

  // The kind of the code element whose content holds the page's line k
  // (from 0), or its opening line when openCounts: its lines after the
  // opening line up to, not with, its last (layout_lines' elementEnd). The
  // elements are those opened by code tag lines front to back, the lines of
  // one never opening another. Empty when there is none. The page is read
  // once, up to about the furthest line asked about.
  std::string_view kindAt(size_t k, bool openCounts);

 private:
  struct Element {
    size_t open = 0;
    size_t end = 0;
    std::string_view kind;
  };

  void findThrough(size_t k);
  void skipElement(size_t open, size_t start, std::string_view kind);

  std::string_view page_;
  std::vector<Element> elements_;  // those found, in order
  // Every element that opens before line line_ is found; the page is read
  // up to offset_, within that line.
  size_t line_ = 0;
  size_t offset_ = 0;
};

}  // namespace pagewatch::rules
