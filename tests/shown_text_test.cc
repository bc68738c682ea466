// SPDX-License-Identifier: MIT
// What the mail and the site show of pages that cannot be shown as they
// are: a line of megabytes, control characters, a NUL byte. The real
// pagewatch, then pagewatch-changes and pagewatch-history, in fresh working
// directories.
#include <algorithm>

#include <gtest/gtest.h>

#include "support/changes_pipe.h"

namespace {

using testing_support::changesOf;
using testing_support::RunOutcome;
using testing_support::runWith;
using testing_support::Sandbox;
using testing_support::shell;

RunOutcome history(const Sandbox& sandbox) { return shell(sandbox, "TZ=UTC '" PAGEWATCH_HISTORY_BINARY "'"); }

// The report of a run in which the page of `cat page` went from before to now.
std::string changedFrom(const Sandbox& sandbox, const std::string& before, const std::string& now) {
  sandbox.watch("p\ncat page\n");
  runWith(sandbox, {{"page", before}});
  return runWith(sandbox, {{"page", now}}).out;
}

// ESC, BEL, the other C0 controls and DEL in a page's changed line reach
// the mail as the pictures the site shows, tabs and line feeds as they
// are; --raw keeps the record's bytes.
TEST(ShownText, ControlCharactersReachTheMailAsTheirPictures) {
  Sandbox sandbox;
  std::string controls;
  for (int c = 1; c < 0x20; ++c)
    if (c != '\n' && c != '\r') controls += static_cast<char>(c);  // a CR ends a line of the layout
  const std::string report = changedFrom(sandbox, "<p>one</p>", "<p>\x1b[2J\x07 " + controls + "\x7f z</p>");
  const RunOutcome mail = changesOf(sandbox, report);
  EXPECT_EQ(mail.status, 0);
  EXPECT_FALSE(std::any_of(mail.out.begin(), mail.out.end(), [](char c) {
    return (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == '\x7f';
  })) << mail.out;
  // U+241B [2J U+2407, then U+2401 to U+241F but U+240A and U+240D, a tab among them, and U+2421.
  std::string pictures;
  for (const char c : controls) pictures += c == '\t' ? std::string("\t") : std::string("\xE2\x90") + char(0x80 + c);
  const std::string shown = "\xE2\x90\x9B[2J\xE2\x90\x87 " + pictures + "\xE2\x90\xA1 z";
  EXPECT_NE(mail.out.find("\n+  " + shown + "\n"), std::string::npos) << mail.out;

  ASSERT_EQ(history(sandbox).status, 0);
  EXPECT_NE(sandbox.read("history/page-p.1.html").find(shown), std::string::npos);
  EXPECT_NE(changesOf(sandbox, report, "--raw").out.find("\n<   \x1b[2J\x07 " + controls + "\x7f z\n"),
            std::string::npos);
}

}  // namespace
