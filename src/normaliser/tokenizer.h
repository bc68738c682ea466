// SPDX-License-Identifier: MIT
// HTML tokenizer for the page normaliser.
//
// One forward pass over a page held in memory. The token boundaries are our
// own, fixed so that snapshots stay stable line for line:
//
//  - Text runs to the next "<" followed by an ASCII letter, "/", "!" or "?";
//    any other "<" is text. A "</" that ends the input is a text token of its
//    own.
//  - "<" + letter starts a start tag, "</" + letter an end tag. A tag is read
//    as name, then attributes: a name up to white space, "/", "=" or ">", then
//    optionally "=" and a value, quoted ('...' or "...", where ">" does not end
//    the tag) or unquoted (up to white space or ">"). A start tag whose ">"
//    follows a "/" is self-closing, even when the "/" ends an unquoted value
//    ("<a href=/>"). A tag cut off by the end of the input yields no token and
//    ends the stream.
//  - After a start or self-closing tag named iframe, noembed, noframes,
//    noscript, style, textarea, title or xmp, everything up to the next
//    "</name" followed by white space, "/" or ">" is one text token (none when
//    empty). For script the end is found by the script data states of the HTML
//    standard, with their escaped ("<!--") and double-escaped ("<script")
//    modes. After plaintext the rest of the input is one text token.
//  - "<!--" opens a comment, closed by ">" or "!>" after at least two dashes;
//    a "!" after two dashes that is not followed by ">" swallows the next byte
//    and resets the dash count. "<!DOCTYPE" (any case) opens a doctype up to
//    the next ">". "<!" otherwise, "<?" and "</" + a byte other than a letter
//    or ">" are comments up to the next ">". "</>" is a comment. Comments and
//    doctypes cut off by the end of the input take the rest of it.
//
// Every token carries its exact page bytes; tokens are contiguous. The only
// change to the bytes is that ASCII capitals in a tag's name are lowered
// inside its raw bytes, in the page itself. White space is TAB, LF, FF, CR
// and space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace normaliser {

enum class TokenKind : uint8_t {
  Text,
  StartTag,
  SelfClosingTag,
  EndTag,
  Comment,
  Doctype,
  EndOfStream,
};

class Tokenizer {
 public:
  // Every token is a view into page, which must outlive the tokens; tag
  // names are lowered in place as their tags are read.
  explicit Tokenizer(std::span<char> page) : page_(page.data(), page.size()), bytes_(page.data()) {}
  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;

  // Advances to the next token and returns its kind; EndOfStream from then on
  // once the page is used up.
  TokenKind next();

  // The current token's bytes, a view into the page.
  std::string_view raw() const { return raw_; }

  // The current tag's name, lowered; empty for every other kind. A view into
  // the page.
  std::string_view tagName() const { return name_; }

  // Whether the current token is a text of white space (TAB, LF, FF, CR and
  // space) that a tag follows, so that it need not be read again to be
  // dropped. False does not tell that a text holds anything else.
  bool isBlankText() const { return blank_; }

 private:
  enum class RawTextKind : uint8_t { None, Named, Script, Plaintext };

  TokenKind emit(TokenKind kind, size_t end);
  // Where the run of the pending raw-text element ends.
  size_t rawTextEnd() const;
  TokenKind markup();
  TokenKind tag(TokenKind kind, size_t nameStart);
  void noteRawTextElement();

  std::string_view page_;
  char* bytes_;  // the page's bytes, where names are lowered
  size_t pos_ = 0;
  // Set by a start or self-closing tag of a raw-text element; read by the
  // next call of next().
  RawTextKind pending_ = RawTextKind::None;
  std::string_view pendingName_;
  std::string_view raw_;
  std::string_view name_;
  bool blank_ = false;
};

}  // namespace normaliser
