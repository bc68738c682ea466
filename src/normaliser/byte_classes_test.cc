// SPDX-License-Identifier: MIT
#include "normaliser/byte_classes.h"

#include <gtest/gtest.h>

namespace normaliser {
namespace {

// Spells out the class by comparison, independently of the table; vertical tab belongs to neither.
bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Every byte's classes against the comparisons the table stands for.
TEST(ByteClasses, AgreeWithThePlainComparisonsOnEveryByte) {
  for (int b = 0; b < 256; ++b) {
    // From 128 on, c is negative where char is signed, so these rounds also exercise the cast to
    // unsigned char that hasClass indexes with.
    const char c = static_cast<char>(b);
    const bool endsName = isWhiteSpace(c) || c == '/' || c == '>';
    EXPECT_EQ(hasClass(c, WhiteSpaceClass), isWhiteSpace(c)) << b;
    EXPECT_EQ(hasClass(c, EndsNameClass), endsName) << b;
    EXPECT_EQ(hasClass(c, EndsAttributeNameClass), endsName || c == '=') << b;
    EXPECT_EQ(hasClass(c, EndsUnquotedValueClass), isWhiteSpace(c) || c == '>') << b;
    EXPECT_EQ(hasClass(c, CapitalClass), c >= 'A' && c <= 'Z') << b;
  }
}

}  // namespace
}  // namespace normaliser
