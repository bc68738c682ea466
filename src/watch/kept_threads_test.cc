// SPDX-License-Identifier: MIT
#include "watch/kept_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pagewatch {
namespace {

TEST(KeptThreads, TheWaiterGetsTheResultOrWhatTheJobThrew) {
  Job<std::string> result = startJob([] { return std::string("signed"); });
  Job<int> failing = startJob([]() -> int { throw std::runtime_error("unreadable"); });
  EXPECT_EQ(result.get(), "signed");
  EXPECT_FALSE(result.holds());
  EXPECT_THROW(failing.get(), std::runtime_error);
}

TEST(KeptThreads, WhatAJobHoldsIsReleasedByItsEnd) {
  auto held = std::make_shared<int>(0);
  const std::weak_ptr<int> watched = held;
  Job<void> job = startJob([held = std::move(held)] {});
  job.get();
  EXPECT_TRUE(watched.expired());
}

// More jobs at once than any earlier test left idle, each waiting for all the
// others to have started: none may wait for a thread.
TEST(KeptThreads, JobsThatWaitOnOneAnotherAllEnd) {
  constexpr int Count = 12;
  std::latch allStarted(Count);
  std::vector<Job<std::thread::id>> jobs;
  for (int k = 0; k < Count; ++k) {
    jobs.push_back(startJob([&allStarted] {
      allStarted.arrive_and_wait();
      return std::this_thread::get_id();
    }));
  }
  for (Job<std::thread::id>& job : jobs) EXPECT_NE(job.get(), std::this_thread::get_id());
}

// A new thread's count starts at 0, whatever id it is given (an ended
// thread's id may be given again).
TEST(KeptThreads, JobsInTurnRunOnThreadsThatRanEarlierOnes) {
  static thread_local int jobsOnThisThread = 0;
  int mostOnOneThread = 0;
  for (int k = 0; k < 20; ++k) {
    mostOnOneThread = std::max(mostOnOneThread, startJob([] { return ++jobsOnThisThread; }).get());
  }
  EXPECT_GT(mostOnOneThread, 1);
  EXPECT_EQ(jobsOnThisThread, 0);
}

TEST(KeptThreads, ADroppedHandleWaitsForItsJob) {
  bool ended = false;
  {
    Job<void> job = startJob([&ended] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ended = true;
    });
  }
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace pagewatch
