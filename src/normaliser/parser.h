// SPDX-License-Identifier: MIT
// Builds the element tree of a page.
//
// Tokens nest by one rule and no element semantics: a start tag holds
// everything after it until an end tag closes it. An end tag goes to the
// innermost open element of its name, closing every element opened after that
// one without an end tag; when no open element has its name it closes them
// all and is dropped. The end of the input leaves open elements without end
// tags. White-space-only texts make no element.
#pragma once

#include <string>
#include <string_view>

#include "normaliser/html_document.h"

namespace normaliser {

// The tree of the whole page; never fails. The document keeps the page, in
// which the tokenizer lowers tag names in place, and the tree's texts are
// views into it.
HtmlDocument parse(std::string page);

// Whether every character of the UTF-8 text has the Unicode White_Space
// property; a byte outside a valid sequence counts as a character that has
// not. True for the empty text.
bool isWhiteSpaceOnly(std::string_view text);

}  // namespace normaliser
