// SPDX-License-Identifier: MIT
#include "workdir/on_threads.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace pagewatch::workdir {

void onThreads(size_t count, size_t most, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next = 0;
  const auto take = [&] {
    for (size_t at; (at = next++) < count;) work(at);
  };
  std::vector<std::jthread> helpers;
  try {
    helpers.reserve(most);
    for (size_t n = std::min(most, count); n > 1; --n) helpers.emplace_back(take);
  } catch (const std::system_error&) {
    // Fewer helpers, or none: what they do not take, this thread does.
  }
  take();
}

size_t pageThreads() { return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8); }

}  // namespace pagewatch::workdir
