// SPDX-License-Identifier: MIT
// Fuzzy signature speed, whole signatures (every byte of the input read
// once, all block sizes), in bytes of input per second: the snapshots of the
// real pages, as a run signs them, of a 100 MB page and 100 MB of generated
// text, each in memory, as a stream of 64 KiB chunks, as a stream of 128 KiB
// chunks (the layout sink's slots, as a run feeds it) and from a file.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "normaliser/formatter.h"
#include "similarity/ssdeep.h"
#include "similarity/testing/test_support.h"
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

// The forms a run can take: the bytes in memory, the stream of chunks as
// the snapshot's writer hands them on, and the file read back.
enum class Form { Bytes, Stream, SlotStream, File };

similarity::SignatureResult streamed(const std::string& input, std::size_t chunk) {
  similarity::SignatureStream stream;
  const std::string_view bytes = input;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) stream.feed(bytes.substr(at, chunk));
  return stream.finish();
}

// An input made on the first run of any of its rows, and its file on the
// first run of the file's row.
class Input {
 public:
  explicit Input(std::function<std::string()> make) : make_(std::move(make)) {}
  const std::string& text() {
    if (!made_) {
      text_ = make_();
      made_ = true;
    }
    return text_;
  }
  int fd() {
    if (!file_) file_ = std::make_unique<similarity::testing::TempFile>(text());
    return file_->fd();
  }

 private:
  std::function<std::string()> make_;
  bool made_ = false;
  std::string text_;
  std::unique_ptr<similarity::testing::TempFile> file_;
};

void sign(benchmark::State& state, Input& input, Form form) {
  const std::string& text = input.text();
  const int fd = form == Form::File ? input.fd() : -1;
  similarity::SignatureResult result;
  for (auto _ : state) {
    result = form == Form::Bytes        ? similarity::signatureOfBytes(text)
             : form == Form::Stream     ? streamed(text, 65536)
             : form == Form::SlotStream ? streamed(text, 131072)
                                        : similarity::signatureOfFile(fd);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetLabel(result.error ? result.error.message() : result.signature.substr(0, result.signature.find(':')));
}

void add(const std::string& name, std::function<std::string()> make) {
  const auto input = std::make_shared<Input>(std::move(make));
  for (const auto& [prefix, form] :
       {std::pair{"signature/", Form::Bytes}, std::pair{"signature stream/", Form::Stream},
        std::pair{"signature stream 128 KiB/", Form::SlotStream}, std::pair{"signature of file/", Form::File}}) {
    benchmark::RegisterBenchmark((prefix + name).c_str(), [input, form = form](benchmark::State& state) {
      sign(state, *input, form);
    })->Unit(benchmark::kMillisecond);
  }
}

std::string snapshotOf(std::string page) {
  return testing_support::breakAfterBracesAndSemicolons(normaliser::layoutOf(std::move(page)));
}

const bool registered = [] {
  std::string large;
  for (auto& [name, text] : testing_support::benchPages()) {
    if (name == "0371.html") {
      while (large.size() < 100'000'000) large += text;
    }
    add(name, [page = std::move(text)]() mutable { return snapshotOf(std::move(page)); });
  }
  // The snapshot of a 100 MB page, some 200 MB of deep layout; named so that
  // the rows of the real pages alone begin with a digit.
  if (!large.empty()) {
    add("page 0371.html x 100 MB", [page = std::move(large)]() mutable { return snapshotOf(std::move(page)); });
  }
  add("text 100 MB", generatedText);
  return true;
}();

}  // namespace
