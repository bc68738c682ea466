// SPDX-License-Identifier: MIT
#include "workdir/on_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <vector>

namespace pagewatch::workdir {
namespace {

TEST(OnThreads, CallsEveryIndexOnceWhateverTheThreads) {
  for (const size_t most : {size_t{1}, size_t{3}, size_t{8}}) {
    std::vector<std::atomic<int>> calls(100);
    onThreads(calls.size(), most, [&](size_t at) { ++calls[at]; });
    for (size_t at = 0; at < calls.size(); ++at)
      EXPECT_EQ(calls[at], 1) << "index " << at << ", " << most << " threads";
  }
  onThreads(0, 8, [](size_t) { FAIL() << "no index to call"; });
}

// A page that runs out of memory ends the work as it would without
// threads: the caller gets the exception, after every call under way.
TEST(OnThreads, AThrowReachesTheCallerOnceTheCallsHaveEnded) {
  for (const size_t most : {size_t{1}, size_t{4}}) {
    std::atomic<int> running = 0;
    std::atomic<int> seenRunning = 0;
    EXPECT_THROW(onThreads(50, most,
                           [&](size_t at) {
                             ++running;
                             if (at == 7) {
                               --running;
                               throw std::bad_alloc();
                             }
                             --running;
                           }),
                 std::bad_alloc);
    seenRunning = running.load();
    EXPECT_EQ(seenRunning, 0) << most << " threads";
  }
}

}  // namespace
}  // namespace pagewatch::workdir
