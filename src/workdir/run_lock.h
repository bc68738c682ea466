// SPDX-License-Identifier: MIT
// Keeps the runs in one working directory apart: a run holds an exclusive
// lock on the results directory from its start to its end, so a run started
// while another is going there waits until that one has finished. Otherwise
// two runs would rewrite one new snapshot while the other signs or renames
// it, and log changes that never happened.
//
// The lock is the kernel's, taken on a descriptor of the directory itself:
// no file is made for it, it goes away when its holder dies however it dies,
// and the descriptor is close-on-exec, so no child, not even one left
// running in the background, holds it.
#pragma once

#include <string>

#include "workdir/files.h"

namespace pagewatch {

class RunLock {
 public:
  // Waits until no other holder of dir is left, then holds it. When dir
  // cannot be opened as a directory, or the file system refuses the lock,
  // holds nothing and returns at once, and the run goes on as it would
  // have without one: a missing results directory stores nothing that
  // needs guarding, and the program has no way to report a lock it could
  // not take that would not change what a run prints or its exit status.
  explicit RunLock(const std::string& dir);

 private:
  ReadHandle dir_;  // the lock lasts as long as this descriptor
};

}  // namespace pagewatch
