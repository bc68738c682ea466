// SPDX-License-Identifier: MIT
// Throughput of the fuzzy signature over a real page and a large text file.
// bytes_per_second is per call (file size / time); pass_bytes_per_second
// counts every pass a call made; BM_Pass times one pass alone.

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

// Counts the passes of a call: each pass starts with a move to the start.
class PassCounter final : public Reader {
 public:
  explicit PassCounter(Reader& source) : source_(source) {}
  ReadResult read(std::span<unsigned char> buffer) override { return source_.read(buffer); }
  SeekResult seek(int64_t offset, SeekOrigin origin) override {
    passes += origin == SeekOrigin::Start && offset == 0;
    return source_.seek(offset, origin);
  }
  int passes = 0;

 private:
  Reader& source_;
};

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

void BM_FuzzyFile(benchmark::State& state) {
  struct stat status {};
  const int fd = openInput(state, status);
  if (fd < 0) return;
  DescriptorReader file(fd);
  PassCounter counter(file);
  const SignatureResult once = signatureOfReader(counter, status.st_size);
  for (auto _ : state) {
    SignatureResult result = signatureOfFile(fd);
    benchmark::DoNotOptimize(result);
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * status.st_size);
  state.counters["passes"] = counter.passes;
  state.counters["pass_bytes_per_second"] = benchmark::Counter(
      static_cast<double>(status.st_size) * counter.passes, benchmark::Counter::kIsIterationInvariantRate,
      benchmark::Counter::kIs1024);
  state.SetLabel(std::string(inputLabel(static_cast<int>(state.range(0)))) + " " +
                 (once.error ? once.error.message() : once.signature));
}

// One pass at the first block size, as the first pass of a call makes it.
void BM_Pass(benchmark::State& state) {
  struct stat status {};
  const int fd = openInput(state, status);
  if (fd < 0) return;
  DescriptorReader file(fd);
  for (auto _ : state) {
    SignatureState signature = newSignatureState();
    setBlockSize(signature, status.st_size);
    file.seek(0, SeekOrigin::Start);
    BufferedReader reader(file);
    TriggerTally tally(signature.blockSize);
    runPass(signature, reader, tally);
    benchmark::DoNotOptimize(signature);
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * status.st_size);
  state.SetLabel(inputLabel(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_FuzzyFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace similarity

BENCHMARK_MAIN();
