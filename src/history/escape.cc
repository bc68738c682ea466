// SPDX-License-Identifier: MIT
#include "history/escape.h"

#include <array>
#include <cstdint>

#include "records/control_pictures.h"

namespace pagewatch::history {
namespace {

// Bytes copied as they are: printable ASCII but the five markup characters,
// tab and line feed.
constexpr std::array<bool, 256> PlainBytes = [] {
  std::array<bool, 256> plain{};
  for (size_t c = 0x20; c < 0x7f; ++c) plain[c] = true;
  plain['&'] = plain['<'] = plain['>'] = plain['"'] = plain['\''] = false;
  plain['\t'] = plain['\n'] = true;
  return plain;
}();

constexpr std::string_view Replacement = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at the start of s (2 to 4), or 0
// with invalid set to the length of its maximal invalid subpart.
size_t sequenceLength(std::string_view s, size_t& invalid) {
  const auto byte = [&](size_t i) { return i < s.size() ? static_cast<uint8_t>(s[i]) : 0; };
  const uint8_t lead = byte(0);
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  invalid = 1;
  if (length == 0) return 0;
  for (size_t i = 1; i < length; ++i) {
    const uint8_t b = byte(i);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return 0;
    invalid = i + 1;
  }
  return length;
}

// One byte or sequence that is not plain, at the start of rest; returns
// how many bytes it took.
size_t appendSpecial(std::string& out, std::string_view rest, Controls controls) {
  const auto c = static_cast<uint8_t>(rest[0]);
  switch (c) {
    case '&':
      out += "&amp;";
      return 1;
    case '<':
      out += "&lt;";
      return 1;
    case '>':
      out += "&gt;";
      return 1;
    case '"':
      out += "&quot;";
      return 1;
    case '\'':
      out += "&#39;";
      return 1;
    default:
      break;
  }
  if (c < 0x80) {  // a control, as nothing else below 0x80 is special
    if (controls == Controls::Picture) records::appendControlPicture(out, c);
    return 1;
  }
  size_t invalid = 0;
  const size_t length = sequenceLength(rest, invalid);
  if (length == 0) {
    out += Replacement;
    return invalid;
  }
  const bool nonCharacter = length == 3 && rest.substr(0, 2) == "\xEF\xBF" && static_cast<uint8_t>(rest[2]) >= 0xBE;
  if (!(nonCharacter && controls == Controls::Drop)) out.append(rest.data(), length);
  return length;
}

}  // namespace

void appendEscaped(std::string& out, std::string_view bytes, Controls controls) {
  size_t i = 0;
  while (i < bytes.size()) {
    size_t run = i;
    while (run < bytes.size() && PlainBytes[static_cast<uint8_t>(bytes[run])]) ++run;
    out.append(bytes.data() + i, run - i);
    if (run == bytes.size()) return;
    i = run + appendSpecial(out, bytes.substr(run), controls);
  }
}

std::string escaped(std::string_view bytes, Controls controls) {
  std::string out;
  out.reserve(bytes.size());
  appendEscaped(out, bytes, controls);
  return out;
}

}  // namespace pagewatch::history
