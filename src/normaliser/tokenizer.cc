// SPDX-License-Identifier: MIT
#include "normaliser/tokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "normaliser/byte_classes.h"
#include "normaliser/byte_search.h"

namespace normaliser {
namespace {

constexpr size_t NotFound = std::string_view::npos;

bool isAlpha(unsigned char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }

bool isUpper(unsigned char c) { return static_cast<unsigned char>(c - 'A') < 26; }

// Ends a tag name that may close a raw-text run.
bool isEndTagDelimiter(unsigned char c) { return hasClass(static_cast<char>(c), EndsNameClass); }

// Compares against a name of small ASCII letters, ignoring the case of name.
bool equalsLetters(std::string_view name, std::string_view lowerName) {
  if (name.size() != lowerName.size()) return false;
  for (size_t k = 0; k < name.size(); ++k) {
    if ((static_cast<unsigned char>(name[k]) | 0x20) != static_cast<unsigned char>(lowerName[k])) return false;
  }
  return true;
}

size_t find(std::string_view page, char c, size_t from) { return findByte(page, c, from); }

size_t skipSpace(std::string_view page, size_t i) {
  while (i < page.size() && hasClass(page[i], WhiteSpaceClass)) ++i;
  return i;
}

// The first position at or after i whose byte is of any of classes, or the
// end of page.
size_t findClass(std::string_view page, size_t i, uint8_t classes) {
  while (i < page.size() && !hasClass(page[i], classes)) ++i;
  return i;
}

// Past the first ">" at or after i, or the end of page.
size_t pastGreaterThan(std::string_view page, size_t i) {
  const size_t gt = find(page, '>', i);
  return gt == NotFound ? page.size() : gt + 1;
}

bool opensMarkup(std::string_view page, size_t i) {
  if (page[i] != '<' || i + 1 >= page.size()) return false;
  const auto c = static_cast<unsigned char>(page[i + 1]);
  return isAlpha(c) || c == '/' || c == '!' || c == '?';
}

// A text run starting at i, whose first byte is already known to be text.
size_t textEnd(std::string_view page, size_t i) {
  for (size_t lt = find(page, '<', i + 1); lt != NotFound;) {
    if (opensMarkup(page, lt)) return lt;
    // A run of "<" is stepped through without a search per byte.
    lt = lt + 1 < page.size() && page[lt + 1] == '<' ? lt + 1 : find(page, '<', lt + 1);
  }
  return page.size();
}

struct TagName {
  size_t end;
  bool hasCapital;  // so that a name without one is not read again
};

// The name of a tag that starts at i: up to white space, "/" or ">".
TagName scanName(std::string_view page, size_t i) {
  uint8_t seen = 0;
  for (; i < page.size(); ++i) {
    const uint8_t classes = ByteClasses[static_cast<unsigned char>(page[i])];
    if ((classes & EndsNameClass) != 0) break;
    seen |= classes;
  }
  return {i, (seen & CapitalClass) != 0};
}

// Reads the attributes of a tag whose name ends at i, up to ">"; returns the
// position past it, NotFound when the input ends first.
size_t attributesEnd(std::string_view page, size_t i) {
  const size_t n = page.size();
  if (i < n && hasClass(page[i], WhiteSpaceClass)) ++i;
  for (;;) {
    i = skipSpace(page, i);
    if (i >= n) return NotFound;
    if (page[i] == '>') return i + 1;
    // Attribute name, possibly empty; white space or "/" after it is passed over.
    i = findClass(page, i, EndsAttributeNameClass);
    if (i < n && page[i] != '=' && page[i] != '>') ++i;
    i = skipSpace(page, i);
    if (i >= n || page[i] != '=') continue;
    i = skipSpace(page, i + 1);
    if (i >= n) return NotFound;
    const char c = page[i];
    if (c == '"' || c == '\'') {
      const size_t close = find(page, c, i + 1);
      if (close == NotFound) return NotFound;
      i = close + 1;
    } else if (c == '>') {
      return i + 1;
    } else {
      i = findClass(page, i, EndsUnquotedValueClass);
      if (i < n && page[i] != '>') ++i;
    }
  }
}

// A comment whose "<!--" ends just before i.
size_t commentEnd(std::string_view page, size_t i) {
  int dashes = 2;
  while (i < page.size()) {
    const char c = page[i++];
    if (c == '-') {
      ++dashes;
      continue;
    }
    if (dashes >= 2 && c == '>') return i;
    if (dashes >= 2 && c == '!') {
      if (i < page.size() && page[i] == '>') return i + 1;
      ++i;  // the byte after "!" is not examined
    }
    dashes = 0;
  }
  return page.size();
}

// Where a raw-text run starting at i ends: before the first "</name" followed
// by an end-tag delimiter, or at the end of page.
size_t namedRawTextEnd(std::string_view page, size_t i, std::string_view name) {
  for (size_t lt = find(page, '<', i); lt != NotFound; lt = find(page, '<', lt + 1)) {
    const size_t after = lt + 2 + name.size();
    if (after < page.size() && page[lt + 1] == '/' && equalsLetters(page.substr(lt + 2, name.size()), name) &&
        isEndTagDelimiter(static_cast<unsigned char>(page[after]))) {
      return lt;
    }
  }
  return page.size();
}

// Tracks whether the letters of a tag name read so far spell "script".
class ScriptNameMatch {
 public:
  void reset() {
    length_ = 0;
    matches_ = true;
  }
  void add(unsigned char c) {
    matches_ = matches_ && length_ < 6 && (c | 0x20) == static_cast<unsigned char>("script"[length_]);
    ++length_;
  }
  bool isScript() const { return matches_ && length_ == 6; }

 private:
  size_t length_ = 0;
  bool matches_ = true;
};

// The script data states of the HTML standard, from the script data state up
// to the appropriate end tag "</script", one function per mode: script data,
// escaped (after "<!--") and double escaped (after "<script" inside that).
// Each mode reads on until the end tag or a change of mode. Inside a comment
// the states that only count dashes are one count, of the last dashes seen.
enum class ScriptMode : uint8_t { Data, Escaped, DoubleEscaped, Ended };

struct ScriptStep {
  ScriptMode mode;
  size_t i;        // where the mode goes on; when Ended, the "<" of the end tag or the page's end
  int dashes = 0;  // of the "-->" that closes an escaped mode, already read
};

bool byteAt(std::string_view page, size_t i, char c) { return i < page.size() && page[i] == c; }

bool delimiterAt(std::string_view page, size_t i) {
  return i < page.size() && isEndTagDelimiter(static_cast<unsigned char>(page[i]));
}

// The ASCII letters from i on: where they stop, and whether they spell "script".
struct TagNameRead {
  size_t end;
  bool isScript;
};

TagNameRead readTagName(std::string_view page, size_t i) {
  ScriptNameMatch name;
  for (; i < page.size() && isAlpha(static_cast<unsigned char>(page[i])); ++i) {
    name.add(static_cast<unsigned char>(page[i]));
  }
  return {i, name.isScript()};
}

// Whether "</" at lessThan starts "</script" and a delimiter; else where its name stops.
TagNameRead endTagAt(std::string_view page, size_t lessThan) {
  const TagNameRead name = readTagName(page, lessThan + 2);
  return {name.end, name.isScript && delimiterAt(page, name.end)};
}

// Comment text from i up to its next "<" or the "-->" that closes it,
// dashes being those already read before i.
struct CommentText {
  size_t end;   // past the "<" or the ">"; the page's end if neither comes
  bool closed;  // ended by "-->"
};

CommentText commentText(std::string_view page, size_t i, int dashes) {
  while (i < page.size()) {
    const char c = page[i++];
    if (c == '<') return {i, false};
    if (c == '>' && dashes == 2) return {i, true};
    dashes = c == '-' ? std::min(dashes + 1, 2) : 0;
  }
  return {i, false};
}

ScriptStep scriptData(std::string_view page, size_t i) {
  for (;;) {
    const size_t lessThan = find(page, '<', i);
    if (lessThan == NotFound) return {ScriptMode::Ended, page.size()};
    i = lessThan + 1;
    if (byteAt(page, i, '/')) {
      const TagNameRead end = endTagAt(page, lessThan);
      if (end.isScript) return {ScriptMode::Ended, lessThan};
      i = end.end;
    } else if (byteAt(page, i, '!') && byteAt(page, i + 1, '-') && byteAt(page, i + 2, '-')) {
      return {ScriptMode::Escaped, i + 3, 2};
    }
  }
}

// After a "<" inside a comment: "</script" ends the script, "<script" and a
// delimiter enter the double escaped mode; anything else is read again as
// comment text, a delimiter after a name excepted.
ScriptStep scriptEscaped(std::string_view page, size_t i, int dashes) {
  for (;; dashes = 0) {
    const CommentText text = commentText(page, i, dashes);
    if (text.closed) return {ScriptMode::Data, text.end};
    i = text.end;
    if (i >= page.size()) return {ScriptMode::Ended, page.size()};
    if (page[i] == '/') {
      const TagNameRead end = endTagAt(page, i - 1);
      if (end.isScript) return {ScriptMode::Ended, i - 1};
      i = end.end;
      continue;
    }
    const TagNameRead name = readTagName(page, i);
    const bool delimited = name.end > i && delimiterAt(page, name.end);
    if (delimited && name.isScript) return {ScriptMode::DoubleEscaped, name.end + 1};
    i = delimited ? name.end + 1 : name.end;
  }
}

// Inside "<script" inside a comment: "</script" and a delimiter go back to
// the escaped mode, "-->" to script data.
ScriptStep scriptDoubleEscaped(std::string_view page, size_t i) {
  for (;;) {
    const CommentText text = commentText(page, i, 0);
    if (text.closed) return {ScriptMode::Data, text.end};
    i = text.end;
    if (i >= page.size()) return {ScriptMode::Ended, page.size()};
    if (page[i] != '/') continue;
    const TagNameRead name = readTagName(page, i + 1);
    const bool delimited = delimiterAt(page, name.end);
    if (delimited && name.isScript) return {ScriptMode::Escaped, name.end + 1};
    i = delimited ? name.end + 1 : name.end;
  }
}

// Where the appropriate end tag of a script whose text starts at i begins:
// the position of its "<", or the page's end.
size_t scriptEnd(std::string_view page, size_t i) {
  ScriptStep step{ScriptMode::Data, i};
  for (;;) {
    switch (step.mode) {
      case ScriptMode::Data:
        step = scriptData(page, step.i);
        break;
      case ScriptMode::Escaped:
        step = scriptEscaped(page, step.i, step.dashes);
        break;
      case ScriptMode::DoubleEscaped:
        step = scriptDoubleEscaped(page, step.i);
        break;
      case ScriptMode::Ended:
        return step.i;
    }
  }
}

struct RawTextElement {
  std::string_view name;
  bool isScript;
  bool isPlaintext;
};

constexpr std::array<RawTextElement, 10> RawTextElements{{
    {"iframe", false, false},
    {"noembed", false, false},
    {"noframes", false, false},
    {"noscript", false, false},
    {"style", false, false},
    {"textarea", false, false},
    {"title", false, false},
    {"xmp", false, false},
    {"script", true, false},
    {"plaintext", false, true},
}};

}  // namespace

TokenKind Tokenizer::next() {
  raw_ = {};
  name_ = {};
  blank_ = false;
  if (pending_ != RawTextKind::None) {
    const size_t end = rawTextEnd();
    pending_ = RawTextKind::None;
    if (end > pos_) return emit(TokenKind::Text, end);
  }
  if (pos_ >= page_.size()) return TokenKind::EndOfStream;
  if (opensMarkup(page_, pos_)) return markup();
  // Most texts of a page are the white space between two tags: read up to
  // the tag without a search.
  const size_t blanks = skipSpace(page_, pos_);
  blank_ = blanks > pos_ && blanks < page_.size() && opensMarkup(page_, blanks);
  return emit(TokenKind::Text, blank_ ? blanks : textEnd(page_, pos_));
}

TokenKind Tokenizer::emit(TokenKind kind, size_t end) {
  // Views made directly: substr would test a start that always holds, and
  // its throw keeps the compiler from simplifying the callers.
  raw_ = std::string_view(page_.data() + pos_, end - pos_);
  pos_ = end;
  return kind;
}

size_t Tokenizer::rawTextEnd() const {
  switch (pending_) {
    case RawTextKind::Plaintext:
      return page_.size();
    case RawTextKind::Script:
      return scriptEnd(page_, pos_);
    default:
      return namedRawTextEnd(page_, pos_, pendingName_);
  }
}

TokenKind Tokenizer::markup() {
  const std::string_view page = page_;
  const size_t i = pos_ + 2;  // past "<" and the byte that opened the markup
  switch (page[pos_ + 1]) {
    case '/':
      if (i == page.size()) return emit(TokenKind::Text, i);
      if (isAlpha(static_cast<unsigned char>(page[i]))) return tag(TokenKind::EndTag, i);
      return emit(TokenKind::Comment, pastGreaterThan(page, i));  // "</>" included
    case '!':
      if (page.size() - i < 2) return emit(TokenKind::Comment, page.size());
      if (page[i] == '-' && page[i + 1] == '-') return emit(TokenKind::Comment, commentEnd(page, i + 2));
      if (equalsLetters(page.substr(i, 7), "doctype")) return emit(TokenKind::Doctype, pastGreaterThan(page, i + 7));
      return emit(TokenKind::Comment, pastGreaterThan(page, i));
    case '?':
      return emit(TokenKind::Comment, pastGreaterThan(page, i));
    default:
      return tag(TokenKind::StartTag, pos_ + 1);
  }
}

TokenKind Tokenizer::tag(TokenKind kind, size_t nameStart) {
  const TagName name = scanName(page_, nameStart);
  const size_t end = attributesEnd(page_, name.end);
  if (end == NotFound) {
    pos_ = page_.size();
    return TokenKind::EndOfStream;
  }
  if (kind == TokenKind::StartTag && page_[end - 2] == '/') kind = TokenKind::SelfClosingTag;
  if (name.hasCapital) {
    for (size_t k = nameStart; k < name.end; ++k) {
      if (isUpper(static_cast<unsigned char>(bytes_[k]))) bytes_[k] = static_cast<char>(bytes_[k] | 0x20);
    }
  }
  name_ = std::string_view(page_.data() + nameStart, name.end - nameStart);
  emit(kind, end);
  if (kind != TokenKind::EndTag) noteRawTextElement();
  return kind;
}

void Tokenizer::noteRawTextElement() {
  // Most tags start with a letter that no raw-text element starts with.
  constexpr uint32_t firstLetters = [] {
    uint32_t letters = 0;
    for (const RawTextElement& element : RawTextElements) letters |= uint32_t{1} << (element.name[0] - 'a');
    return letters;
  }();
  if (((firstLetters >> (static_cast<unsigned char>(name_[0]) - 'a')) & 1) == 0) return;
  for (const RawTextElement& element : RawTextElements) {
    if (name_ == element.name) {
      pending_ = element.isPlaintext ? RawTextKind::Plaintext
                 : element.isScript  ? RawTextKind::Script
                                     : RawTextKind::Named;
      pendingName_ = element.name;
      return;
    }
  }
}

}  // namespace normaliser
