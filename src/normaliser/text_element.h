// SPDX-License-Identifier: MIT
// A text of the page that is not white space only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "normaliser/element.h"

namespace normaliser {

class TextElement final : public Element {
 public:
  // text points into the page that the element's document keeps.
  explicit TextElement(std::string_view bytes) : text(bytes) {}

  void write(LayoutBuffer& layout, int64_t level) const override;

  // The token's bytes exactly as in the page.
  std::string_view text;
};

}  // namespace normaliser
