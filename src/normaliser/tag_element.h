// SPDX-License-Identifier: MIT
// The name of an element made by a start tag, self-closing tag, comment or
// doctype (TagElement, element.h).
#pragma once

#include <string_view>

namespace normaliser {

// The lowered tag name of a start tag's bytes, used only to match end tags;
// empty for comments and doctypes. Read from the bytes where the tokenizer
// lowered it, from the letter after "<" up to white space, "/" or ">",
// rather than kept: a page makes millions of elements.
std::string_view tagNameOf(std::string_view startTagRaw);

}  // namespace normaliser
