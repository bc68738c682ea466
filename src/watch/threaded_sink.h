// SPDX-License-Identifier: MIT
// A sink that hands its chunks on to other sinks, each on a kept thread of
// its own (watch/kept_threads.h), so that what they do with them (the line
// breaks, the file's writes, the signature) overlaps with the making of the
// chunks after them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "normaliser/layout_buffer.h"
#include "watch/kept_threads.h"

namespace pagewatch {

// Every next sink gets the chunks in order, on a thread of its own,
// whatever their cut (a chunk may reach it in parts). Chunks are copied
// into a few slots that all of them read, or handed over with their room
// (takeRoom), so memory stays flat; take() and takeRoom() wait only while
// every slot is still unread by one of them. Where no thread can be had,
// the next sinks take each chunk at once.
class ThreadedSink final : public normaliser::LayoutSink {
 public:
  explicit ThreadedSink(std::initializer_list<normaliser::LayoutSink*> next);
  // Waits for the next sinks' jobs; what a next sink threw is then lost
  // (finish() says it).
  ~ThreadedSink();
  ThreadedSink(const ThreadedSink&) = delete;
  ThreadedSink& operator=(const ThreadedSink&) = delete;

  void take(std::string_view bytes) override;
  std::unique_ptr<char[]> takeRoom(std::unique_ptr<char[]> room, size_t roomSize, size_t size) override;
  // Returns once every next sink has taken every chunk, throwing what one
  // threw. Chunks after a throw are dropped, so the maker of the chunks
  // never waits on a thread that has stopped.
  void finish();

 private:
  static constexpr size_t SlotCount = 4;
  static constexpr size_t SlotRoom = size_t{1} << 17;

  struct Slot {
    std::unique_ptr<char[]> bytes;  // room made when first needed, or handed in
    size_t room = 0;
    size_t size = 0;
  };
  struct Receiver {
    normaliser::LayoutSink* sink;
    size_t taken = 0;  // slots this sink has taken
    Job<void> handingOn;
  };

  void takePart(std::string_view part);
  Slot* freeSlot();
  void publish();
  void handOn(Receiver& receiver);
  size_t leastTaken() const;
  void stop();

  Slot slots_[SlotCount];
  std::vector<Receiver> receivers_;
  bool threaded_ = true;
  std::mutex mutex_;
  std::condition_variable filled_, emptied_;
  size_t written_ = 0;  // slots filled so far; slot k % SlotCount holds the k-th
  bool ended_ = false;
  std::exception_ptr failure_;
};

}  // namespace pagewatch
