// SPDX-License-Identifier: MIT
// Fuzz target: line breaks add one "\n" behind every "{", "}" and ";" and
// change nothing else, on any page's layout and any text; the snapshot
// written in chunks is the layout broken whole, wherever the chunks end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "line_breaks.h"
#include "normaliser/formatter.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "line-break property failed: %s\n", what);
  std::abort();
}

std::string plainBreaksAfterBytes(std::string_view text, std::string_view chars) {
  std::string out;
  for (const char c : text) {
    out += c;
    if (chars.find(c) != std::string_view::npos) out += '\n';
  }
  return out;
}

// Every non-overlapping occurrence of marker, left to right, followed by "\n".
std::string plainBreaksAfterMarker(std::string_view text, std::string_view marker) {
  std::string out;
  size_t from = 0;
  for (size_t at; (at = text.find(marker, from)) != std::string_view::npos; from = at + marker.size()) {
    out.append(text.substr(from, at + marker.size() - from)).append("\n");
  }
  return out.append(text.substr(from));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  check(pagewatch::breakAfterBracesAndSemicolons(input) == plainBreaksAfterBytes(input, "{};"), "breaks in a plain text");

  const std::string layout = plainBreaksAfterBytes(normaliser::layoutOf(input), "{};");
  check(!layout.starts_with('\n'), "the snapshot layout begins with a line feed");
  normaliser::StringSink snapshot;
  // The first byte, when there is one, chooses the layout writer's buffer.
  pagewatch::writeSnapshot(input, snapshot, size == 0 ? 1 : 1 + data[0] % 80);
  check(snapshot.text == layout, "the snapshot written in chunks differs from the layout broken whole");

  // The first byte chooses how many of the next bytes are the searched text.
  if (size >= 2) {
    const size_t length = 1 + data[0] % 4;
    const std::string_view rest = std::string_view(input).substr(1);
    const std::string_view marker = rest.substr(0, length);
    const std::string_view text = rest.substr(marker.size());
    check(pagewatch::breakAfterEach(text, marker) == plainBreaksAfterMarker(text, marker), "breaks after a searched text");
  }
  return 0;
}
