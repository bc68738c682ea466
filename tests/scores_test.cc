// SPDX-License-Identifier: MIT
// A run's scores, against the plain form: both snapshots signed from their
// files once the run is over, as a run once signed them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "similarity/score.h"
#include "similarity/ssdeep.h"
#include "support/sandbox.h"

namespace {

using testing_support::Sandbox;

std::string pageOf(size_t bytes, int seed) {
  std::string page = "<html><body>";
  for (int64_t i = 0; page.size() < bytes; ++i) {
    page += "<div class=\"c" + std::to_string(i % 7) + "\"><p>item " + std::to_string((i + seed) * 7919 % 100003) +
            "; {x}</p>\n<span>" + std::to_string(i) + "</span></div>\n";
  }
  return page + "</body></html>";
}

int64_t plainScore(const std::string& now, const std::string& before) {
  return similarity::compareSignatures(similarity::signatureOfBytes(now).signature,
                                       similarity::signatureOfBytes(before).signature)
      .score;
}

struct Case {
  const char* what;
  std::string before, page;  // the stored snapshot and the page the command prints
  const char* meanwhile;     // what the command does to the stored snapshot first
};

TEST(Scores, AreThoseOfTheTwoSnapshotsAsTheyStandWhenCompared) {
  const std::string page = pageOf(300000, 0), edited = pageOf(300000, 3);
  const std::string large = pageOf(size_t{20} << 20, 0), largeEdited = pageOf(size_t{20} << 20, 1);
  const Case cases[] = {
      {"unchanged", page, page, ""},
      {"edited", page, edited, ""},
      {"small", "<p>x</p>", "<p>y</p>", ""},
      {"over the size read whole", large, largeEdited, ""},
      {"the stored snapshot rewritten by the command", page, page, "printf '<p>x</p>' > results/page; "},
      {"the stored snapshot replaced by the command", page, edited,
       "cp page.html results/other && mv results/other results/page; "},
      {"the stored snapshot removed by the command", page, page, "rm results/page; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox sandbox;
    sandbox.write("page.html", c.page);
    sandbox.write("results/page", c.before);
    // Older than the clock's tick, as a snapshot of an earlier run is.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    sandbox.watch(std::string("page\n") + c.meanwhile + "cat page.html\n");
    const std::string stored = c.meanwhile[0] == '\0' ? c.before : "";
    const auto outcome = sandbox.run();
    ASSERT_EQ(outcome.status, 0);
    if (!sandbox.exists("diff/page_diff")) {
      EXPECT_EQ(outcome.out, "\n");  // the stored snapshot was gone when the change step looked
      continue;
    }
    const std::string before = c.meanwhile[0] == '\0' ? c.before : c.meanwhile[0] == 'p' ? "<p>x</p>" : c.page;
    EXPECT_EQ(outcome.out,
              "./results/page: " + std::to_string(plainScore(sandbox.read("results/page"), before)) + "\n\n");
  }
}

}  // namespace
