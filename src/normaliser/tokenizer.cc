#include "normaliser/tokenizer.h"

#include <array>
#include <cstring>

namespace normaliser {
namespace {

constexpr size_t npos = std::string_view::npos;

bool isSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isAlpha(unsigned char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }

bool isUpper(unsigned char c) { return static_cast<unsigned char>(c - 'A') < 26; }

// Ends a tag name that may close a raw-text run.
bool isEndTagDelimiter(unsigned char c) { return isSpace(c) || c == '/' || c == '>'; }

// Compares against a name of small ASCII letters, ignoring the case of s.
bool equalsLetters(std::string_view s, std::string_view lowerName) {
  if (s.size() != lowerName.size()) return false;
  for (size_t k = 0; k < s.size(); ++k) {
    if ((static_cast<unsigned char>(s[k]) | 0x20) != static_cast<unsigned char>(lowerName[k])) return false;
  }
  return true;
}

size_t find(std::string_view s, char c, size_t from) {
  if (from >= s.size()) return npos;
  const void* p = std::memchr(s.data() + from, c, s.size() - from);
  return p == nullptr ? npos : static_cast<size_t>(static_cast<const char*>(p) - s.data());
}

size_t skipSpace(std::string_view s, size_t i) {
  while (i < s.size() && isSpace(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// Past the first ">" at or after i, or the end of s.
size_t pastGreaterThan(std::string_view s, size_t i) {
  const size_t gt = find(s, '>', i);
  return gt == npos ? s.size() : gt + 1;
}

bool opensMarkup(std::string_view s, size_t i) {
  if (s[i] != '<' || i + 1 >= s.size()) return false;
  const auto c = static_cast<unsigned char>(s[i + 1]);
  return isAlpha(c) || c == '/' || c == '!' || c == '?';
}

// A text run starting at i, whose first byte is already known to be text.
size_t textEnd(std::string_view s, size_t i) {
  for (size_t lt = find(s, '<', i + 1); lt != npos;) {
    if (opensMarkup(s, lt)) return lt;
    // A run of "<" is stepped through without a search per byte.
    lt = lt + 1 < s.size() && s[lt + 1] == '<' ? lt + 1 : find(s, '<', lt + 1);
  }
  return s.size();
}

struct tagBounds {
  size_t nameEnd;
  size_t end;  // past the closing ">"; npos when the input ends first
};

// Reads a tag whose name starts at i: the name, then attributes until ">".
tagBounds scanTag(std::string_view s, size_t i) {
  const size_t n = s.size();
  auto stopsName = [](unsigned char c) { return isSpace(c) || c == '/' || c == '>'; };
  while (i < n && !stopsName(static_cast<unsigned char>(s[i]))) ++i;
  const size_t nameEnd = i;
  if (i < n && isSpace(static_cast<unsigned char>(s[i]))) ++i;
  for (;;) {
    i = skipSpace(s, i);
    if (i >= n) return {nameEnd, npos};
    if (s[i] == '>') return {nameEnd, i + 1};
    // Attribute name, possibly empty; white space or "/" after it is passed over.
    while (i < n && !stopsName(static_cast<unsigned char>(s[i])) && s[i] != '=') ++i;
    if (i < n && s[i] != '=' && s[i] != '>') ++i;
    i = skipSpace(s, i);
    if (i >= n || s[i] != '=') continue;
    i = skipSpace(s, i + 1);
    if (i >= n) return {nameEnd, npos};
    const char c = s[i];
    if (c == '"' || c == '\'') {
      const size_t close = find(s, c, i + 1);
      if (close == npos) return {nameEnd, npos};
      i = close + 1;
    } else if (c == '>') {
      return {nameEnd, i + 1};
    } else {
      while (i < n && !isSpace(static_cast<unsigned char>(s[i])) && s[i] != '>') ++i;
      if (i < n && s[i] != '>') ++i;
    }
  }
}

// A comment whose "<!--" ends just before i.
size_t commentEnd(std::string_view s, size_t i) {
  int dashes = 2;
  while (i < s.size()) {
    const char c = s[i++];
    if (c == '-') {
      ++dashes;
      continue;
    }
    if (dashes >= 2 && c == '>') return i;
    if (dashes >= 2 && c == '!') {
      if (i < s.size() && s[i] == '>') return i + 1;
      ++i;  // the byte after "!" is not examined
    }
    dashes = 0;
  }
  return s.size();
}

// Where a raw-text run starting at i ends: before the first "</name" followed
// by an end-tag delimiter, or at the end of s.
size_t namedRawTextEnd(std::string_view s, size_t i, std::string_view name) {
  for (size_t lt = find(s, '<', i); lt != npos; lt = find(s, '<', lt + 1)) {
    const size_t after = lt + 2 + name.size();
    if (after < s.size() && s[lt + 1] == '/' && equalsLetters(s.substr(lt + 2, name.size()), name) &&
        isEndTagDelimiter(static_cast<unsigned char>(s[after]))) {
      return lt;
    }
  }
  return s.size();
}

// Tracks whether the letters of a tag name read so far spell "script".
class scriptNameMatch {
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
// to the appropriate end tag "</script"; returns the position of its "<".
// A "continue" without advancing i reconsumes the byte in the new state.
size_t scriptEnd(std::string_view s, size_t i) {
  enum class state : uint8_t {
    data, lessThan, endTagOpen, endTagName, escapeStart, escapeStartDash,
    escaped, escapedDash, escapedDashDash, escapedLessThan, escapedEndTagOpen, escapedEndTagName,
    doubleEscapeStart, doubleEscaped, doubleEscapedDash, doubleEscapedDashDash,
    doubleEscapedLessThan, doubleEscapeEnd,
  };
  state st = state::data;
  size_t lessThan = 0;
  scriptNameMatch name;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (st) {
      case state::data:
        lessThan = find(s, '<', i);
        if (lessThan == npos) return s.size();
        i = lessThan + 1;
        st = state::lessThan;
        break;
      case state::lessThan:
        if (c == '/' || c == '!') ++i;
        st = c == '/' ? state::endTagOpen : c == '!' ? state::escapeStart : state::data;
        break;
      case state::endTagOpen:
        name.reset();
        st = isAlpha(c) ? state::endTagName : state::data;
        break;
      case state::escapedEndTagOpen:
        name.reset();
        st = isAlpha(c) ? state::escapedEndTagName : state::escaped;
        break;
      case state::endTagName:
      case state::escapedEndTagName:
        if (isAlpha(c)) {
          name.add(c);
          ++i;
        } else if (isEndTagDelimiter(c) && name.isScript()) {
          return lessThan;
        } else {
          st = st == state::endTagName ? state::data : state::escaped;
        }
        break;
      case state::escapeStart:
      case state::escapeStartDash:
        if (c == '-') {
          ++i;
          st = st == state::escapeStart ? state::escapeStartDash : state::escapedDashDash;
        } else {
          st = state::data;
        }
        break;
      case state::escaped:
      case state::escapedDash:
      case state::escapedDashDash:
        ++i;
        if (c == '<') {
          lessThan = i - 1;
          st = state::escapedLessThan;
        } else if (c == '-') {
          st = st == state::escaped ? state::escapedDash : state::escapedDashDash;
        } else {
          st = c == '>' && st == state::escapedDashDash ? state::data : state::escaped;
        }
        break;
      case state::escapedLessThan:
        name.reset();
        if (c == '/') {
          ++i;
          st = state::escapedEndTagOpen;
        } else {
          st = isAlpha(c) ? state::doubleEscapeStart : state::escaped;
        }
        break;
      case state::doubleEscapeStart:
      case state::doubleEscapeEnd: {
        // "<script" enters the double-escaped mode, "</script" leaves it.
        const state notScript = st == state::doubleEscapeStart ? state::escaped : state::doubleEscaped;
        const state script = st == state::doubleEscapeStart ? state::doubleEscaped : state::escaped;
        if (isAlpha(c)) {
          name.add(c);
          ++i;
        } else if (isEndTagDelimiter(c)) {
          ++i;
          st = name.isScript() ? script : notScript;
        } else {
          st = notScript;
        }
        break;
      }
      case state::doubleEscaped:
      case state::doubleEscapedDash:
      case state::doubleEscapedDashDash:
        ++i;
        if (c == '<') {
          st = state::doubleEscapedLessThan;
        } else if (c == '-') {
          st = st == state::doubleEscaped ? state::doubleEscapedDash : state::doubleEscapedDashDash;
        } else {
          st = c == '>' && st == state::doubleEscapedDashDash ? state::data : state::doubleEscaped;
        }
        break;
      case state::doubleEscapedLessThan:
        if (c == '/') {
          ++i;
          name.reset();
          st = state::doubleEscapeEnd;
        } else {
          st = state::doubleEscaped;
        }
        break;
    }
  }
  return s.size();
}

struct rawTextElement {
  std::string_view name;
  bool isScript;
  bool isPlaintext;
};

constexpr std::array<rawTextElement, 10> rawTextElements{{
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

tokenKind tokenizer::next() {
  raw_ = {};
  name_ = {};
  if (pending_ != rawTextKind::none) {
    const size_t end = rawTextEnd();
    pending_ = rawTextKind::none;
    if (end > pos_) return emit(tokenKind::text, end);
  }
  if (pos_ >= page_.size()) return tokenKind::endOfStream;
  if (opensMarkup(page_, pos_)) return markup();
  return emit(tokenKind::text, textEnd(page_, pos_));
}

tokenKind tokenizer::emit(tokenKind kind, size_t end) {
  raw_ = page_.substr(pos_, end - pos_);
  pos_ = end;
  return kind;
}

size_t tokenizer::rawTextEnd() const {
  switch (pending_) {
    case rawTextKind::plaintext:
      return page_.size();
    case rawTextKind::script:
      return scriptEnd(page_, pos_);
    default:
      return namedRawTextEnd(page_, pos_, pendingName_);
  }
}

tokenKind tokenizer::markup() {
  const std::string_view s = page_;
  const size_t i = pos_ + 2;  // past "<" and the byte that opened the markup
  switch (s[pos_ + 1]) {
    case '/':
      if (i == s.size()) return emit(tokenKind::text, i);
      if (isAlpha(static_cast<unsigned char>(s[i]))) return tag(tokenKind::endTag, i);
      return emit(tokenKind::comment, pastGreaterThan(s, i));  // "</>" included
    case '!':
      if (s.size() - i < 2) return emit(tokenKind::comment, s.size());
      if (s[i] == '-' && s[i + 1] == '-') return emit(tokenKind::comment, commentEnd(s, i + 2));
      if (equalsLetters(s.substr(i, 7), "doctype")) return emit(tokenKind::doctype, pastGreaterThan(s, i + 7));
      return emit(tokenKind::comment, pastGreaterThan(s, i));
    case '?':
      return emit(tokenKind::comment, pastGreaterThan(s, i));
    default:
      return tag(tokenKind::startTag, pos_ + 1);
  }
}

tokenKind tokenizer::tag(tokenKind kind, size_t nameStart) {
  const tagBounds b = scanTag(page_, nameStart);
  if (b.end == npos) {
    pos_ = page_.size();
    return tokenKind::endOfStream;
  }
  if (kind == tokenKind::startTag && page_[b.end - 2] == '/') kind = tokenKind::selfClosingTag;
  for (size_t k = nameStart; k < b.nameEnd; ++k) {
    if (isUpper(static_cast<unsigned char>(bytes_[k]))) bytes_[k] = static_cast<char>(bytes_[k] | 0x20);
  }
  name_ = page_.substr(nameStart, b.nameEnd - nameStart);
  emit(kind, b.end);
  if (kind != tokenKind::endTag) noteRawTextElement();
  return kind;
}

void tokenizer::noteRawTextElement() {
  for (const rawTextElement& e : rawTextElements) {
    if (name_ == e.name) {
      pending_ = e.isPlaintext ? rawTextKind::plaintext : e.isScript ? rawTextKind::script : rawTextKind::named;
      pendingName_ = e.name;
      return;
    }
  }
}

}  // namespace normaliser
