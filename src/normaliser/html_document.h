// SPDX-License-Identifier: MIT
// The element tree of one page: its top-level elements in page order.
//
// The document owns the page text and every node: the nodes' texts are
// views into the page, and the nodes live in the document's arena, so the
// whole tree is freed at once with the document.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "normaliser/arena.h"
#include "normaliser/element.h"

namespace normaliser {

class HtmlDocument {
 public:
  HtmlDocument() : HtmlDocument(std::string()) {}
  // Keeps page, which the tree's texts are views into. It stays in place
  // when the document is moved.
  explicit HtmlDocument(std::string page) : page_(std::make_unique<std::string>(std::move(page))) {}

  // A new node that lives as long as the document.
  template <class T, class... Args>
  T* create(Args&&... args) {
    return nodes_.create<T>(std::forward<Args>(args)...);
  }

  void append(Element* node);

  std::string& page() { return *page_; }

  ElementList elements;

 private:
  std::unique_ptr<std::string> page_;
  Arena nodes_;
};

}  // namespace normaliser
