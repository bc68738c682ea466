// SPDX-License-Identifier: MIT
// Fuzz target: line breaks add one "\n" behind every "{", "}" and ";" and
// change nothing else, on any text; the snapshot written in chunks is the
// page's layout broken by the plain rule, wherever the chunks end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "normaliser/formatter.h"
#include "support/fuzz_check.h"
#include "support/line_break_texts.h"
#include "watch/line_breaks.h"
#include "watch/snapshot.h"

namespace {

using testing_support::check;

std::string plainBreaksAfterBytes(std::string_view text, std::string_view chars) {
  std::string out;
  for (const char c : text) {
    out += c;
    if (chars.find(c) != std::string_view::npos) out += '\n';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  check(testing_support::breakAfterBracesAndSemicolons(input) == plainBreaksAfterBytes(input, "{};"),
        "breaks in a plain text");

  const std::string layout = plainBreaksAfterBytes(normaliser::layoutOf(input), "{};");
  check(!layout.starts_with('\n'), "the snapshot layout begins with a line feed");
  normaliser::StringSink snapshot;
  // The first byte, when there is one, chooses the layout writer's buffer.
  pagewatch::writeSnapshot(input, snapshot, size == 0 ? 1 : 1 + data[0] % 80);
  check(snapshot.text == layout, "the snapshot written in chunks differs from the layout broken whole");
  return 0;
}
