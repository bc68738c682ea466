// SPDX-License-Identifier: MIT
// Throughput of the fuzzy signature over a real page and a large text file,
// read through a descriptor (one read, all block sizes) and held in memory;
// bytes_per_second is file size / time of one whole signature.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "similarity/ssdeep.h"

namespace similarity {
namespace {

// About 100 MB of text lines of pseudo-random lower-case words, in a
// temporary file that lives for the whole run.
class GeneratedText {
 public:
  GeneratedText() {
    char name[] = "/tmp/similarity_bench_XXXXXX";
    const int fd = ::mkostemp(name, O_CLOEXEC);
    if (fd < 0) return;
    path_ = name;
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    const auto next = [&seed](uint64_t range) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      return (seed >> 33) % range;
    };
    std::string chunk;
    for (int64_t written = 0; written < 100'000'000;) {
      chunk.clear();
      while (chunk.size() < (1 << 20)) {
        for (int w = 0; w < 10; ++w) {
          for (uint64_t letters = 2 + next(8); letters > 0; --letters) {
            chunk += static_cast<char>('a' + next(26));
          }
          chunk += w == 9 ? '\n' : ' ';
        }
      }
      if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
      written += static_cast<int64_t>(chunk.size());
    }
    ::close(fd);
  }
  ~GeneratedText() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  GeneratedText(const GeneratedText&) = delete;
  GeneratedText& operator=(const GeneratedText&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string inputPath(int input) {
  if (input == 0) return std::string(PAGEWATCH_BENCH_PAGES) + "/0040.html";
  static const GeneratedText text;
  return text.path();
}

const char* inputLabel(int input) { return input == 0 ? "page 0040.html" : "100 MB text"; }

// The benchmark's input, open, with its status; -1 (the benchmark skipped)
// when it cannot be read.
int openInput(benchmark::State& state, struct stat& status) {
  const int fd = ::open(inputPath(static_cast<int>(state.range(0))).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0 && ::fstat(fd, &status) == 0) return fd;
  state.SkipWithError("input not readable");
  if (fd >= 0) ::close(fd);
  return -1;
}

void BM_SignatureOfFile(benchmark::State& state) {
  struct stat status {};
  const int fd = openInput(state, status);
  if (fd < 0) return;
  SignatureResult result;
  for (auto _ : state) {
    result = signatureOfFile(fd);
    benchmark::DoNotOptimize(result);
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * status.st_size);
  state.SetLabel(std::string(inputLabel(static_cast<int>(state.range(0)))) + " " +
                 (result.error ? result.error.message() : result.signature));
}

void BM_FuzzyBytes(benchmark::State& state) {
  struct stat status {};
  const int fd = openInput(state, status);
  if (fd < 0) return;
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  const bool whole = ::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  if (!whole) {
    state.SkipWithError("input not readable");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(signatureOfBytes(bytes));
  state.SetBytesProcessed(state.iterations() * status.st_size);
  state.SetLabel(inputLabel(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_SignatureOfFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FuzzyBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace similarity

BENCHMARK_MAIN();
