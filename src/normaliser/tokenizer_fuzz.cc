// Fuzz target: the token stream covers the page exactly.
//
// The raw bytes of the tokens, one after the other, are the page with the
// tag names lowered, up to a tag that the end of the page cuts off; every
// token has the shape of its kind.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "normaliser/tokenizer.h"

namespace {

using normaliser::tokenizer;
using normaliser::tokenKind;

[[noreturn]] void fail(const char* what, size_t at) {
  std::fprintf(stderr, "tokenizer property failed at byte %zu: %s\n", at, what);
  std::abort();
}

void check(bool ok, const char* what, size_t at) {
  if (!ok) fail(what, at);
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isTag(tokenKind k) {
  return k == tokenKind::startTag || k == tokenKind::selfClosingTag || k == tokenKind::endTag;
}

// A tag token is the page's bytes with its name lowered: the name starts
// right after "<" or "</" and is tagName() long.
void checkTag(tokenKind kind, std::string_view raw, std::string_view name, std::string_view page,
              size_t at) {
  const size_t nameStart = kind == tokenKind::endTag ? 2 : 1;
  check(raw.size() > nameStart + name.size(), "tag shorter than its name", at);
  check(raw.substr(0, nameStart) == (kind == tokenKind::endTag ? "</" : "<"), "tag opening", at);
  check(!name.empty() && isLetter(page[at + nameStart]), "tag name must start with a letter", at);
  check(raw.back() == '>', "tag must end with >", at);
  if (kind == tokenKind::selfClosingTag) check(raw[raw.size() - 2] == '/', "self-closing without /", at);
  if (kind == tokenKind::startTag) check(raw[raw.size() - 2] != '/', "start tag ending in />", at);
  for (size_t i = 0; i < raw.size(); ++i) {
    const char want = i >= nameStart && i < nameStart + name.size() ? lower(page[at + i]) : page[at + i];
    check(raw[i] == want, "tag bytes differ from the page", at + i);
  }
  check(raw.substr(nameStart, name.size()) == name, "tag name differs from its raw bytes", at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  std::string lowered = page;  // the tokenizer lowers tag names in place
  tokenizer tz(lowered);
  size_t at = 0;
  size_t tokens = 0;
  for (tokenKind kind = tz.next(); kind != tokenKind::endOfStream; kind = tz.next()) {
    check(++tokens <= page.size(), "more tokens than bytes", at);
    const std::string_view raw = tz.raw();
    check(!raw.empty(), "empty token", at);
    check(raw.size() <= page.size() - at, "token runs past the page", at);
    if (isTag(kind)) {
      checkTag(kind, raw, tz.tagName(), page, at);
    } else {
      check(tz.tagName().empty(), "name on a token that is no tag", at);
      check(raw == std::string_view(page).substr(at, raw.size()), "token bytes differ from the page", at);
      if (kind != tokenKind::text) check(raw[0] == '<', "markup token without <", at);
      if (kind == tokenKind::doctype) check(raw.size() >= 2 && raw[1] == '!', "doctype without <!", at);
    }
    at += raw.size();
  }
  // What no token covers is a tag cut off by the end of the page.
  if (at < page.size()) {
    check(page[at] == '<', "bytes left over that do not start a tag", at);
    check(page.size() - at >= 2 && (isLetter(page[at + 1]) || page[at + 1] == '/'),
          "bytes left over that are no tag", at);
  }
  check(tz.next() == tokenKind::endOfStream, "a token after the end of the stream", at);
  return 0;
}
