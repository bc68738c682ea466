// The element tree of one page: its top-level elements in page order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "normaliser/element.h"

namespace normaliser {

class htmlDocument {
 public:
  void append(std::unique_ptr<element> e);

  // The layout of the whole tree, written into one buffer.
  std::string bytes() const;
  // The same, as text.
  std::string html() const;


  std::vector<std::unique_ptr<element>> elements;
};

}  // namespace normaliser
