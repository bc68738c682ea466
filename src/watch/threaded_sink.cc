// SPDX-License-Identifier: MIT
#include "watch/threaded_sink.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

namespace pagewatch {

// Passes chunks from the calling thread to one job per next sink through a ring of four slots.
// take() and takeRoom() wait for a free slot, fill it unlocked and publish it; each job reads the
// slots at its own pace. The counts written_ and taken only grow, and one mutex guards them.
// receivers_ is complete before a job starts, since jobs keep references into it.
ThreadedSink::ThreadedSink(std::initializer_list<normaliser::LayoutSink*> next) {
  for (normaliser::LayoutSink* sink : next) receivers_.push_back({sink, 0, {}});
  try {
    for (Receiver& receiver : receivers_) receiver.handingOn = startJob([this, &receiver] { handOn(receiver); });
  } catch (const std::system_error&) {
    // Not a thread for each: take() hands each chunk on itself.
    stop();
    threaded_ = false;
  }
}

ThreadedSink::~ThreadedSink() { stop(); }

void ThreadedSink::take(std::string_view bytes) {
  if (!threaded_) {
    for (const Receiver& receiver : receivers_) receiver.sink->take(bytes);
    return;
  }
  // 300000 bytes go as parts of 131072, 131072 and 37856.
  for (size_t from = 0; from < bytes.size(); from += SlotRoom) takePart(bytes.substr(from, SlotRoom));
}

size_t ThreadedSink::leastTaken() const {
  size_t least = written_;
  for (const Receiver& receiver : receivers_) least = std::min(least, receiver.taken);
  return least;
}

// The slot to fill next, once every next sink has taken what it held;
// null after one threw. No thread reads it until publish().
ThreadedSink::Slot* ThreadedSink::freeSlot() {
  std::unique_lock lock(mutex_);
  // With written_ 6 and the slowest sink at 2, all four slots are unread; once it reaches 3, slot
  // 6 % 4 = 2 is free.
  emptied_.wait(lock, [this] { return written_ - leastTaken() < SlotCount || failure_; });
  return failure_ ? nullptr : &slots_[written_ % SlotCount];
}

void ThreadedSink::publish() {
  const std::lock_guard lock(mutex_);
  ++written_;
  filled_.notify_all();
}

void ThreadedSink::takePart(std::string_view part) {
  Slot* slot = freeSlot();
  if (slot == nullptr) return;
  if (slot->room < part.size()) {
    slot->bytes = std::make_unique_for_overwrite<char[]>(SlotRoom);
    slot->room = SlotRoom;
  }
  std::memcpy(slot->bytes.get(), part.data(), part.size());
  slot->size = part.size();
  publish();
}

std::unique_ptr<char[]> ThreadedSink::takeRoom(std::unique_ptr<char[]> room, size_t roomSize, size_t size) {
  if (!threaded_) return LayoutSink::takeRoom(std::move(room), roomSize, size);
  Slot* slot = freeSlot();
  if (slot == nullptr) return room;  // dropped, as take() drops chunks after a throw
  std::swap(slot->bytes, room);
  const size_t given = std::exchange(slot->room, roomSize);
  slot->size = size;
  publish();
  // A slot's first use gives back null, and an earlier room may be too small.
  if (given < roomSize) room = std::make_unique_for_overwrite<char[]>(roomSize);
  return room;
}

void ThreadedSink::handOn(Receiver& receiver) {
  std::unique_lock lock(mutex_);
  for (;;) {
    filled_.wait(lock, [&] { return receiver.taken < written_ || ended_ || failure_; });
    // Ending alone does not stop a job: it first hands on what was published.
    if (failure_ || receiver.taken == written_) return;
    const Slot& slot = slots_[receiver.taken % SlotCount];
    // The slot stays intact while unlocked, because taken has not yet moved past it.
    lock.unlock();
    std::exception_ptr failure;
    try {
      receiver.sink->take({slot.bytes.get(), slot.size});
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    ++receiver.taken;
    if (failure && !failure_) failure_ = failure;
    emptied_.notify_one();
    if (failure_) {
      filled_.notify_all();  // the other threads stop too
      return;
    }
  }
}

void ThreadedSink::stop() {
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
  }
  filled_.notify_all();
  for (const Receiver& receiver : receivers_) receiver.handingOn.wait();
}

void ThreadedSink::finish() {
  stop();
  // The jobs have ended, so no lock is needed; clearing failure_ keeps a second finish() from
  // throwing again.
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace pagewatch
