// SPDX-License-Identifier: MIT
#include "history/escape.h"

#include <array>
#include <cstdint>

#include "records/control_pictures.h"
#include "records/utf8.h"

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
  const auto [length, valid] = records::utf8SequenceAt(rest);
  if (!valid) {
    out += records::ReplacementCharacter;
    return length;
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
