// SPDX-License-Identifier: MIT
// The last step of normalising a page: a line break after every "{", "}"
// and ";", so that code a page packs onto one line spreads over several
// lines of the snapshot. It knows no syntax: scripts, style sheets,
// attribute values, character references and text are all treated alike.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "normaliser/layout_buffer.h"

namespace pagewatch {

// Hands a layout on to next with a "\n" inserted behind every "{", "}" and
// ";" byte. A break depends on its byte alone, so a layout broken chunk by
// chunk is the layout broken whole.
class LineBreakingSink final : public normaliser::LayoutSink {
 public:
  explicit LineBreakingSink(normaliser::LayoutSink& next) : next_(next) {}
  void take(std::string_view bytes) override;

 private:
  // A chunk is broken at most this many bytes at a time, so the room for
  // its breaks, twice that, is reused from chunk to chunk; the copy may
  // write a block's worth past the last byte it keeps.
  static constexpr size_t PartSize = size_t{1} << 17;
  static constexpr size_t RoomSize = 2 * PartSize + 64;

  normaliser::LayoutSink& next_;
  std::unique_ptr<char[]> broken_ = std::make_unique_for_overwrite<char[]>(RoomSize);
};

}  // namespace pagewatch
