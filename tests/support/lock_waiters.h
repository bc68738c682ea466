// SPDX-License-Identifier: MIT
// Whether a process waits for a lock, as the kernel lists its waiters.
#pragma once

#include <sys/types.h>

#include <regex>
#include <string>

#include "support/temp_dir.h"

namespace testing_support {

// Whether some process waits, blocked, for a flock on the file of inode
// ino: /proc/locks lists each waiter as "N: -> FLOCK ... MAJ:MIN:INODE ...".
inline bool flockAwaited(ino_t ino) {
  const std::string locks = readText("/proc/locks");
  const std::regex waiter(":[0-9a-f]+:" + std::to_string(ino) + " ");
  size_t from = 0;
  for (size_t end; (end = locks.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string line = locks.substr(from, end - from);
    if (line.find("-> FLOCK") != std::string::npos && std::regex_search(line, waiter)) return true;
  }
  return false;
}

}  // namespace testing_support
