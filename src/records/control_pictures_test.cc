// SPDX-License-Identifier: MIT
#include "records/control_pictures.h"

#include <gtest/gtest.h>

namespace {

using namespace pagewatch::records;

TEST(ControlPictures, EachControlAsItsPictureEveryOtherByteAsItIs) {
  EXPECT_EQ(
      withControlPictures(std::string("\x1b[2J\a\0\r\x7f", 8)),
      "\xE2\x90\x9B[2J\xE2\x90\x87\xE2\x90\x80\xE2\x90\x8D\xE2\x90\xA1");  // U+241B, U+2407, U+2400, U+240D, U+2421
  EXPECT_EQ(withControlPictures("\x1f"), "\xE2\x90\x9F");
  for (int c = 0; c < 256; ++c) {
    const std::string byte(1, static_cast<char>(c));
    EXPECT_EQ(isControl(static_cast<unsigned char>(c)), (c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) << c;
    if (!isControl(static_cast<unsigned char>(c))) {
      EXPECT_EQ(withControlPictures(byte), byte) << c;
    }
  }
  // Bytes that are no UTF-8 stay: the mail shows a page's bytes as they are.
  EXPECT_EQ(withControlPictures("tab\tline\n caf\xe9 \xc3\xa9"), "tab\tline\n caf\xe9 \xc3\xa9");
}

}  // namespace
