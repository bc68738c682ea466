#include "similarity/ssdeep.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <limits>

namespace similarity {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// s mod B == B - 1 exactly when B divides s + 1. B is always 3 x 2^k, so
// 2^k is tested with a mask and 3 without a division: none per byte. 64
// bits, because s + 1 reaches 2^32.
bool isTrigger(uint64_t s, int64_t blockSize) {
  const uint64_t next = s + 1;
  const auto b = static_cast<uint64_t>(blockSize);
  const uint64_t lowBits = (b & (~b + 1)) - 1;  // 2^k - 1
  return (next & lowBits) == 0 && isMultipleOf3(next);
}

char pieceChar(uint32_t blockHash) { return b64[blockHash & 63]; }

}  // namespace

ReadResult descriptorReader::read(std::span<unsigned char> buffer) {
  for (;;) {
    const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
    if (count >= 0) return {static_cast<std::size_t>(count), {}};
    if (errno != EINTR) return {0, lastError()};
  }
}

SeekResult descriptorReader::seek(int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::start     ? SEEK_SET
                     : origin == SeekOrigin::current ? SEEK_CUR
                                                     : SEEK_END;
  const off_t position = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (position < 0) return {0, lastError()};
  return {static_cast<int64_t>(position), {}};
}

std::span<const unsigned char> bufferedReader::next() {
  if (finished_) return {};
  const ReadResult got = source_.read(buffer_);
  finished_ = got.count == 0 || static_cast<bool>(got.error);
  return {buffer_.data(), got.count};
}

triggerTally::triggerTally(int64_t blockSize)
    : level_(std::countr_zero(static_cast<uint64_t>(blockSize / blockMin))),
      smallestLevel_(std::max(0, std::min(level_ - 4, 4))),
      smallest_(blockMin << smallestLevel_) {}

void triggerTally::count(uint64_t rollingSum) {
  // A multiple of 3, so a trigger point of 3 x 2^k whenever 2^k divides it.
  const int twos = std::min(std::countr_zero(rollingSum + 1), level_);
  for (int k = smallestLevel_; k <= twos; ++k) ++triggers_[k];
}

int64_t triggerTally::nextBlockSize() const {
  for (int k = level_ - 1; k >= smallestLevel_; --k) {
    if (triggers_[k] >= spamSumLength / 2) return blockMin << k;
  }
  return smallestLevel_ == 0 ? 0 : smallest_ / 2;
}

ssdeepState newSsdeepState() { return {}; }

void setBlockSize(ssdeepState& state, int64_t n) {
  // 64 x blockSize < n, compared against n / 64 rounded up so that a huge
  // trusted size cannot overflow.
  const int64_t ceilingOfSixtyFourth = n / 64 + (n % 64 > 0 ? 1 : 0);
  state.blockSize = blockMin;
  while (state.blockSize < ceilingOfSixtyFourth) state.blockSize *= 2;
}

uint32_t sumHash(uint8_t c, uint32_t h) { return (h * hashPrime) ^ c; }

void rollHash(rollingState& state, uint8_t c) {
  state.h2 = state.h2 - state.h1 + rollingWindow * c;
  state.h1 = state.h1 + c - state.window[state.n];
  state.window[state.n] = c;
  state.n = state.n + 1 == rollingWindow ? 0 : state.n + 1;
  state.h3 = (state.h3 << 5) ^ c;
}

uint32_t rollSum(const rollingState& state) {
  return state.h1 + state.h2 + state.h3;
}

void processByte(ssdeepState& state, uint8_t b, triggerTally& tally) {
  state.blockHash1 = sumHash(b, state.blockHash1);
  state.blockHash2 = sumHash(b, state.blockHash2);
  rollHash(state.rollingState, b);
  const uint64_t s = rollSum(state.rollingState);
  // Trigger points of the counted smaller block sizes are rare enough that
  // the common byte still takes a single test.
  if (!isTrigger(s, tally.smallest())) return;
  tally.count(s);
  if (!isTrigger(s, state.blockSize)) return;
  // A full string stops taking characters; its last piece then runs on to
  // the end of the input.
  if (state.hashString1.size() < spamSumLength - 1) {
    state.hashString1.append(pieceChar(state.blockHash1));
    state.blockHash1 = hashInit;
  }
  if (isTrigger(s, 2 * state.blockSize) &&
      state.hashString2.size() < spamSumLength / 2 - 1) {
    state.hashString2.append(pieceChar(state.blockHash2));
    state.blockHash2 = hashInit;
  }
}

void process(ssdeepState& state, bufferedReader& reader, triggerTally& tally) {
  // A local copy that nothing else can alias, so that the compiler keeps it
  // in registers across the bytes.
  ssdeepState pass = state;
  pass.rollingState = {};
  for (auto bytes = reader.next(); !bytes.empty(); bytes = reader.next()) {
    for (const uint8_t b : bytes) processByte(pass, b, tally);
  }
  state = pass;
}

SignatureResult FuzzyReader(Reader& f, int64_t fileSize) {
  if (fileSize < minFileSize) return {{}, ErrFileTooSmall};
  ssdeepState state = newSsdeepState();
  setBlockSize(state, fileSize);
  for (;;) {
    if (const SeekResult moved = f.seek(0, SeekOrigin::start); moved.error) {
      return {{}, moved.error};
    }
    bufferedReader reader(f);
    triggerTally tally(state.blockSize);
    process(state, reader, tally);
    if (state.hashString1.size() >= spamSumLength / 2) break;
    state.blockSize = tally.nextBlockSize();
    if (state.blockSize == 0) return {{}, ErrBlockSizeTooSmall};
    state.blockHash1 = state.blockHash2 = hashInit;
    state.hashString1.clear();
    state.hashString2.clear();
  }
  if (rollSum(state.rollingState) != 0) {
    state.hashString1.append(pieceChar(state.blockHash1));
    state.hashString2.append(pieceChar(state.blockHash2));
  }
  std::string signature = std::to_string(state.blockSize);
  signature.append(":").append(state.hashString1.view());
  signature.append(":").append(state.hashString2.view());
  return {std::move(signature), {}};
}

SignatureResult FuzzyFile(int fd) {
  descriptorReader file(fd);
  const SeekResult entry = file.seek(0, SeekOrigin::current);
  if (entry.error) return {{}, entry.error};
  if (const SeekResult moved = file.seek(0, SeekOrigin::start); moved.error) {
    return {{}, moved.error};
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) return {{}, lastError()};
  SignatureResult result = FuzzyReader(file, static_cast<int64_t>(status.st_size));
  if (result.error) return result;
  result.error = file.seek(entry.position, SeekOrigin::start).error;
  return result;
}

}  // namespace similarity
