// SPDX-License-Identifier: MIT
// Fuzzy signature speed on what a run signs: the snapshots of the real
// pages. A signature may read its input more than once (a block size that
// gives too short a piece string is halved and the input read again), so
// bytes_per_second counts every byte read, the speed of one pass, and
// passes is the number of passes per signature.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "line_breaks.h"
#include "normaliser/formatter.h"
#include "similarity/ssdeep.h"
#include "support/bench_pages.h"

namespace {

// Hands out a text held in memory and counts the bytes read.
class CountingReader final : public similarity::Reader {
 public:
  explicit CountingReader(std::string_view text) : text_(text) {}

  similarity::ReadResult read(std::span<unsigned char> buffer) override {
    const size_t count = std::min(buffer.size(), text_.size() - pos_);
    std::memcpy(buffer.data(), text_.data() + pos_, count);
    pos_ += count;
    bytesRead += count;
    return {count, {}};
  }

  similarity::SeekResult seek(int64_t offset, similarity::SeekOrigin origin) override {
    const int64_t base = origin == similarity::SeekOrigin::Start     ? 0
                         : origin == similarity::SeekOrigin::Current ? static_cast<int64_t>(pos_)
                                                                     : static_cast<int64_t>(text_.size());
    pos_ = static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, static_cast<int64_t>(text_.size())));
    return {static_cast<int64_t>(pos_), {}};
  }

  int64_t bytesRead = 0;

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

void sign(benchmark::State& state, const std::string& snapshot) {
  int64_t bytesRead = 0;
  for (auto _ : state) {
    CountingReader reader(snapshot);
    benchmark::DoNotOptimize(similarity::signatureOfReader(reader, static_cast<int64_t>(snapshot.size())));
    bytesRead += reader.bytesRead;
  }
  state.SetBytesProcessed(bytesRead);
  state.counters["passes"] = static_cast<double>(bytesRead) /
                             static_cast<double>(state.iterations() * static_cast<int64_t>(snapshot.size()));
}

const bool registered = [] {
  for (auto& [name, text] : testing_support::benchPages()) {
    auto snapshot = std::make_shared<const std::string>(pagewatch::breakAfterBracesAndSemicolons(normaliser::layoutOf(std::move(text))));
    benchmark::RegisterBenchmark(("signature/" + name).c_str(), [snapshot](benchmark::State& state) { sign(state, *snapshot); });
  }
  return true;
}();

}  // namespace
