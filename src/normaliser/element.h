// The node of the element tree that a page is parsed into.
#pragma once

#include <cstdint>
#include <string>

namespace normaliser {

class element {
 public:
  element() = default;
  element(const element&) = delete;
  element& operator=(const element&) = delete;
  virtual ~element() = default;

  // Appends this node's lines to bf at the given indent level.
  virtual void write(std::string& bf, int64_t indent) const = 0;
};

}  // namespace normaliser
