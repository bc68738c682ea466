// SPDX-License-Identifier: MIT
// The element tree of one page: its top-level elements in page order.
//
// The document owns the page text and every node. Nodes refer to the page's
// bytes by where they lie in it, so the page stays in place for as long as
// the document lives, and they are kept in chunks of their kind, so the
// whole tree is freed at once with the document and no node is ever moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "normaliser/element.h"
#include "normaliser/huge_pages.h"
#include "normaliser/page_text.h"
#include "normaliser/tag_element.h"

namespace normaliser {

// Nodes of one kind, by index; added at the end, never moved.
template <class Node>
class NodeStore {
 public:
  // The new node's index. A store full at ElementRef::IndexLimit throws
  // std::bad_alloc, as memory running out would: a page that makes that many
  // nodes is at least six gigabytes.
  uint32_t add(const Node& node) {
    if (size_ == ElementRef::IndexLimit) throw std::bad_alloc();
    if (size_ % ChunkSize == 0) chunks_.push_back(reinterpret_cast<Node*>(slabs_.chunk(sizeof(Node) * ChunkSize)));
    std::construct_at(chunks_.back() + size_ % ChunkSize, node);
    return size_++;
  }
  Node& operator[](uint32_t index) { return chunks_[index / ChunkSize][index % ChunkSize]; }
  const Node& operator[](uint32_t index) const { return chunks_[index / ChunkSize][index % ChunkSize]; }

 private:
  // Chunks of fixed size grow a large tree without copying it, and cost a
  // small page little.
  static constexpr uint32_t ChunkSize = 4096;
  // Nodes live in the slabs' zeroed room and are never destroyed.
  static_assert(std::is_trivially_copyable_v<Node> && std::is_trivially_destructible_v<Node>);

  ChunkSlabs slabs_;
  std::vector<Node*> chunks_;
  uint32_t size_ = 0;
};

class HtmlDocument;

// The nodes of one list in order, from its first through the next links.
class ElementList {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ElementRef;
    using difference_type = std::ptrdiff_t;
    using pointer = const ElementRef*;
    using reference = ElementRef;

    Iterator() = default;
    Iterator(const HtmlDocument* document, ElementRef node) : document_(document), node_(node) {}
    ElementRef operator*() const { return node_; }
    Iterator& operator++();
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return node_ == other.node_; }

   private:
    const HtmlDocument* document_ = nullptr;
    ElementRef node_;
  };

  ElementList(const HtmlDocument& document, ElementRef first) : document_(&document), first_(first) {}
  bool empty() const { return first_.isNone(); }
  ElementRef first() const { return first_; }
  Iterator begin() const { return {document_, first_}; }
  Iterator end() const { return {document_, ElementRef()}; }

 private:
  const HtmlDocument* document_;
  ElementRef first_;
};

class HtmlDocument {
 public:
  HtmlDocument() = default;
  // Keeps page, whose bytes the nodes refer to. They stay in place when the
  // document is moved.
  explicit HtmlDocument(PageText page) : page_(std::move(page)) {}

  PageText& page() { return page_; }

  // Building, in page order; the bytes given are views into page().
  ElementRef createTag(std::string_view startTagRaw) {
    return {ElementKind::Tag, tags_.add({spanOf(startTagRaw), {}, {}, {}})};
  }
  ElementRef createText(std::string_view text) { return {ElementKind::Text, texts_.add({spanOf(text), {}})}; }
  void setEndTag(ElementRef tag, std::string_view endTagRaw) { tags_[tag.index()].endTag = spanOf(endTagRaw); }
  // Puts node at the end of the children of parent (of the top level when
  // parent is none), whose last node is lastChild (none for an empty list).
  void append(ElementRef parent, ElementRef lastChild, ElementRef node) {
    if (!lastChild.isNone()) {
      ElementRef& next =
          lastChild.kind() == ElementKind::Tag ? tags_[lastChild.index()].next : texts_[lastChild.index()].next;
      next = node;
    } else if (parent.isNone()) {
      first_ = node;
    } else {
      tags_[parent.index()].firstChild = node;
    }
  }

  // Reading.
  ElementList elements() const { return {*this, first_}; }
  ElementList children(ElementRef tag) const { return {*this, tagAt(tag).firstChild}; }
  const TagElement& tagAt(ElementRef tag) const { return tags_[tag.index()]; }
  const TextElement& textAt(ElementRef text) const { return texts_[text.index()]; }
  ElementRef next(ElementRef node) const {
    return node.kind() == ElementKind::Tag ? tagAt(node).next : textAt(node).next;
  }
  std::string_view bytes(PageSpan span) const {
    if (span.isLong()) [[unlikely]] {
      return longRuns_[span.offset()];
    }
    return {page_.view().data() + span.offset(), span.length()};
  }
  std::string_view startTagRaw(ElementRef tag) const { return bytes(tagAt(tag).startTag); }
  std::string_view endTagRaw(ElementRef tag) const { return bytes(tagAt(tag).endTag); }
  std::string_view tagName(ElementRef tag) const;
  // Whether the tag's lowered name is name, which is not empty.
  bool hasTagName(ElementRef tag, std::string_view name) const { return startTagNamed(startTagRaw(tag), name); }
  std::string_view text(ElementRef text) const { return bytes(textAt(text).text); }

 private:
  PageSpan spanOf(std::string_view run) {
    const auto offset = static_cast<uint64_t>(run.data() - page_.view().data());
    if (run.size() < PageSpan::LengthLimit && offset < PageSpan::OffsetLimit) [[likely]] {
      return PageSpan::of(offset, run.size());
    }
    return longSpanOf(run);
  }
  PageSpan longSpanOf(std::string_view run);

  PageText page_;
  NodeStore<TagElement> tags_;
  NodeStore<TextElement> texts_;
  // Runs too long or too far into the page for a PageSpan, as views.
  std::vector<std::string_view> longRuns_;
  ElementRef first_;
};

inline ElementList::Iterator& ElementList::Iterator::operator++() {
  node_ = document_->next(node_);
  return *this;
}

}  // namespace normaliser
