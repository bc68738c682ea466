// SPDX-License-Identifier: MIT
// Tokenizer and tree-building speed on real pages, and linear cost on
// pathological input: each of those runs at n and 2n units, so the bytes per
// second should stay level.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "normaliser/parser.h"
#include "normaliser/tokenizer.h"
#include "support/bench_pages.h"
#include "support/text.h"

namespace normaliser {
namespace {

using testing_support::repeated;

// Lowering tag names in place is idempotent, so one page serves every round.
void tokenizePage(benchmark::State& state, std::string& page) {
  for (auto _ : state) {
    Tokenizer tokens(page);
    size_t count = 0;
    while (tokens.next() != TokenKind::EndOfStream) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}

// Copies the page (a run moves it in instead), builds and frees the tree.
void parsePage(benchmark::State& state, const std::string& page) {
  for (auto _ : state) {
    const HtmlDocument document = parse(page);
    benchmark::DoNotOptimize(document.elements().first());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}

const bool pagesRegistered = [] {
  for (auto& [name, text] : testing_support::benchPages()) {
    auto page = std::make_shared<std::string>(std::move(text));
    benchmark::RegisterBenchmark(("tokenize/" + name).c_str(),
                                 [page](benchmark::State& state) { tokenizePage(state, *page); });
    benchmark::RegisterBenchmark(("parse/" + name).c_str(),
                                 [page](benchmark::State& state) { parsePage(state, *page); });
  }
  return true;
}();

struct PathologicalPage {
  const char* name;
  std::string (*make)(size_t n);
};

// Inputs on which rescanning from a token's start would go quadratic.
const PathologicalPage PathologicalPages[] = {
    {"lessThans", [](size_t n) { return repeated("<", n); }},
    {"unclosedComment", [](size_t n) { return "<!--" + repeated("- !-<!--", n); }},
    {"manyAttributes", [](size_t n) { return "<a " + repeated("b=c ", n); }},
    {"nestedUnclosed", [](size_t n) { return repeated("<br>", n); }},
    {"escapingScript", [](size_t n) { return "<script>" + repeated("<!--<script>-->x<script ", n); }},
};

const bool pathologicalRegistered = [] {
  for (const PathologicalPage& p : PathologicalPages) {
    for (const size_t n : {1'000'000u, 2'000'000u}) {
      auto page = std::make_shared<std::string>(p.make(n));
      const std::string suffix = std::string(p.name) + "/" + std::to_string(n);
      benchmark::RegisterBenchmark(("tokenize/" + suffix).c_str(), [page](benchmark::State& state) {
        tokenizePage(state, *page);
      })->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("parse/" + suffix).c_str(), [page](benchmark::State& state) {
        parsePage(state, *page);
      })->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
}  // namespace normaliser
