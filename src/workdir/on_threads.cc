// SPDX-License-Identifier: MIT
#include "workdir/on_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pagewatch::workdir {

void onThreads(size_t count, size_t most, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next = 0;
  std::mutex failedMutex;
  std::exception_ptr failed;
  // A call that throws (memory run out, say) ends the taking, and what it
  // threw reaches the caller, as it would without threads.
  const auto take = [&] {
    try {
      for (size_t at; (at = next++) < count;) work(at);
    } catch (...) {
      next = count;
      const std::lock_guard lock(failedMutex);
      if (!failed) failed = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> helpers;
    try {
      helpers.reserve(most);
      for (size_t n = std::min(most, count); n > 1; --n) helpers.emplace_back(take);
    } catch (const std::system_error&) {
      // Fewer helpers, or none: what they do not take, this thread does.
    }
    take();
  }  // every helper joined
  if (failed) std::rethrow_exception(failed);
}

size_t pageThreads() { return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8); }

}  // namespace pagewatch::workdir
