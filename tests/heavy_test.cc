// SPDX-License-Identifier: MIT
// Heavy end-to-end runs: a gigabyte of output and ten thousand entries.
// Labelled "heavy": too slow for the sanitizer build, run in the normal one.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace {

using testing_support::Sandbox;

TEST(Heavy, AGigabyteOfOutputIsStoredWholeAndTheRunGoesOn) {
  Sandbox sandbox;
  sandbox.watch("big\nhead -c 1000000000 /dev/zero\nafter\nprintf after\n");
  auto outcome = sandbox.run();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, "\n");
  EXPECT_EQ(std::filesystem::file_size(sandbox.path("results/big")), 1000000000u);
  EXPECT_EQ(sandbox.read("results/after"), "after");
}

// What one entry saw: its own descriptors, then pagewatch's pipes and other
// descriptors, one number a line.
struct Descriptors {
  std::string own;
  int pipes = 0;
  int others = 0;
};

Descriptors parseDescriptors(const std::string& snapshot) {
  Descriptors listing;
  const size_t others = snapshot.rfind('\n'), pipes = snapshot.rfind('\n', others - 1);
  listing.own = snapshot.substr(0, pipes);
  listing.pipes = std::stoi(snapshot.substr(pipes + 1, others - pipes - 1));
  listing.others = std::stoi(snapshot.substr(others + 1));
  return listing;
}

TEST(Heavy, TenThousandEntriesKeepTheDescriptorsConstant) {
  // Each command (bash) lists its own descriptors and counts pagewatch's ($PPID of
  // bash -c); neither may grow from entry to entry, nor in the second run,
  // which also signs, compares and runs diff, beyond the stored snapshots it
  // holds. The write end of the pipe may
  // still be open for a moment after bash starts, so pagewatch's pipes are
  // allowed one more than their least count.
  constexpr int count = 10000;
  // bash's own glob of /proc/self/fd adds the directory it reads as 3.
  const std::string command =
      "echo /proc/self/fd/*; ls -l /proc/$PPID/fd | awk '/pipe:/ { p++ } /\\// { o++ } END { print p+0; print o+0 }'\n";
  Sandbox sandbox;
  std::string list;
  for (int i = 0; i < count; ++i) list.append("e").append(std::to_string(i)).append("\n").append(command);
  sandbox.watch(list);
  const int inherited = ::open("/dev/null", O_RDONLY);  // deliberately not close-on-exec
  std::vector<int> pipes;
  int others = -1;
  for (int run = 0; run < 2; ++run) {
    auto outcome = sandbox.run();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    for (int i = 0; i < count; ++i) {
      const Descriptors listing = parseDescriptors(sandbox.read("results/e" + std::to_string(i)));
      ASSERT_EQ(listing.own, "/proc/self/fd/0 /proc/self/fd/1 /proc/self/fd/2 /proc/self/fd/3")
          << "a child inherited a descriptor, entry " << i << ", run " << run;
      if (others < 0) others = listing.others;
      // A second run also holds the entry's stored snapshot open, signed
      // while the command runs, and may still hold the one that the entry
      // before replaced: it is closed once this command has started.
      const int held = run == 0 ? 0 : 1;
      ASSERT_GE(listing.others, others + held) << "entry " << i << ", run " << run;
      ASSERT_LE(listing.others, others + 2 * held) << "entry " << i << ", run " << run;
      pipes.push_back(listing.pipes);
    }
  }
  ::close(inherited);
  const auto [least, most] = std::minmax_element(pipes.begin(), pipes.end());
  EXPECT_LE(*most, *least + 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sandbox.path("diff")), {}), count);
}

}  // namespace
