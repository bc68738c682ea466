// SPDX-License-Identifier: MIT
#include "changes/json.h"

#include <gtest/gtest.h>

namespace {

using pagewatch::changes::jsonString;

const std::string Fffd = "\xef\xbf\xbd";

TEST(JsonString, EscapesAndReplacesEachMaximalInvalidPart) {
  const struct {
    std::string bytes, json;
  } cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"a\"b\\c\n\t\r\x01\x1f\x7f", "\"a\\\"b\\\\c\\n\\t\\r\\u0001\\u001f\x7f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"\xff", "\"" + Fffd + "\""},
      {"\x80\x80", "\"" + Fffd + Fffd + "\""},                        // stray continuation bytes, one each
      {"\xc3", "\"" + Fffd + "\""},                                   // cut at the end
      {"\xe2\x82x", "\"" + Fffd + "x\""},                             // cut before an ASCII byte: one for both
      {"\xc0\xaf", "\"" + Fffd + Fffd + "\""},                        // overlong
      {"\xe0\x80\x80", "\"" + Fffd + Fffd + Fffd + "\""},             // overlong three-byte form
      {"\xed\xa0\x80", "\"" + Fffd + Fffd + Fffd + "\""},             // a surrogate
      {"\xf4\x90\x80\x80", "\"" + Fffd + Fffd + Fffd + Fffd + "\""},  // beyond U+10FFFF
      {"\xf0\x9f\x98", "\"" + Fffd + "\""},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonString(c.bytes), c.json) << c.bytes;
}

}  // namespace
