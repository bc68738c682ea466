// A text of the page that is not white space only.
#pragma once

#include <cstdint>
#include <string>

#include "normaliser/element.h"

namespace normaliser {

class textElement final : public element {
 public:
  explicit textElement(std::string text) : text(std::move(text)) {}

  void write(std::string& bf, int64_t indent) const override;

  // The token's bytes exactly as in the page.
  std::string text;
};

}  // namespace normaliser
