// SPDX-License-Identifier: MIT
// A sink that hands its chunks on to another sink on a thread of its own,
// so that what that sink does with them (the line breaks, the file's
// writes, the signature) overlaps with the making of the chunks after them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "normaliser/layout_buffer.h"

namespace pagewatch {

// next gets the chunks in order, on one thread, whatever their cut (a chunk
// may reach it in parts). Chunks are copied into a few slots of fixed room,
// so memory stays flat; take() waits only while every slot is still full.
// Where no thread can be had, next takes each chunk at once.
class ThreadedSink final : public normaliser::LayoutSink {
 public:
  explicit ThreadedSink(normaliser::LayoutSink& next);
  // Waits for the thread; what next threw is then lost (finish() says it).
  ~ThreadedSink();
  ThreadedSink(const ThreadedSink&) = delete;
  ThreadedSink& operator=(const ThreadedSink&) = delete;

  void take(std::string_view bytes) override;
  // Returns once next has taken every chunk, throwing what next threw. A
  // chunk after a throw is dropped, so the maker of the chunks never waits
  // on a thread that has stopped.
  void finish();

 private:
  static constexpr size_t SlotCount = 4;
  static constexpr size_t SlotRoom = size_t{1} << 18;

  struct Slot {
    std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(SlotRoom);
    size_t size = 0;
  };

  void takePart(std::string_view part);
  void handOn();
  void stop();

  normaliser::LayoutSink& next_;
  Slot slots_[SlotCount];
  std::mutex mutex_;
  std::condition_variable filled_, emptied_;
  size_t written_ = 0;  // slots filled so far; slot k % SlotCount holds the k-th
  size_t taken_ = 0;    // slots next has taken
  bool ended_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace pagewatch
