// SPDX-License-Identifier: MIT
#include "workdir/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace pagewatch {

// O_DIRECTORY also keeps a FIFO of that name from stalling the open.
RunLock::RunLock(const std::string& dir) : dir_(dir, O_DIRECTORY) {
  if (dir_.fd() < 0) return;
  while (::flock(dir_.fd(), LOCK_EX) != 0 && errno == EINTR) {}
}

}  // namespace pagewatch
