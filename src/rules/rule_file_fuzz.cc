// SPDX-License-Identifier: MIT
// Fuzz target over rules files: any bytes parse without a fault, every
// error names a line of the text in order, and the page lines listed are
// page lines of the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "records/lines.h"
#include "rules/rule_file.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "rules property failed: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto lines = pagewatch::records::splitLines(text);
  const pagewatch::rules::RuleFile file = pagewatch::rules::parseRules(text);
  size_t last = 0;
  for (const auto& error : file.errors()) {
    check(error.line > last && error.line <= lines.size(), "errors name lines in order");
    last = error.line;
  }
  for (const auto& page : file.pageLines())
    check(page.line <= lines.size() && lines[page.line - 1].find(page.name) != std::string_view::npos,
          "a page line holds its name");
  const auto rules = file.rulesFor("news");
  check(rules.alertAfter >= 1 && rules.alertAfter <= pagewatch::rules::MaxRuns, "alert-after in its range");
  return 0;
}
