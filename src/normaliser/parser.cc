// SPDX-License-Identifier: MIT
#include "normaliser/parser.h"

#include <utility>
#include <vector>

#include "normaliser/tag_element.h"
#include "normaliser/text_element.h"
#include "normaliser/tokenizer.h"

namespace normaliser {
namespace {

// Open elements, innermost last; each one's children are still growing.
using OpenElements = std::vector<TagElement*>;

TagElement* innermost(const OpenElements& open) { return open.empty() ? nullptr : open.back(); }

// Adds node to the innermost open element's children, or to the document's
// top level when none is open.
void appendElement(Element* node, HtmlDocument& document, const OpenElements& open) {
  if (TagElement* parent = innermost(open)) {
    parent->appendChild(node);
  } else {
    document.append(node);
  }
}

// Each open element in turn, innermost first, is closed and offered the end
// tag until one of its name takes it; when none does, all are closed and the
// end tag is dropped.
void closeElements(const Tokenizer& tokens, OpenElements& open) {
  const std::string_view name = tokens.tagName();
  if (name.empty()) return;
  while (!open.empty()) {
    TagElement* element = open.back();
    open.pop_back();
    if (element->tagName() == name) {
      element->endTagRaw = tokens.raw();
      return;
    }
  }
}

// Read as a recursion, a start tag would go on reading tokens into its
// element until an end tag closes it, passing an unmatched end tag's name
// outwards for each enclosing element to try (parser_test.cc has that form).
// Here parse drives the loop and the open elements live on an explicit
// stack, so any depth builds without recursion; an end tag unwinds that
// stack at once. The tree is the same.
//
// Reads one token and acts on it; false when the tokens are used up.
bool parseToken(Tokenizer& tokens, HtmlDocument& document, OpenElements& open) {
  const TokenKind kind = tokens.next();
  switch (kind) {
    case TokenKind::EndOfStream:
      return false;
    case TokenKind::Text:
      if (!isWhiteSpaceOnly(tokens.raw())) appendElement(document.create<TextElement>(tokens.raw()), document, open);
      return true;
    case TokenKind::EndTag:
      closeElements(tokens, open);
      return true;
    case TokenKind::StartTag:
    case TokenKind::SelfClosingTag:
    case TokenKind::Comment:
    case TokenKind::Doctype: {
      // The tokenizer has lowered the name inside the raw bytes, where the
      // element reads it.
      TagElement* tag = document.create<TagElement>(tokens.raw());
      appendElement(tag, document, open);
      if (kind == TokenKind::StartTag) open.push_back(tag);
      return true;
    }
  }
  return false;
}

// The length of the UTF-8 encoding of a non-ASCII White_Space character at
// the start of text, or 0. These encodings are valid sequences by themselves, so
// matching them at a character boundary is the same as decoding.
size_t whiteSpaceEncodingLength(std::string_view text) {
  auto at = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
  switch (at(0)) {
    case 0xC2:  // U+0085, U+00A0
      return at(1) == 0x85 || at(1) == 0xA0 ? 2 : 0;
    case 0xE1:  // U+1680
      return at(1) == 0x9A && at(2) == 0x80 ? 3 : 0;
    case 0xE2:  // U+2000 to U+200A, U+2028, U+2029, U+202F; U+205F
      if (at(1) == 0x80) {
        const unsigned c = at(2);
        return (c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF ? 3 : 0;
      }
      return at(1) == 0x81 && at(2) == 0x9F ? 3 : 0;
    case 0xE3:  // U+3000
      return at(1) == 0x80 && at(2) == 0x80 ? 3 : 0;
    default:
      return 0;
  }
}

}  // namespace

HtmlDocument parse(std::string page) {
  HtmlDocument document(std::move(page));
  Tokenizer tokens(document.page());
  OpenElements open;
  while (parseToken(tokens, document, open)) {
  }
  return document;
}

bool isWhiteSpaceOnly(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c != ' ' && (c < '\t' || c > '\r')) return false;
      ++i;
      continue;
    }
    const size_t length = whiteSpaceEncodingLength(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace normaliser
