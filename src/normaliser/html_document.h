// The element tree of one page: its top-level elements in page order.
#pragma once

#include <memory>
#include <vector>

#include "normaliser/element.h"

namespace normaliser {

class htmlDocument {
 public:
  void append(std::unique_ptr<element> e);

  std::vector<std::unique_ptr<element>> elements;
};

}  // namespace normaliser
