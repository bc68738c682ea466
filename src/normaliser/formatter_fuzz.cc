// Fuzz target: the element tree keeps its invariants and Format writes it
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
#include "normaliser/tag_element.h"
#include "normaliser/text_element.h"

namespace {

using namespace normaliser;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "layout property failed: %s\n", what);
  std::abort();
}

// The next character of strict UTF-8 at pos, or -1 for a byte that starts
// no valid sequence; len is set to the bytes taken.
long decode(std::string_view s, size_t pos, size_t& len) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  const unsigned b = at(0);
  len = 1;
  if (b < 0x80) return b;
  size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (n == 0 || s.size() - pos < n) return -1;
  const unsigned lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
  const unsigned hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
  long cp = b & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if (at(i) < (i == 1 ? lo : 0x80) || at(i) > (i == 1 ? hi : 0xBF)) return -1;
    cp = (cp << 6) | (at(i) & 0x3F);
  }
  len = n;
  return cp;
}

bool whiteSpaceOnly(std::string_view s) {
  for (size_t pos = 0, len = 0; pos < s.size(); pos += len) {
    const long c = decode(s, pos, len);
    const bool ws = (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
                    (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
                    c == 0x205F || c == 0x3000;
    if (!ws) return false;
  }
  return true;
}

// "\r\n" and then every other "\r" as "\n", trimmed of line feeds at both ends.
std::string textBody(std::string_view text) {
  std::string t;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    t += text[i] == '\r' ? '\n' : text[i];
  }
  const size_t begin = t.find_first_not_of('\n');
  return begin == std::string::npos ? std::string() : t.substr(begin, t.find_last_not_of('\n') + 1 - begin);
}

class referenceWriter {
 public:
  std::string layout;

  void line(int64_t level, std::string_view text) {
    if (!layout.empty()) layout += '\n';
    layout.append(2 * static_cast<size_t>(level), ' ');
    layout += text;
  }

  void text(const textElement& t, int64_t level) {
    check(!whiteSpaceOnly(t.text), "a text element that is white space only");
    const std::string body = textBody(t.text);
    check(!body.empty(), "a text element without a line");
    for (size_t from = 0;;) {
      const size_t lf = body.find('\n', from);
      const std::string_view piece = std::string_view(body).substr(from, lf - from);
      check(piece.find('\r') == std::string_view::npos, "a text piece with a carriage return");
      line(level, piece);
      if (lf == std::string::npos) return;
      from = lf + 1;
    }
  }

  void tag(const tagElement& e) {
    check(!e.startTagRaw.empty() && e.startTagRaw[0] == '<', "a start tag that is empty or lacks <");
    if (e.tagName.empty()) check(e.children.empty() && e.endTagRaw.empty(), "a comment with content");
    if (!e.endTagRaw.empty()) {
      check(e.endTagRaw.starts_with("</" + std::string(e.tagName)) && e.endTagRaw.back() == '>',
            "an end tag of another name");
    }
  }

  void document(const htmlDocument& doc) {
    struct frame {
      const tagElement* e;
      elementList::iterator next;
      int64_t level;
    };
    std::vector<frame> open;
    const auto visit = [&](const element& el, int64_t level) {
      if (const auto* t = dynamic_cast<const textElement*>(&el)) return text(*t, level);
      const auto* e = dynamic_cast<const tagElement*>(&el);
      check(e != nullptr, "an element of unknown kind");
      tag(*e);
      line(level, e->startTagRaw);
      open.push_back({e, e->children.begin(), level});
    };
    for (const element& top : doc.elements) {
      visit(top, 0);
      while (!open.empty()) {
        frame& f = open.back();
        if (f.next != f.e->children.end()) {
          const element& child = *f.next++;
          visit(child, f.e->endTagRaw.empty() ? f.level : f.level + 1);
          continue;
        }
        if (!f.e->endTagRaw.empty()) line(f.level, f.e->endTagRaw);
        open.pop_back();
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  referenceWriter ref;
  ref.document(parse(page));
  const std::string layout = Format(page);
  check(layout == ref.layout, "Format differs from the tree's layout");
  check(!layout.starts_with('\n'), "the layout begins with a line feed");
  if (page.find('<') == std::string::npos) {
    check(layout == (whiteSpaceOnly(page) ? std::string() : textBody(page)),
          "a page without tags is not its own text");
    check(layout.find('\r') == std::string::npos, "a carriage return from text");
  }
  return 0;
}
