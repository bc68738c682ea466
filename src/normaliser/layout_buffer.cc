// SPDX-License-Identifier: MIT
#include "normaliser/layout_buffer.h"

#include <algorithm>
#include <utility>

namespace normaliser {

void LayoutBuffer::flush() {
  if (used_ == 0) return;
  bytes_ = sink_.takeRoom(std::move(bytes_), capacity_ + Slack, used_);
  used_ = 0;
  // Keeps empty() false once used_ is 0 again, so the next line still gets its line feed.
  handedOn_ = true;
}

// Flushing first keeps the bytes in order and leaves append the whole capacity.
void LayoutBuffer::appendPastRoom(std::string_view bytes) {
  flush();
  if (bytes.size() <= capacity_) return append(bytes);
  // A raw text larger than the buffer goes on as it stands.
  sink_.take(bytes);
  handedOn_ = true;
}

// With a capacity of 4 and 3 bytes used, 6 spaces go in as 1, 4 and 1.
void LayoutBuffer::appendSpacesPastRoom(size_t count) {
  while (count > 0) {
    if (used_ == capacity_) flush();
    const size_t part = std::min(count, capacity_ - used_);
    appendSpaces(part);
    count -= part;
  }
}

// Each piece finds its own room, so a line may span chunks.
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

}  // namespace normaliser
