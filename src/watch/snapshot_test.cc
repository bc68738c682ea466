// SPDX-License-Identifier: MIT
#include "watch/snapshot.h"

#include <gtest/gtest.h>

#include <utility>

#include "normaliser/formatter.h"
#include "support/line_break_texts.h"
#include "support/text.h"

namespace pagewatch {
namespace {

using testing_support::breakAfterEach;
using testing_support::repeated;

// The snapshot handed on in chunks, put together again.
std::string snapshotOf(std::string page, size_t bufferSize) {
  normaliser::StringSink snapshot;
  writeSnapshot(std::move(page), snapshot, bufferSize);
  return std::move(snapshot.text);
}

// The plain form of the line breaks: a pass for each marker.
std::string breakInThreePasses(std::string_view text) {
  return breakAfterEach(breakAfterEach(breakAfterEach(text, "{"), "}"), ";");
}

TEST(WriteSnapshot, IsTheLayoutWithItsLineBreaksWhereverTheChunksEnd) {
  const std::string pages[] = {
      "",
      "<p>x</p>;",
      "<div>\r\n<script>var a = 1; if (a) { a++; }</script>\r\n  Line one\r\n\r\n  two;  \r\n</div>",
      // lines indented deeper than a small buffer
      repeated("<b>", 200) + "x;" + repeated("</b>", 200),
      // a raw text longer than the line-break pass takes at once
      "<p>a</p><!--" + repeated("{x;}", 100000) + "-->",
      repeated("<div class='a;b'><span>{x}</span>\n text &amp; more\r\n<br></div>\n", 5000),
  };
  for (const std::string& page : pages) {
    const std::string plain = breakInThreePasses(normaliser::layoutOf(page));
    for (size_t bufferSize :
         {size_t{1}, size_t{7}, size_t{64}, size_t{4096}, normaliser::LayoutBuffer::DefaultCapacity}) {
      EXPECT_EQ(snapshotOf(page, bufferSize), plain) << "buffer " << bufferSize << ", page " << page.substr(0, 60);
    }
  }
}

}  // namespace
}  // namespace pagewatch
