// SPDX-License-Identifier: MIT
#include "normaliser/byte_search.h"

#include <gtest/gtest.h>

#include <string>

namespace normaliser {
namespace {

// The searches against string_view's own, from every start, on texts of
// every length around the 16 bytes of a block and the 64 searched inline,
// with the bytes sought at every place.
TEST(ByteSearch, FindsWhatStringViewFinds) {
  for (size_t size = 0; size <= 150; ++size) {
    for (size_t at = 0; at <= size; at += 1 + at / 8) {
      std::string text(size, 'a');
      if (at < size) text[at] = '<';
      if (at + 3 < size) text[at + 3] = '\n';
      if (size > 0) text[size - 1] = '\r';
      const std::string_view view = text;
      for (size_t from = 0; from <= size + 1; ++from) {
        EXPECT_EQ(findByte(view, '<', from), view.find('<', from)) << size << " " << at << " " << from;
        EXPECT_EQ(findByte(view, 'b', from), view.find('b', from)) << size << " " << from;
        EXPECT_EQ(findFirstOf<2>(view, from, {{'\n', '\r'}}), view.find_first_of("\n\r", from))
            << size << " " << at << " " << from;
      }
    }
  }
}

}  // namespace
}  // namespace normaliser
