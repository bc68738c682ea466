// SPDX-License-Identifier: MIT
#include "watch/threaded_sink.h"

#include <gtest/gtest.h>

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
