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
#include <vector>

#include "normaliser/element.h"
#include "normaliser/html_document.h"
#include "normaliser/tag_element.h"
#include "normaliser/tokenizer.h"

namespace normaliser {

// The tree of the whole page; never fails. The document keeps the page, in
// which the tokenizer lowers tag names in place, and the tree's texts are
// views into it.
HtmlDocument parse(std::string page);

// The building blocks of parse.
//
// Read as a recursion, a start tag's parseToken would go on reading tokens
// into its element until an end tag closes it, passing an unmatched end tag's
// name outwards for each enclosing element to try. Here parse drives the loop
// and the open elements live on an explicit stack, innermost last, so any
// depth builds without recursion; an end tag unwinds that stack at once. The
// tree is the same.

// Open elements, innermost last; each one's children are still growing.
using OpenElements = std::vector<TagElement*>;

struct TokenResult {
  bool streamEnded = false;  // the tokens are used up
  bool endTagRead = false;   // this call read an end tag
  // The name of an end tag that no open element took, which is thus dropped;
  // empty when there is none. A view into the page.
  std::string_view pendingEndTag;
};

// Reads one token and acts on it against the open elements: a start tag's
// element is pushed, an end tag pops up to and including the element it
// closes (every element when none matches).
TokenResult parseToken(Tokenizer& tokens, HtmlDocument& document, OpenElements& open);

// The current token's lowered tag name; empty for comments and doctypes. The
// tokenizer has already lowered the name inside the token's raw bytes.
std::string_view currentTagName(const Tokenizer& tokens);

// Adds node, one of document's nodes, to parent's children, or to the
// document's top level when parent is null.
void appendElement(Element* node, HtmlDocument& document, TagElement* parent);

// When parent exists and its tagName equals tagName, gives it the current
// token's bytes as its end tag and returns the empty string; otherwise changes
// nothing and returns tagName.
std::string_view setEndTagRaw(const Tokenizer& tokens, TagElement* parent, std::string_view tagName);

// Whether every character of the UTF-8 text has the Unicode White_Space
// property; a byte outside a valid sequence counts as a character that has
// not. True for the empty text.
bool isWhiteSpaceOnly(std::string_view text);

}  // namespace normaliser
