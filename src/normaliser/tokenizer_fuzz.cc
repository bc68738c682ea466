// SPDX-License-Identifier: MIT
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
#include "support/fuzz_check.h"

namespace {

using normaliser::Tokenizer;
using normaliser::TokenKind;

using testing_support::check;

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isTag(TokenKind k) { return k == TokenKind::StartTag || k == TokenKind::SelfClosingTag || k == TokenKind::EndTag; }

// A tag token is the page's bytes with its name lowered: the name starts
// right after "<" or "</" and is tagName() long.
void checkTag(TokenKind kind, std::string_view raw, std::string_view name, std::string_view page, size_t at) {
  const size_t nameStart = kind == TokenKind::EndTag ? 2 : 1;
  check(raw.size() > nameStart + name.size(), "tag shorter than its name", at);
  check(raw.substr(0, nameStart) == (kind == TokenKind::EndTag ? "</" : "<"), "tag opening", at);
  check(!name.empty() && isLetter(page[at + nameStart]), "tag name must start with a letter", at);
  check(raw.back() == '>', "tag must end with >", at);
  if (kind == TokenKind::SelfClosingTag) check(raw[raw.size() - 2] == '/', "self-closing without /", at);
  if (kind == TokenKind::StartTag) check(raw[raw.size() - 2] != '/', "start tag ending in />", at);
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
  Tokenizer tokens(lowered);
  size_t at = 0;
  size_t count = 0;
  for (TokenKind kind = tokens.next(); kind != TokenKind::EndOfStream; kind = tokens.next()) {
    check(++count <= page.size(), "more tokens than bytes", at);
    const std::string_view raw = tokens.raw();
    check(!raw.empty(), "empty token", at);
    check(raw.size() <= page.size() - at, "token runs past the page", at);
    if (isTag(kind)) {
      checkTag(kind, raw, tokens.tagName(), page, at);
    } else {
      check(tokens.tagName().empty(), "name on a token that is no tag", at);
      check(raw == std::string_view(page).substr(at, raw.size()), "token bytes differ from the page", at);
      if (kind != TokenKind::Text) check(raw[0] == '<', "markup token without <", at);
      if (kind == TokenKind::Doctype) check(raw.size() >= 2 && raw[1] == '!', "doctype without <!", at);
    }
    at += raw.size();
  }
  // What no token covers is a tag cut off by the end of the page.
  if (at < page.size()) {
    check(page[at] == '<', "bytes left over that do not start a tag", at);
    check(page.size() - at >= 2 && (isLetter(page[at + 1]) || page[at + 1] == '/'), "bytes left over that are no tag",
          at);
  }
  check(tokens.next() == TokenKind::EndOfStream, "a token after the end of the stream", at);
  return 0;
}
