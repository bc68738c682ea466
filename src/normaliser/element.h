// SPDX-License-Identifier: MIT
// The node of the element tree that a page is parsed into, and the lists
// that hold nodes in page order.
//
// Nodes are plain data: a one-byte kind says which of the two a node is, and
// the layout writer (formatter.cc) walks them. They live in their document's
// arena and hold views into the page that the document keeps, so a node is
// never deleted on its own: the document frees the whole tree at once. Lists
// are intrusive (each node links to its next sibling), which costs no
// allocation per list or per node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace normaliser {

enum class ElementKind : uint8_t { Tag, Text };

class Element {
 public:
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  // TagElement or TextElement (asTag, asText).
  const ElementKind kind;
  // The following sibling in the list that holds this node; set by that list.
  Element* next = nullptr;

 protected:
  explicit Element(ElementKind k) : kind(k) {}
  // Trivial, so the arena may drop nodes without running destructors.
  ~Element() = default;
};

// An ordered list of elements, each standing in at most one list.
class ElementList {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Element;
    using difference_type = std::ptrdiff_t;
    using pointer = const Element*;
    using reference = const Element&;

    Iterator() = default;
    explicit Iterator(const Element* node) : node_(node) {}
    reference operator*() const { return *node_; }
    pointer operator->() const { return node_; }
    Iterator& operator++() {
      node_ = node_->next;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      node_ = node_->next;
      return before;
    }
    bool operator==(const Iterator&) const = default;

   private:
    const Element* node_ = nullptr;
  };

  void append(Element* node) {
    if (last_ == nullptr) {
      first_ = node;
    } else {
      last_->next = node;
    }
    last_ = node;
  }

  bool empty() const { return first_ == nullptr; }
  const Element* first() const { return first_; }
  const Element* last() const { return last_; }
  Iterator begin() const { return Iterator(first_); }
  Iterator end() const { return Iterator(); }

 private:
  Element* first_ = nullptr;
  Element* last_ = nullptr;
};

}  // namespace normaliser
