// SPDX-License-Identifier: MIT
#include "watch/threaded_sink.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace pagewatch {
namespace {

// Keeps what it takes, and on which thread.
class Recorder final : public normaliser::LayoutSink {
 public:
  void take(std::string_view bytes) override {
    text += bytes;
    threads.insert(std::this_thread::get_id());
  }
  std::string text;
  std::set<std::thread::id> threads;
};

TEST(ThreadedSink, HandsOnEveryByteInOrderToEachSinkOnAThreadOfItsOwn) {
  std::string expected;
  Recorder next, other;
  {
    ThreadedSink aside{&next, &other};
    // Chunks of every size, from none to several slots' worth.
    for (const size_t size : {0UL, 1UL, 7UL, 4096UL, 131072UL, 262144UL, 262145UL, 1000000UL, 3UL, 0UL, 65536UL}) {
      std::string chunk;
      for (size_t i = 0; i < size; ++i) chunk += static_cast<char>('a' + (i * 31 + size) % 26);
      for (int k = 0; k < 3; ++k) {
        aside.take(chunk);
        expected += chunk;
      }
    }
    aside.finish();
  }
  EXPECT_EQ(next.text, expected);
  EXPECT_EQ(other.text, expected);
  ASSERT_EQ(next.threads.size(), 1U);
  ASSERT_EQ(other.threads.size(), 1U);
  EXPECT_NE(*next.threads.begin(), std::this_thread::get_id());
  EXPECT_NE(*next.threads.begin(), *other.threads.begin());
}

// Rooms handed over, in turn with chunks to copy, reach every sink in
// order; each room given back is another of full size, ready to be filled.
TEST(ThreadedSink, KeepsTheRoomsItIsHanded) {
  constexpr size_t roomSize = 1000;
  std::string expected;
  Recorder next, other;
  {
    ThreadedSink aside{&next, &other};
    auto room = std::make_unique<char[]>(roomSize);
    for (size_t k = 0; k < 50; ++k) {
      const size_t size = (k * 97) % (roomSize + 1);
      for (size_t i = 0; i < roomSize; ++i) room[i] = static_cast<char>('a' + (k + i) % 26);
      const char* handed = room.get();
      expected.append(room.get(), size);
      room = aside.takeRoom(std::move(room), roomSize, size);
      ASSERT_NE(room.get(), handed);
      if (k % 7 == 0) {
        aside.take("copied");
        expected += "copied";
      }
    }
    aside.finish();
  }
  EXPECT_EQ(next.text, expected);
  EXPECT_EQ(other.text, expected);
}

class Failing final : public normaliser::LayoutSink {
 public:
  void take(std::string_view) override {
    if (++calls == 2) throw std::runtime_error("full");
  }
  int calls = 0;
};

TEST(ThreadedSink, PassesOnWhatASinkThrewAndDropsTheRest) {
  Failing next;
  Recorder other;
  ThreadedSink aside{&other, &next};
  const std::string chunk(100000, 'x');
  // Far more than the slots hold: a stopped thread must not make take() wait.
  for (int k = 0; k < 100; ++k) aside.take(chunk);
  EXPECT_THROW(aside.finish(), std::runtime_error);
  EXPECT_EQ(next.calls, 2);
}

TEST(ThreadedSink, EndsWithoutFinishAndWithoutChunks) {
  Recorder next;
  { ThreadedSink aside{&next}; }
  {
    ThreadedSink aside{&next};
    aside.finish();
  }
  EXPECT_EQ(next.text, "");
}

}  // namespace
}  // namespace pagewatch
