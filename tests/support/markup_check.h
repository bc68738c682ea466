// SPDX-License-Identifier: MIT
// A strict check of the markup that pagewatch-history writes: well-formed
// XML (every element closed in order, attributes quoted, only XML's
// references, valid UTF-8 without the characters XML forbids), and only
// elements and attributes that can neither run nor load anything. Plain
// and slow, for tests and fuzz targets; returns what is wrong, or "".
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

namespace markup_detail {

// Reports the first problem found in a document as a message. markupProblem checks the bytes of
// the whole document, then walks from tag to tag with a stack of open element names. It hands the
// text between tags to validReferences and the inside of start tags to checkAttributes, which
// applies validReferences to the values too. Elements pass only if listed here, whereas attributes
// pass unless their name or value is refused.
inline const std::set<std::string_view>& allowedElements() {
  static const std::set<std::string_view> names = {
      "html", "head", "meta", "title", "style", "body", "header", "nav", "main", "footer", "h1", "h2", "h3", "p", "a",
      "ul", "ol", "li", "article", "details", "summary", "div", "pre", "span", "del", "ins", "time", "strong", "svg",
      "g", "line", "rect", "path",
      // the feed
      "feed", "entry", "id", "updated", "author", "name", "generator", "link", "content"};
  return names;
}

inline bool isNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_';
}

// Whether text is valid UTF-8 of characters XML 1.0 allows.
inline bool validCharacters(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
      ++i;
      continue;
    }
    // The lead byte gives the sequence length; 0 marks a stray continuation byte, or 0xC0 and
    // 0xC1, which could only start overlong forms.
    const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (n == 0 || i + n > text.size()) return false;
    uint32_t cp = b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      const auto c = static_cast<uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    // The smallest code point that needs each length, indexed by n, so that overlong forms fail:
    // E0 80 AF decodes to 0x2F, below 0x800.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return false;
    i += n;
  }
  return true;
}

// Whether every "&" of text starts a reference XML knows.
inline bool validReferences(std::string_view text) {
  for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    const size_t end = text.find(';', at);
    if (end == std::string_view::npos) return false;
    const std::string_view ref = text.substr(at + 1, end - at - 1);
    const bool named = ref == "amp" || ref == "lt" || ref == "gt" || ref == "quot" || ref == "apos";
    // Only decimal character references count: "&#39;" passes, while "&#x27;" is refused.
    const bool numeric =
        ref.size() > 1 && ref[0] == '#' && ref.find_first_not_of("0123456789", 1) == std::string_view::npos;
    if (!named && !numeric) return false;
  }
  return true;
}

// Checks the attributes of a start tag's inside after its name.
inline std::string checkAttributes(std::string_view rest) {
  for (size_t i = 0;;) {
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\n')) ++i;
    if (i == rest.size() || rest.substr(i) == "/") return "";
    // The name runs to the next "=", so an attribute without a value is refused either way: a lone
    // "open" finds no "=", and open class="x" yields the name "open class", whose space fails
    // isNameByte.
    const size_t nameEnd = rest.find('=', i);
    if (nameEnd == std::string_view::npos || nameEnd + 1 >= rest.size() || rest[nameEnd + 1] != '"')
      return "attribute without a quoted value: " + std::string(rest);
    const std::string_view name = rest.substr(i, nameEnd - i);
    for (const char c : name)
      if (!isNameByte(c)) return "bad attribute name: " + std::string(name);
    if (name.starts_with("on") || name == "src" || name == "srcdoc" || name == "style")
      return "attribute that runs or loads: " + std::string(name);
    const size_t valueEnd = rest.find('"', nameEnd + 2);
    if (valueEnd == std::string_view::npos) return "unterminated attribute value";
    const std::string_view value = rest.substr(nameEnd + 2, valueEnd - nameEnd - 2);
    if (value.find('<') != std::string_view::npos || !validReferences(value)) return "bad attribute value";
    // A colon anywhere in the value counts as a scheme, so a relative link such as
    // "p.html?t=10:30" is refused too.
    if (name == "href" && value.find(':') != std::string_view::npos && !value.starts_with("http"))
      return "link with a scheme: " + std::string(value);
    i = valueEnd + 1;
  }
}

}  // namespace markup_detail

inline std::string markupProblem(std::string_view doc) {
  using namespace markup_detail;
  if (!validCharacters(doc)) return "invalid or forbidden characters";
  std::vector<std::string> open;
  size_t i = 0;
  if (doc.starts_with("<?xml ")) i = doc.find("?>") + 2;
  // 15 is the length of the doctype, which is skipped only at the very start or directly after the
  // XML declaration; even a newline between them makes it fail as a disallowed element.
  if (doc.substr(i).starts_with("<!DOCTYPE html>")) i += 15;
  while (i < doc.size()) {
    const size_t lt = doc.find('<', i);
    const std::string_view text = doc.substr(i, lt == std::string_view::npos ? doc.size() - i : lt - i);
    if (!validReferences(text)) return "bad reference in text: " + std::string(text.substr(0, 80));
    if (open.empty() && text.find_first_not_of(" \n") != std::string_view::npos) return "text outside the root element";
    if (lt == std::string_view::npos) break;
    // The first ">" ends the tag even inside a quoted value, so title="a>b" is reported as
    // unterminated; writers must escape it there.
    const size_t gt = doc.find('>', lt);
    if (gt == std::string_view::npos) return "unterminated tag";
    const std::string_view tag = doc.substr(lt + 1, gt - lt - 1);
    i = gt + 1;
    if (tag.starts_with("/")) {
      if (open.empty() || open.back() != tag.substr(1)) return "end tag " + std::string(tag) + " out of order";
      open.pop_back();
      continue;
    }
    size_t nameEnd = 0;
    while (nameEnd < tag.size() && isNameByte(tag[nameEnd])) ++nameEnd;
    const std::string name(tag.substr(0, nameEnd));
    // Comments, CDATA sections and later processing instructions have no name byte after "<", so
    // their name is empty and they are refused here.
    if (!allowedElements().contains(name)) return "element not allowed: " + std::string(tag.substr(0, 40));
    if (const std::string problem = checkAttributes(tag.substr(nameEnd)); !problem.empty()) return problem;
    // Once checkAttributes has passed, a final "/" can only be the self-closing mark, since values
    // end in a quote; such an element gets no end tag and must stay off the stack.
    if (!tag.ends_with("/")) open.push_back(name);
  }
  return open.empty() ? "" : "unclosed element " + open.back();
}

}  // namespace testing_support
