// The node of the element tree that a page is parsed into, and the lists
// that hold nodes in page order.
//
// Nodes live in their document's arena and hold views into the page that the
// document keeps, so a node is never deleted on its own: the document frees
// the whole tree at once. Lists are intrusive (each node links to its next
// sibling), which costs no allocation per list or per node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace normaliser {

class element {
 public:
  element() = default;
  element(const element&) = delete;
  element& operator=(const element&) = delete;

  // Appends this node's lines to bf at the given indent level.
  virtual void write(std::string& bf, int64_t indent) const = 0;

  // The following sibling in the list that holds this node; set by that list.
  element* next = nullptr;

 protected:
  // Trivial, so the arena may drop nodes without running destructors.
  ~element() = default;
};

// An ordered list of elements, each standing in at most one list.
class elementList {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = element;
    using difference_type = std::ptrdiff_t;
    using pointer = const element*;
    using reference = const element&;

    iterator() = default;
    explicit iterator(const element* e) : e_(e) {}
    reference operator*() const { return *e_; }
    pointer operator->() const { return e_; }
    iterator& operator++() {
      e_ = e_->next;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      e_ = e_->next;
      return before;
    }
    bool operator==(const iterator&) const = default;

   private:
    const element* e_ = nullptr;
  };

  void push_back(element* e) {
    if (last_ == nullptr) {
      first_ = e;
    } else {
      last_->next = e;
    }
    last_ = e;
  }

  bool empty() const { return first_ == nullptr; }
  const element* first() const { return first_; }
  const element* last() const { return last_; }
  iterator begin() const { return iterator(first_); }
  iterator end() const { return iterator(); }

 private:
  element* first_ = nullptr;
  element* last_ = nullptr;
};

}  // namespace normaliser
