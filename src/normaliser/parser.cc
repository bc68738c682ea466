#include "normaliser/parser.h"

#include <utility>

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

htmlDocument parse(std::string r) {
  htmlDocument htmlDoc(std::move(r));
  tokenizer tz(htmlDoc.page());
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
        appendElement(htmlDoc.create<textElement>(tz.raw()), htmlDoc, innermost(open));
      }
      return {};
    case tokenKind::endTag: {
      // Each open element in turn, innermost first, is closed and offered the
      // end tag until one takes it.
      std::string_view pending = getTagName(tz);
      while (!pending.empty() && !open.empty()) {
        pending = setEndTagRaw(tz, open.back(), pending);
        open.pop_back();
      }
      return {false, true, pending};
    }
    case tokenKind::startTag:
    case tokenKind::selfClosingTag:
    case tokenKind::comment:
    case tokenKind::doctype: {
      const std::string_view tagName = getTagName(tz);
      tagElement* e = htmlDoc.create<tagElement>(tagName, tz.raw());
      appendElement(e, htmlDoc, innermost(open));
      if (kind == tokenKind::startTag) open.push_back(e);
      return {};
    }
  }
  return {true, false, {}};
}

std::string_view getTagName(const tokenizer& tz) { return tz.tagName(); }

void appendElement(element* e, htmlDocument& htmlDoc, tagElement* parent) {
  if (parent != nullptr) {
    parent->appendChild(e);
  } else {
    htmlDoc.append(e);
  }
}

std::string_view setEndTagRaw(const tokenizer& tz, tagElement* parent, std::string_view tagName) {
  if (parent == nullptr || parent->tagName != tagName) return tagName;
  parent->endTagRaw = tz.raw();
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
