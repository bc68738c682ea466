// SPDX-License-Identifier: MIT
// Line writing for the snapshot layout: every line but the first is preceded
// by one "\n", and a line at level n starts with 2 × n spaces.
//
// The layout goes out through a buffer of fixed size, handed on in chunks as
// it fills, so a layout is never held whole unless its receiver keeps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace normaliser {

// The level of the top-level elements.
inline constexpr int64_t TopLevel = 0;

// Receives a layout's bytes, in order, in chunks of any size.
class LayoutSink {
 public:
  virtual void take(std::string_view bytes) = 0;

 protected:
  ~LayoutSink() = default;
};

// Keeps every chunk, so text is the whole layout.
class StringSink final : public LayoutSink {
 public:
  void take(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// The buffer that the writer appends to. The room is reused from chunk to
// chunk, so a large layout costs no more memory than a small one.
class LayoutBuffer {
 public:
  explicit LayoutBuffer(LayoutSink& sink) : sink_(sink), bytes_(std::make_unique_for_overwrite<char[]>(Capacity)) {}
  LayoutBuffer(const LayoutBuffer&) = delete;
  LayoutBuffer& operator=(const LayoutBuffer&) = delete;

  // Whether no byte has been appended yet.
  bool empty() const { return used_ == 0 && !handedOn_; }

  void append(std::string_view bytes) {
    if (bytes.size() > Capacity - used_) return appendPastRoom(bytes);
    std::memcpy(bytes_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }

  void appendSpaces(size_t count) {
    if (count > Capacity - used_) return appendSpacesPastRoom(count);
    std::memset(bytes_.get() + used_, ' ', count);
    used_ += count;
  }

  // Hands what is buffered to the sink; the last call after writing.
  void flush();

 private:
  // Large enough that handing on costs little per byte, small enough to stay
  // in the processor's caches.
  static constexpr size_t Capacity = size_t{1} << 17;

  void appendPastRoom(std::string_view bytes);
  void appendSpacesPastRoom(size_t count);

  LayoutSink& sink_;
  std::unique_ptr<char[]> bytes_;
  size_t used_ = 0;
  bool handedOn_ = false;
};

// Starts a new line: writeLineFeed, writeIndent, then each of pieces.
void writeLine(LayoutBuffer& layout, int64_t level, std::initializer_list<std::string_view> pieces);

// "\n", unless layout is still empty, so the layout never begins with one.
void writeLineFeed(LayoutBuffer& layout);

// level times two spaces.
void writeIndent(LayoutBuffer& layout, int64_t level);

// Every "\r\n" as "\n", then every other "\r" as "\n": a CR LF pair is one
// line break and a lone CR is one of its own.
std::string unifyLineFeed(std::string_view text);

}  // namespace normaliser
