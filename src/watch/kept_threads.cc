// SPDX-License-Identifier: MIT
#include "watch/kept_threads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace pagewatch {
namespace {

// Every queued task has a thread of its own to take it: an idle one that
// start() claimed, or one that it created.
class KeptThreads {
 public:
  void start(std::packaged_task<void()> task) {
    const std::lock_guard lock(mutex_);
    queued_.push_back(std::move(task));
    if (idle_ > 0) {
      --idle_;
    } else {
      try {
        std::thread([this] { serve(); }).detach();
      } catch (const std::system_error&) {
        queued_.pop_back();  // no other thread has seen it: the lock is held
        throw;
      }
    }
    queuedOrIdle_.notify_one();
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      queuedOrIdle_.wait(lock, [this] { return !queued_.empty(); });
      std::packaged_task<void()> task = std::move(queued_.front());
      queued_.pop_front();
      lock.unlock();
      task();
      task = {};  // let go outside the lock
      lock.lock();
      ++idle_;
    }
  }

  std::mutex mutex_;
  std::condition_variable queuedOrIdle_;
  std::deque<std::packaged_task<void()>> queued_;
  size_t idle_ = 0;  // idle threads that no queued task has claimed
};

// Never destroyed: an idle thread waits on it until the process ends.
KeptThreads& keptThreads() {
  static KeptThreads* const threads = new KeptThreads;
  return *threads;
}

}  // namespace

void startOnKeptThread(std::packaged_task<void()> task) { keptThreads().start(std::move(task)); }

}  // namespace pagewatch
