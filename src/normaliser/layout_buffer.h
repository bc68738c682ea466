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
  // Takes the first size bytes of room, which holds roomSize bytes, and
  // gives back room of at least roomSize for the caller to go on in. A sink
  // that keeps its chunks keeps the room itself rather than a copy of the
  // bytes; by default they are taken and the same room given back.
  virtual std::unique_ptr<char[]> takeRoom(std::unique_ptr<char[]> room, size_t /*roomSize*/, size_t size) {
    take({room.get(), size});
    return room;
  }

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
  // Large enough that handing on costs little per byte, small enough to stay
  // in the processor's caches.
  static constexpr size_t DefaultCapacity = size_t{1} << 17;

  // capacity (at least 1) is the most bytes handed on at once, bar a raw
  // text longer than it, which goes on as it stands.
  explicit LayoutBuffer(LayoutSink& sink, size_t capacity = DefaultCapacity)
      : sink_(sink), capacity_(capacity), bytes_(std::make_unique_for_overwrite<char[]>(capacity + Slack)) {}
  LayoutBuffer(const LayoutBuffer&) = delete;
  LayoutBuffer& operator=(const LayoutBuffer&) = delete;

  // Whether no byte has been appended yet.
  bool empty() const { return used_ == 0 && !handedOn_; }

  void append(std::string_view bytes) {
    if (bytes.size() > capacity_ - used_) return appendPastRoom(bytes);
    std::memcpy(bytes_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }

  void appendSpaces(size_t count) {
    if (count > capacity_ - used_) return appendSpacesPastRoom(count);
    std::memset(bytes_.get() + used_, ' ', count);
    used_ += count;
  }

  // A new line at level holding text: "\n" unless nothing was appended
  // yet, 2 x level spaces, then text.
  void appendLine(int64_t level, std::string_view text) {
    const size_t blanks = level > 0 ? static_cast<size_t>(2 * level) : 0;
    if (blanks + text.size() + 1 + Slack > capacity_ - used_) return appendLinePastRoom(level, text);
    char* to = bytes_.get() + used_;
    *to = '\n';
    to += empty() ? 0 : 1;
    // Whole blocks of spaces, the last one running into the slack, where
    // text then overwrites it.
    for (size_t k = 0; k < blanks; k += Slack) std::memcpy(to + k, Spaces, Slack);
    to += blanks;
    std::memcpy(to, text.data(), text.size());
    used_ = static_cast<size_t>(to + text.size() - bytes_.get());
  }

  // Hands what is buffered to the sink; the last call after writing.
  void flush();

 private:
  // Room past the capacity that whole blocks of spaces may run into.
  static constexpr size_t Slack = 32;
  static constexpr char Spaces[Slack + 1] = "                                ";

  void appendPastRoom(std::string_view bytes);
  void appendSpacesPastRoom(size_t count);
  void appendLinePastRoom(int64_t level, std::string_view text);

  LayoutSink& sink_;
  const size_t capacity_;
  std::unique_ptr<char[]> bytes_;
  size_t used_ = 0;
  bool handedOn_ = false;
};

// "\n", unless layout is still empty, so the layout never begins with one.
void writeLineFeed(LayoutBuffer& layout);

// level times two spaces.
void writeIndent(LayoutBuffer& layout, int64_t level);

}  // namespace normaliser
