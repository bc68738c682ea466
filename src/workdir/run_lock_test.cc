// SPDX-License-Identifier: MIT
#include "workdir/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace pagewatch {
namespace {

using testing_support::TempDir;
using testing_support::writeText;

// Whether a holder of its own could lock path now: a second open counts as
// another holder even within one process.
bool lockableNow(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  EXPECT_TRUE(free || errno == EWOULDBLOCK) << path;
  ::close(fd);
  return free;
}

TEST(RunLock, HoldsTheDirectoryUntilItEnds) {
  TempDir dir;
  {
    const RunLock lock(dir.path());
    EXPECT_FALSE(lockableNow(dir.path()));
  }
  EXPECT_TRUE(lockableNow(dir.path()));
}

TEST(RunLock, WhatIsNotADirectoryIsNeitherWaitedForNorLocked) {
  TempDir dir;
  writeText(dir / "file", "");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // opening it for reading would wait for a writer
  ASSERT_EQ(::symlink("loop", (dir / "loop").c_str()), 0);
  for (const char* name : {"missing", "file", "fifo", "loop"}) {
    const RunLock lock(dir / name);
    if (name == std::string("file")) {
      EXPECT_TRUE(lockableNow(dir / name));
    }
  }
}

}  // namespace
}  // namespace pagewatch
