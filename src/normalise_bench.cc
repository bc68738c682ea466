// SPDX-License-Identifier: MIT
// The whole normalisation of a page, tokenizer to line breaks, on real pages.
#include <benchmark/benchmark.h>

#include <memory>

#include "line_breaks.h"
#include "normaliser/formatter.h"
#include "support/bench_pages.h"

namespace {

void normalise(benchmark::State& state, const std::string& page) {
  for (auto _ : state) benchmark::DoNotOptimize(pagewatch::breakAfterBracesAndSemicolons(normaliser::layoutOf(page)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

const bool registered = [] {
  for (auto& [name, text] : testing_support::benchPages()) {
    auto page = std::make_shared<const std::string>(std::move(text));
    benchmark::RegisterBenchmark(("normalise/" + name).c_str(),
                                 [page](benchmark::State& state) { normalise(state, *page); });
  }
  return true;
}();

}  // namespace
