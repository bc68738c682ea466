// SPDX-License-Identifier: MIT
// The whole normalisation of a page, tokenizer to line breaks, on real pages,
// as the snapshot cycle does it: the snapshot handed on in chunks.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>

#include "normaliser/page_text.h"
#include "support/bench_pages.h"
#include "watch/line_breaks.h"
#include "watch/snapshot.h"

namespace {

// Drops the chunks, as writing them to the file is not normalisation.
class CountingSink final : public normaliser::LayoutSink {
 public:
  void take(std::string_view bytes) override { size += bytes.size(); }
  size_t size = 0;
};

// The cycle reads the page straight into its PageText and moves it in; the
// copy each round needs, made as a PageText, is not timed.
void normalise(benchmark::State& state, const std::string& page) {
  for (auto _ : state) {
    state.PauseTiming();
    normaliser::PageText copy(page);
    state.ResumeTiming();
    CountingSink sink;
    pagewatch::writeSnapshot(std::move(copy), sink);
    benchmark::DoNotOptimize(sink.size);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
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
