// SPDX-License-Identifier: MIT
#include "normaliser/parser.h"

#include <deque>
#include <utility>

#include "normaliser/tokenizer.h"

namespace normaliser {
namespace {

// An element whose children are still growing, and the last of them so far.
struct OpenElement {
  ElementRef element;
  ElementRef lastChild;
};

// Builds the tree token by token. Open elements, innermost last, are kept in
// chunks, so that a page of millions of unclosed tags never copies them.
class TreeBuilder {
 public:
  explicit TreeBuilder(HtmlDocument& document) : document_(document) {}

  // Adds node to the innermost open element's children, or to the document's
  // top level when none is open.
  void append(ElementRef node) {
    ElementRef& last = open_.empty() ? lastTopLevel_ : open_.back().lastChild;
    document_.append(open_.empty() ? ElementRef() : open_.back().element, last, node);
    last = node;
  }

  void open(ElementRef tag) { open_.push_back({tag, {}}); }

  // Each open element in turn, innermost first, is closed and offered the end
  // tag until one of its name takes it; when none does, all are closed and
  // the end tag is dropped.
  void close(const Tokenizer& tokens) {
    const std::string_view name = tokens.tagName();
    if (name.empty()) return;
    while (!open_.empty()) {
      const ElementRef element = open_.back().element;
      open_.pop_back();
      if (document_.hasTagName(element, name)) {
        document_.setEndTag(element, tokens.raw());
        return;
      }
    }
  }

 private:
  HtmlDocument& document_;
  std::deque<OpenElement> open_;
  ElementRef lastTopLevel_;
};

// Read as a recursion, a start tag would go on reading tokens into its
// element until an end tag closes it, passing an unmatched end tag's name
// outwards for each enclosing element to try (parser_test.cc has that form).
// Here parse drives the loop and the open elements live on an explicit
// stack, so any depth builds without recursion; an end tag unwinds that
// stack at once. The tree is the same.
//
// Reads one token and acts on it; false when the tokens are used up.
bool parseToken(Tokenizer& tokens, HtmlDocument& document, TreeBuilder& tree) {
  const TokenKind kind = tokens.next();
  switch (kind) {
    case TokenKind::EndOfStream:
      return false;
    case TokenKind::Text:
      if (!tokens.isBlankText() && !isWhiteSpaceOnly(tokens.raw())) tree.append(document.createText(tokens.raw()));
      return true;
    case TokenKind::EndTag:
      tree.close(tokens);
      return true;
    case TokenKind::StartTag:
    case TokenKind::SelfClosingTag:
    case TokenKind::Comment:
    case TokenKind::Doctype: {
      // The tokenizer has lowered the name inside the raw bytes, where the
      // element reads it.
      const ElementRef tag = document.createTag(tokens.raw());
      tree.append(tag);
      if (kind == TokenKind::StartTag) tree.open(tag);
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

HtmlDocument parse(PageText page) {
  HtmlDocument document(std::move(page));
  Tokenizer tokens(document.page().bytes());
  TreeBuilder tree(document);
  while (parseToken(tokens, document, tree)) {}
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
