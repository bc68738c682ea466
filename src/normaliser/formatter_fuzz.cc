// SPDX-License-Identifier: MIT
// Fuzz target: the element tree keeps its invariants and layoutOf writes it
// exactly as the layout rules say.
//
// The layout is checked against a writer of its own that walks the parse()
// tree with an explicit stack. For a page without "<" the whole page is one
// text, so the layout is known outright.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "normaliser/formatter.h"
#include "normaliser/parser.h"
#include "support/fuzz_check.h"

namespace {

using testing_support::check;

using namespace normaliser;

// The next character of strict UTF-8 at pos, or -1 for a byte that starts
// no valid sequence; len is set to the bytes taken.
long decode(std::string_view text, size_t pos, size_t& len) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned lead = at(0);
  len = 1;
  if (lead < 0x80) return lead;
  // A lead of 0x80 to 0xC1 or above 0xF4 gets length 0: it is a continuation byte, could only
  // start an overlong form, or would pass U+10FFFF.
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || text.size() - pos < length) return -1;
  // Some leads narrow the range of the second byte: 0xE0 and 0xF0 raise the lower bound to shut
  // out overlong forms, 0xED lowers the upper one to shut out surrogates, and 0xF4 lowers it to
  // stay within U+10FFFF.
  const unsigned lo = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned hi = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  // The shift leaves the lead's payload bits. For E2 80 A8 the mask is 0x0F, which gives 2, then
  // 0x80, then 0x2028.
  long codePoint = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if (at(i) < (i == 1 ? lo : 0x80) || at(i) > (i == 1 ? hi : 0xBF)) return -1;
    codePoint = (codePoint << 6) | (at(i) & 0x3F);
  }
  // Set only on success, so after a failure len is still 1 and the caller steps over a single
  // byte.
  len = length;
  return codePoint;
}

// True for an empty text. A byte that decodes to -1 matches none of the ranges, so malformed UTF-8
// counts as content.
bool whiteSpaceOnly(std::string_view text) {
  for (size_t pos = 0, len = 0; pos < text.size(); pos += len) {
    const long c = decode(text, pos, len);
    const bool ws = (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
                    (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
                    c == 0x3000;
    if (!ws) return false;
  }
  return true;
}

// "\r\n" and then every other "\r" as "\n", trimmed of line feeds at both ends.
std::string textBody(std::string_view text) {
  std::string unified;
  for (size_t i = 0; i < text.size(); ++i) {
    // Drops the "\r" of a pair, as the "\n" after it is copied in the next round: "a\r\r\nb"
    // becomes "a\n\nb".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    unified += text[i] == '\r' ? '\n' : text[i];
  }
  const size_t begin = unified.find_first_not_of('\n');
  return begin == std::string::npos ? std::string() : unified.substr(begin, unified.find_last_not_of('\n') + 1 - begin);
}

// Builds the expected layout in one plain string and checks the tree's invariants on the way,
// sharing no line writing with the LayoutBuffer it is compared against.
class ReferenceWriter {
 public:
  std::string layout;

  void line(int64_t level, std::string_view text) {
    // An empty layout can stand for "no line yet" because the first line is never empty: text()
    // trims leading line feeds and tag() demands a "<".
    if (!layout.empty()) layout += '\n';
    layout.append(2 * static_cast<size_t>(level), ' ');
    layout += text;
  }

  void text(std::string_view element, int64_t level) {
    check(!whiteSpaceOnly(element), "a text element that is white space only");
    const std::string body = textBody(element);
    check(!body.empty(), "a text element without a line");
    for (size_t from = 0;;) {
      const size_t lf = body.find('\n', from);
      // Without a further line feed, lf - from is a huge count, which substr cuts down to the rest
      // of the body.
      const std::string_view piece = std::string_view(body).substr(from, lf - from);
      check(piece.find('\r') == std::string_view::npos, "a text piece with a carriage return");
      line(level, piece);
      if (lf == std::string::npos) return;
      from = lf + 1;
    }
  }

  void tag(const HtmlDocument& document, ElementRef element) {
    const std::string_view startTagRaw = document.startTagRaw(element), endTagRaw = document.endTagRaw(element);
    const std::string_view name = document.tagName(element);
    check(!startTagRaw.empty() && startTagRaw[0] == '<', "a start tag that is empty or lacks <");
    // A node without a name must be a leaf: neither children nor an end tag.
    if (name.empty()) check(document.children(element).empty() && endTagRaw.empty(), "a comment with content");
    if (!endTagRaw.empty()) {
      check(endTagRaw.starts_with("</" + std::string(name)) && endTagRaw.back() == '>', "an end tag of another name");
    }
  }

  void document(const HtmlDocument& document) {
    // A tag whose start line is written, its next child to visit, and the level of its own lines.
    struct Frame {
      ElementRef tag;
      ElementList::Iterator next;
      int64_t level;
    };
    std::vector<Frame> open;
    const auto visit = [&](ElementRef node, int64_t level) {
      if (node.kind() == ElementKind::Text) return text(document.text(node), level);
      tag(document, node);
      line(level, document.startTagRaw(node));
      // Pushed even when it has no children: the loop below then finds the iterator at its end,
      // writes the end tag if there is one, and pops.
      open.push_back({node, document.children(node).begin(), level});
    };
    for (const ElementRef top : document.elements()) {
      visit(top, 0);
      while (!open.empty()) {
        Frame& frame = open.back();
        const std::string_view endTagRaw = document.endTagRaw(frame.tag);
        if (frame.next != document.children(frame.tag).end()) {
          // The iterator moves on before visit, which may push to open and so invalidate frame;
          // nothing may read frame after that call.
          const ElementRef child = *frame.next++;
          visit(child, endTagRaw.empty() ? frame.level : frame.level + 1);
          continue;
        }
        // Reached once the children are used up, so the end tag lands after all of them, at the
        // level of the start tag.
        if (!endTagRaw.empty()) line(frame.level, endTagRaw);
        open.pop_back();
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  ReferenceWriter reference;
  reference.document(parse(page));
  const std::string layout = layoutOf(page);
  check(layout == reference.layout, "layoutOf differs from the tree's layout");
  StringSink chunked;
  // Capacities run from 1 to 80, chosen by the first byte: "<" is 60 and gives 61. Up to 32,
  // appendLine's room test cannot pass, as it asks for at least 33 bytes, so each line takes the
  // piecewise path. An empty input has no first byte to read.
  writeLayout(page, chunked, size == 0 ? 1 : 1 + data[0] % 80);
  check(chunked.text == layout, "the layout written through a small buffer differs");
  check(!layout.starts_with('\n'), "the layout begins with a line feed");
  if (page.find('<') == std::string::npos) {
    // Without a "<" the page is a single text, or no element at all if it is only white space, so
    // the result is known without the tree.
    check(layout == (whiteSpaceOnly(page) ? std::string() : textBody(page)), "a page without tags is not its own text");
    check(layout.find('\r') == std::string::npos, "a carriage return from text");
  }
  return 0;
}
