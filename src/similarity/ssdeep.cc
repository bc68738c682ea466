// SPDX-License-Identifier: MIT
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
bool isTrigger(uint64_t rollingSum, int64_t blockSize) {
  const uint64_t next = rollingSum + 1;
  const auto size = static_cast<uint64_t>(blockSize);
  const uint64_t lowBits = (size & (~size + 1)) - 1;  // 2^k - 1
  return (next & lowBits) == 0 && isMultipleOf3(next);
}

char pieceChar(uint32_t pieceHash) { return Base64Alphabet[pieceHash & 63]; }

// Serves bytes held in memory; reads never fail.
class BytesReader final : public Reader {
 public:
  explicit BytesReader(std::string_view bytes) : bytes_(bytes) {}
  ReadResult read(std::span<unsigned char> buffer) override {
    const std::size_t count = std::min(buffer.size(), bytes_.size() - std::min(bytes_.size(), position_));
    std::copy_n(bytes_.data() + position_, count, buffer.data());
    position_ += count;
    return {count, {}};
  }
  SeekResult seek(int64_t offset, SeekOrigin origin) override {
    const auto base = origin == SeekOrigin::Start     ? int64_t{0}
                      : origin == SeekOrigin::Current ? static_cast<int64_t>(position_)
                                                      : static_cast<int64_t>(bytes_.size());
    if (base + offset < 0) return {0, std::make_error_code(std::errc::invalid_argument)};
    position_ = static_cast<std::size_t>(base + offset);
    return {base + offset, {}};
  }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

}  // namespace

ReadResult DescriptorReader::read(std::span<unsigned char> buffer) {
  for (;;) {
    const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
    if (count >= 0) return {static_cast<std::size_t>(count), {}};
    if (errno != EINTR) return {0, lastError()};
  }
}

SeekResult DescriptorReader::seek(int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::Start     ? SEEK_SET
                     : origin == SeekOrigin::Current ? SEEK_CUR
                                                     : SEEK_END;
  const off_t position = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (position < 0) return {0, lastError()};
  return {static_cast<int64_t>(position), {}};
}

std::span<const unsigned char> BufferedReader::next() {
  if (finished_) return {};
  const ReadResult got = source_.read(buffer_);
  finished_ = got.count == 0 || static_cast<bool>(got.error);
  return {buffer_.data(), got.count};
}

TriggerTally::TriggerTally(int64_t blockSize)
    : level_(std::countr_zero(static_cast<uint64_t>(blockSize / MinBlockSize))),
      smallestLevel_(std::max(0, std::min(level_ - 4, 4))),
      smallest_(MinBlockSize << smallestLevel_) {}

void TriggerTally::count(uint64_t rollingSum) {
  // A multiple of 3, so a trigger point of 3 x 2^k whenever 2^k divides it.
  const int twos = std::min(std::countr_zero(rollingSum + 1), level_);
  for (int k = smallestLevel_; k <= twos; ++k) ++triggers_[k];
}

int64_t TriggerTally::nextBlockSize() const {
  for (int k = level_ - 1; k >= smallestLevel_; --k) {
    if (triggers_[k] >= MaxPieceStringLength / 2) return MinBlockSize << k;
  }
  return smallestLevel_ == 0 ? 0 : smallest_ / 2;
}

SignatureState newSignatureState() { return {}; }

void setBlockSize(SignatureState& state, int64_t fileSize) {
  // 64 x blockSize < fileSize, compared against fileSize / 64 rounded up so
  // that a huge trusted size cannot overflow.
  const int64_t ceilingOfSixtyFourth = fileSize / 64 + (fileSize % 64 > 0 ? 1 : 0);
  state.blockSize = MinBlockSize;
  while (state.blockSize < ceilingOfSixtyFourth) state.blockSize *= 2;
}

uint32_t stepPieceHash(uint8_t byte, uint32_t hash) { return (hash * HashPrime) ^ byte; }

void rollByte(RollingState& state, uint8_t byte) {
  state.h2 = state.h2 - state.h1 + RollingWindow * byte;
  state.h1 = state.h1 + byte - state.window[state.n];
  state.window[state.n] = byte;
  state.n = state.n + 1 == RollingWindow ? 0 : state.n + 1;
  state.h3 = (state.h3 << 5) ^ byte;
}

uint32_t rollSum(const RollingState& state) {
  return state.h1 + state.h2 + state.h3;
}

void feedByte(SignatureState& state, uint8_t byte, TriggerTally& tally) {
  state.pieceHash1 = stepPieceHash(byte, state.pieceHash1);
  state.pieceHash2 = stepPieceHash(byte, state.pieceHash2);
  rollByte(state.rolling, byte);
  const uint64_t rollingSum = rollSum(state.rolling);
  // Trigger points of the counted smaller block sizes are rare enough that
  // the common byte still takes a single test.
  if (!isTrigger(rollingSum, tally.smallest())) return;
  tally.count(rollingSum);
  if (!isTrigger(rollingSum, state.blockSize)) return;
  // A full string stops taking characters; its last piece then runs on to
  // the end of the input.
  if (state.pieces1.size() < MaxPieceStringLength - 1) {
    state.pieces1.append(pieceChar(state.pieceHash1));
    state.pieceHash1 = HashInit;
  }
  if (isTrigger(rollingSum, 2 * state.blockSize) &&
      state.pieces2.size() < MaxPieceStringLength / 2 - 1) {
    state.pieces2.append(pieceChar(state.pieceHash2));
    state.pieceHash2 = HashInit;
  }
}

void runPass(SignatureState& state, BufferedReader& reader, TriggerTally& tally) {
  // A local copy that nothing else can alias, so that the compiler keeps it
  // in registers across the bytes.
  SignatureState pass = state;
  pass.rolling = {};
  for (auto bytes = reader.next(); !bytes.empty(); bytes = reader.next()) {
    for (const uint8_t byte : bytes) feedByte(pass, byte, tally);
  }
  state = pass;
}

SignatureResult signatureOfReader(Reader& source, int64_t fileSize) {
  if (fileSize < MinFileSize) return {{}, ErrFileTooSmall};
  SignatureState state = newSignatureState();
  setBlockSize(state, fileSize);
  for (;;) {
    if (const SeekResult moved = source.seek(0, SeekOrigin::Start); moved.error) {
      return {{}, moved.error};
    }
    BufferedReader reader(source);
    TriggerTally tally(state.blockSize);
    runPass(state, reader, tally);
    if (state.pieces1.size() >= MaxPieceStringLength / 2) break;
    state.blockSize = tally.nextBlockSize();
    if (state.blockSize == 0) return {{}, ErrBlockSizeTooSmall};
    state.pieceHash1 = state.pieceHash2 = HashInit;
    state.pieces1.clear();
    state.pieces2.clear();
  }
  if (rollSum(state.rolling) != 0) {
    state.pieces1.append(pieceChar(state.pieceHash1));
    state.pieces2.append(pieceChar(state.pieceHash2));
  }
  std::string signature = std::to_string(state.blockSize);
  signature.append(":").append(state.pieces1.view());
  signature.append(":").append(state.pieces2.view());
  return {std::move(signature), {}};
}

SignatureResult signatureOfBytes(std::string_view bytes) {
  BytesReader reader(bytes);
  return signatureOfReader(reader, static_cast<int64_t>(bytes.size()));
}

SignatureResult signatureOfFile(int fd) {
  DescriptorReader file(fd);
  const SeekResult start = file.seek(0, SeekOrigin::Current);
  if (start.error) return {{}, start.error};
  if (const SeekResult moved = file.seek(0, SeekOrigin::Start); moved.error) {
    return {{}, moved.error};
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) return {{}, lastError()};
  SignatureResult result = signatureOfReader(file, static_cast<int64_t>(status.st_size));
  if (result.error) return result;
  result.error = file.seek(start.position, SeekOrigin::Start).error;
  return result;
}

}  // namespace similarity
