// SPDX-License-Identifier: MIT
// A text of the page that is not white space only.
#pragma once

#include <string>
#include <string_view>

#include "normaliser/element.h"

namespace normaliser {

class TextElement final : public Element {
 public:
  // text points into the page that the element's document keeps.
  explicit TextElement(std::string_view bytes) : Element(ElementKind::Text), text(bytes) {}

  // The token's bytes exactly as in the page.
  std::string_view text;
};

// The node as a text; null when it is a tag.
inline const TextElement* asText(const Element& node) {
  return node.kind == ElementKind::Text ? static_cast<const TextElement*>(&node) : nullptr;
}

// Every "\r\n" as "\n", then every other "\r" as "\n": a CR LF pair is one
// line break and a lone CR is one of its own. A text's lines are cut there.
std::string unifyLineFeed(std::string_view text);

}  // namespace normaliser
