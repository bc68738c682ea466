// SPDX-License-Identifier: MIT
// A page's bytes as a command printed them: read into room that grows in
// place and handed to the parser as they stand, so that a page is neither
// copied once it is read nor held twice while it is.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace normaliser {

class PageText {
 public:
  PageText() = default;
  // A copy of bytes; the form for a text that is already at hand.
  PageText(std::string_view bytes);  // NOLINT(google-explicit-constructor): a page from any text
  PageText(const std::string& bytes) : PageText(std::string_view(bytes)) {}  // NOLINT(google-explicit-constructor)
  PageText(PageText&& other) noexcept;
  PageText& operator=(PageText&& other) noexcept;
  PageText(const PageText&) = delete;
  PageText& operator=(const PageText&) = delete;
  ~PageText();

  std::span<char> bytes() { return {bytes_, size_}; }
  std::string_view view() const { return {bytes_, size_}; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Room after the bytes, at least one byte of it, for the caller to fill
  // and then add(). A page's first room is that of the last page done with,
  // kept for it when not too large, so that a run reading page after page
  // reuses one room. Grows the room when it is full, doubled: by realloc up
  // to 2 MiB, then moved once into a mapping of its own (allocateRegion,
  // huge_pages.h), grown from then on by mremap, which moves it by
  // remapping its pages rather than copying them; room costs memory only
  // where it is filled. Throws std::bad_alloc when no more memory can be
  // had.
  std::span<char> room();
  // The first count bytes of room() now belong to the text.
  void add(size_t count) { size_ += count; }

 private:
  void grow(size_t capacity);
  void release();

  char* bytes_ = nullptr;  // from allocateRegion(capacity_), or null while empty
  size_t size_ = 0;
  size_t capacity_ = 0;
};

inline bool operator==(const PageText& page, std::string_view text) { return page.view() == text; }

}  // namespace normaliser
