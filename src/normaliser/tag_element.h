// SPDX-License-Identifier: MIT
// The name of an element made by a start tag, self-closing tag, comment or
// doctype (TagElement, element.h).
#pragma once

#include <cstddef>
#include <string_view>

#include "normaliser/byte_classes.h"

namespace normaliser {

// The lowered tag name of a start tag's bytes, used only to match end tags;
// empty for comments and doctypes. Read from the bytes where the tokenizer
// lowered it, from the letter after "<" up to white space, "/" or ">",
// rather than kept: a page makes millions of elements.
std::string_view tagNameOf(std::string_view startTagRaw);

// Whether tagNameOf(startTagRaw) is name, which is not empty: without
// reading the name first, as an end tag asks this of each element it passes.
inline bool startTagNamed(std::string_view startTagRaw, std::string_view name) {
  const size_t end = name.size() + 1;
  if (end >= startTagRaw.size() || !hasClass(startTagRaw[end], EndsNameClass)) return false;
  // A name is a few bytes: compared in place rather than by a call.
  for (size_t k = 0; k < name.size(); ++k) {
    if (startTagRaw[k + 1] != name[k]) return false;
  }
  return true;
}

}  // namespace normaliser
