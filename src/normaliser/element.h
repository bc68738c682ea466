// SPDX-License-Identifier: MIT
// The nodes of the element tree that a page is parsed into.
//
// A page makes a node for every few bytes, so nodes are small plain data:
// they refer to their bytes by where these lie in the page the document
// keeps (PageSpan) and to other nodes by 32-bit references (ElementRef),
// and a list is a chain of next links from its first node. The last child
// of an element is only needed while the element is open, so the parser
// keeps it on its stack of open elements rather than in every node. The
// document (html_document.h) stores the nodes and reads them.
#pragma once

#include <cstdint>

namespace normaliser {

enum class ElementKind : uint8_t { Tag, Text };

// A node of a document: its kind and its index among the document's nodes of
// that kind; or none.
class ElementRef {
 public:
  // The most nodes of one kind a document holds.
  static constexpr uint32_t IndexLimit = (uint32_t{1} << 31) - 1;

  constexpr ElementRef() = default;  // none
  constexpr ElementRef(ElementKind kind, uint32_t index) : bits_(index | (kind == ElementKind::Text ? TextBit : 0)) {}

  bool isNone() const { return bits_ == None; }
  ElementKind kind() const { return (bits_ & TextBit) != 0 ? ElementKind::Text : ElementKind::Tag; }
  uint32_t index() const { return bits_ & ~TextBit; }
  bool operator==(const ElementRef&) const = default;

 private:
  static constexpr uint32_t TextBit = uint32_t{1} << 31;
  static constexpr uint32_t None = ~uint32_t{0};

  uint32_t bits_ = None;
};

// Where a run of the page's bytes lies: a 40-bit offset and a 24-bit length
// in two 32-bit words, so that a node keeps the alignment of its links. A
// run of 2^24 - 1 bytes or more is kept whole by the document, and its index
// there stands in the offset (HtmlDocument::span). The empty run is {}.
struct PageSpan {
  static constexpr uint64_t LengthLimit = (uint64_t{1} << 24) - 1;  // the escape
  static constexpr uint64_t OffsetLimit = uint64_t{1} << 40;

  uint64_t offset() const { return low | (uint64_t{high >> 24} << 32); }
  uint64_t length() const { return high & LengthLimit; }
  bool isLong() const { return length() == LengthLimit; }
  bool empty() const { return length() == 0; }  // a long run is never empty

  static PageSpan of(uint64_t offset, uint64_t length) {
    return {static_cast<uint32_t>(offset), static_cast<uint32_t>((offset >> 32) << 24 | length)};
  }

  uint32_t low = 0;
  uint32_t high = 0;
};

// An element made by a start tag, self-closing tag, comment or doctype.
struct TagElement {
  PageSpan startTag;  // the token's bytes, tag name lowered; never empty
  PageSpan endTag;    // the bytes of the end tag that closed it; empty when none did
  ElementRef next;    // the following sibling
  ElementRef firstChild;
};

// A text of the page that is not white space only, its bytes exactly as in
// the page.
struct TextElement {
  PageSpan text;
  ElementRef next;
};

}  // namespace normaliser
