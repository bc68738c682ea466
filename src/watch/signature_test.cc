// SPDX-License-Identifier: MIT
// The signature of real pages' snapshots, made as a run makes them, in every
// form, against the pass-and-halve procedure.
#include <gtest/gtest.h>

#include "normaliser/formatter.h"
#include "similarity/testing/differential.h"
#include "support/bench_pages.h"
#include "support/line_break_texts.h"
#include "watch/line_breaks.h"

namespace {

TEST(SnapshotSignatures, SameAsThePassAndHalveProcedure) {
  auto pages = testing_support::benchPages();
  if (pages.empty()) GTEST_SKIP() << "no pages in " << PAGEWATCH_BENCH_PAGES;
  for (auto& [name, page] : pages) {
    SCOPED_TRACE(name);
    similarity::testing::expectSameAsReference(
        testing_support::breakAfterBracesAndSemicolons(normaliser::layoutOf(std::move(page))), true);
  }
}

}  // namespace
