// SPDX-License-Identifier: MIT
#include "normaliser/utils.h"

#include <algorithm>

namespace normaliser {

void LayoutBuffer::flush() {
  if (used_ == 0) return;
  sink_.take({bytes_.get(), used_});
  used_ = 0;
  handedOn_ = true;
}

void LayoutBuffer::appendPastRoom(std::string_view bytes) {
  flush();
  if (bytes.size() <= capacity_) return append(bytes);
  // A raw text larger than the buffer goes on as it stands.
  sink_.take(bytes);
  handedOn_ = true;
}

void LayoutBuffer::appendSpacesPastRoom(size_t count) {
  while (count > 0) {
    if (used_ == capacity_) flush();
    const size_t part = std::min(count, capacity_ - used_);
    appendSpaces(part);
    count -= part;
  }
}

void LayoutBuffer::appendLinePastRoom(int64_t level, std::string_view text) {
  writeLineFeed(*this);
  writeIndent(*this, level);
  append(text);
}

void writeLineFeed(LayoutBuffer& layout) {
  if (!layout.empty()) layout.append("\n");
}

void writeIndent(LayoutBuffer& layout, int64_t level) {
  if (level > 0) layout.appendSpaces(static_cast<size_t>(2 * level));
}

std::string unifyLineFeed(std::string_view text) {
  // One pass does both replacements: a CR is dropped when a LF follows (the
  // LF stays) and becomes a LF otherwise.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
    } else if (i + 1 == text.size() || text[i + 1] != '\n') {
      out.push_back('\n');
    }
  }
  return out;
}

}  // namespace normaliser
