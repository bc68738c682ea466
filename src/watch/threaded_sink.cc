// SPDX-License-Identifier: MIT
#include "watch/threaded_sink.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

namespace pagewatch {

ThreadedSink::ThreadedSink(normaliser::LayoutSink& next) : next_(next) {
  try {
    thread_ = std::thread([this] { handOn(); });
  } catch (const std::system_error&) {
    // No thread: take() hands each chunk on itself.
  }
}

ThreadedSink::~ThreadedSink() { stop(); }

void ThreadedSink::take(std::string_view bytes) {
  if (!thread_.joinable()) return next_.take(bytes);
  for (size_t from = 0; from < bytes.size(); from += SlotRoom) takePart(bytes.substr(from, SlotRoom));
}

void ThreadedSink::takePart(std::string_view part) {
  std::unique_lock lock(mutex_);
  emptied_.wait(lock, [this] { return written_ - taken_ < SlotCount || failure_; });
  if (failure_) return;
  Slot& slot = slots_[written_ % SlotCount];
  lock.unlock();  // the thread reads no slot that is not yet written
  std::memcpy(slot.bytes.get(), part.data(), part.size());
  slot.size = part.size();
  lock.lock();
  ++written_;
  filled_.notify_one();
}

void ThreadedSink::handOn() {
  std::unique_lock lock(mutex_);
  for (;;) {
    filled_.wait(lock, [this] { return taken_ < written_ || ended_; });
    if (taken_ == written_) return;
    const Slot& slot = slots_[taken_ % SlotCount];
    lock.unlock();
    std::exception_ptr failure;
    try {
      next_.take({slot.bytes.get(), slot.size});
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    ++taken_;
    failure_ = failure;
    emptied_.notify_one();
    if (failure_) return;
  }
}

void ThreadedSink::stop() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
  }
  filled_.notify_one();
  thread_.join();
}

void ThreadedSink::finish() {
  stop();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace pagewatch
