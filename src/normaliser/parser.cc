#include "normaliser/parser.h"

#include "normaliser/text_element.h"

namespace normaliser {
namespace {

tagElement* innermost(const openElements& open) { return open.empty() ? nullptr : open.back(); }

// The length of the UTF-8 encoding of a non-ASCII White_Space character at
// the start of s, or 0. These encodings are valid sequences by themselves, so
// matching them at a character boundary is the same as decoding.
size_t whiteSpaceEncodingLength(std::string_view s) {
  auto at = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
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

htmlDocument parse(std::string_view r) {
  htmlDocument htmlDoc;
  tokenizer tz(r);
  openElements open;
  while (!parseToken(tz, htmlDoc, open).streamEnded) {
  }
  return htmlDoc;
}

tokenResult parseToken(tokenizer& tz, htmlDocument& htmlDoc, openElements& open) {
  const tokenKind kind = tz.next();
  switch (kind) {
    case tokenKind::endOfStream:
      return {true, false, {}};
    case tokenKind::text:
      if (!isWhiteSpaceOnly(tz.raw())) {
        appendElement(std::make_unique<textElement>(std::string(tz.raw())), htmlDoc, innermost(open));
      }
      return {};
    case tokenKind::endTag: {
      // Each open element in turn, innermost first, is closed and offered the
      // end tag until one takes it.
      std::string pending = getTagName(tz);
      while (!pending.empty() && !open.empty()) {
        pending = setEndTagRaw(tz, open.back(), std::move(pending));
        open.pop_back();
      }
      return {false, true, std::move(pending)};
    }
    case tokenKind::startTag:
    case tokenKind::selfClosingTag:
    case tokenKind::comment:
    case tokenKind::doctype: {
      std::string tagName = getTagName(tz);
      auto e = std::make_unique<tagElement>(std::move(tagName), std::string(tz.raw()));
      tagElement* opened = kind == tokenKind::startTag ? e.get() : nullptr;
      appendElement(std::move(e), htmlDoc, innermost(open));
      if (opened != nullptr) open.push_back(opened);
      return {};
    }
  }
  return {true, false, {}};
}

std::string getTagName(const tokenizer& tz) { return std::string(tz.tagName()); }

void appendElement(std::unique_ptr<element> e, htmlDocument& htmlDoc, tagElement* parent) {
  if (parent != nullptr) {
    parent->appendChild(std::move(e));
  } else {
    htmlDoc.append(std::move(e));
  }
}

std::string setEndTagRaw(const tokenizer& tz, tagElement* parent, std::string tagName) {
  if (parent == nullptr || parent->tagName != tagName) return tagName;
  parent->endTagRaw = std::string(tz.raw());
  return {};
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
