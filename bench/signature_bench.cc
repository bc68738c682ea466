// SPDX-License-Identifier: MIT
// Fuzzy signature speed, whole signatures (every byte of the input read
// once, all block sizes), in bytes of input per second: the snapshots of the
// real pages, as a run signs them, and 100 MB of generated text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "normaliser/formatter.h"
#include "similarity/ssdeep.h"
#include "support/bench_pages.h"
#include "support/line_break_texts.h"
#include "watch/line_breaks.h"

namespace {

// About 100 MB of lines of ten pseudo-random lower-case words.
std::string generatedText() {
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  const auto next = [&seed](uint64_t range) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return (seed >> 33) % range;
  };
  std::string text;
  text.reserve(100'000'100);
  while (text.size() < 100'000'000) {
    for (int w = 0; w < 10; ++w) {
      for (uint64_t letters = 2 + next(8); letters > 0; --letters) text += static_cast<char>('a' + next(26));
      text += w == 9 ? '\n' : ' ';
    }
  }
  return text;
}

void sign(benchmark::State& state, const std::string& input) {
  similarity::SignatureResult result;
  for (auto _ : state) {
    result = similarity::signatureOfBytes(input);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
  state.SetLabel(result.error ? result.error.message() : result.signature.substr(0, result.signature.find(':')));
}

void add(const std::string& name, std::shared_ptr<const std::string> input) {
  benchmark::RegisterBenchmark(("signature/" + name).c_str(), [input](benchmark::State& state) {
    sign(state, *input);
  })->Unit(benchmark::kMillisecond);
}

const bool registered = [] {
  for (auto& [name, text] : testing_support::benchPages()) {
    add(name, std::make_shared<const std::string>(
                  testing_support::breakAfterBracesAndSemicolons(normaliser::layoutOf(std::move(text)))));
  }
  add("text 100 MB", std::make_shared<const std::string>(generatedText()));
  return true;
}();

}  // namespace
