// SPDX-License-Identifier: MIT
#include "similarity/ssdeep.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <utility>

#include "similarity/piece_hashes.h"
#include "similarity/trigger_scan.h"

namespace similarity {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// Block size 3 x 2^level. The rolling sum plus one is at most 2^32, below
// 3 x 2^31, so no level above 30 has a trigger point; level 31 only serves
// as the second string of level 30.
constexpr int TopTriggerLevel = 30;
constexpr int LevelCount = TopTriggerLevel + 2;
constexpr int64_t FirstStringLimit = MaxPieceStringLength - 1;       // 63
constexpr int64_t SecondStringLimit = MaxPieceStringLength / 2 - 1;  // 31
constexpr int64_t EnoughCharacters = MaxPieceStringLength / 2;       // 32

char pieceChar(uint32_t pieceHash) { return Base64Alphabet[pieceHash & 63]; }

// The level of the first block size: the smallest 3 x 2^k with
// 64 x 3 x 2^k >= fileSize, against fileSize / 64 rounded up so that a huge
// trusted size cannot overflow.
int firstLevel(int64_t fileSize) {
  const int64_t ceilingOfSixtyFourth = fileSize / 64 + (fileSize % 64 > 0 ? 1 : 0);
  int level = 0;
  while ((MinBlockSize << level) < ceilingOfSixtyFourth) ++level;
  return level;
}

// What one level's pass would hold: the halving procedure settles on the
// largest level at or below the first whose trigger count reaches 32, and
// its two strings are the characters of the first 63 trigger points of that
// level and of the first 31 of the next. A full string's last piece runs to
// the end, so each level keeps a piece hash that resets at every trigger
// point and, from its 31st and its 63rd trigger point on, the hashes that
// run to the end.
struct Level {
  int64_t triggers = 0;
  char chars[FirstStringLimit] = {};
  int64_t ends[FirstStringLimit] = {};  // offsets of the first trigger points
  uint32_t piece = HashInit;       // since the last trigger point
  uint32_t after31st = HashInit;   // since the 31st: the second string's last piece
  uint32_t after63rd = HashInit;   // since the 63rd: the first string's last piece
  // Where each of the three hashes started: hashes that started at the same
  // offset are equal, and only one of them is computed.
  int64_t pieceFrom = 0;
  int64_t after31stFrom = 0;
  int64_t after63rdFrom = 0;
};

// Every block size's signature in one read. A pass at level k gives
// min(count of level k, 63) first characters and fails below 32, and every
// trigger point of level k + 1 is one of level k, so the halving procedure
// settles on the largest level at or below the first with 32 trigger
// points. Which levels are still worth following: a trigger count only
// grows, so once a level at or below the first one has 32 trigger points
// (the highest such is `chosenFloor_`), the procedure can only settle on it
// or on a level above it, and the levels below are never chosen; nor is any
// level below chosenFloor_ + 1 the second string of the chosen one. Their
// hashes are dropped, and trigger points are looked for only at the lowest
// level whose piece hash still resets: the others' counts no longer matter
// (below chosenFloor_) or have reached 63, which decides everything about
// them.
//
// Without piece hashes (withPieces false) it only counts and places the
// trigger points, for a caller that holds the bytes and hashes the pieces of
// the chosen level afterwards.
class OneRead {
 public:
  OneRead(int64_t fileSize, bool withPieces)
      : top_(std::min(firstLevel(fileSize), TopTriggerLevel)), withPieces_(withPieces) {
    refreshChains();
  }

  void feed(const unsigned char* bytes, std::size_t size) {
    trigger_.start(bytes, size);
    std::size_t from = 0;
    while (from < size) {
      const std::size_t trigger = scanFloor_ < LevelCount ? trigger_.find(from, scanFloor_) : size;
      // The byte of a trigger point belongs to the piece that it ends.
      const std::size_t end = std::min(size, trigger + 1);
      if (withPieces_) hashPieces(bytes + from, end - from);
      if (trigger < size) atTrigger(trigger_.levelAt(trigger), offset_ + static_cast<int64_t>(trigger));
      from = end;
    }
    trigger_.finish();
    offset_ += static_cast<int64_t>(size);
  }

  // Whether a level reached 32 trigger points: else no block size gives enough characters.
  bool settled() const { return levels_[chosenFloor_].triggers >= EnoughCharacters; }
  int chosenLevel() const { return chosenFloor_; }
  const Level& level(int k) const { return levels_[k]; }
  bool endSumIsZero() const { return trigger_.endSum() == 0; }

  // With pieces only.
  SignatureResult finish() const {
    if (!settled()) return {{}, ErrBlockSizeTooSmall};
    const Level& first = levels_[chosenFloor_];
    const Level& second = levels_[chosenFloor_ + 1];
    return {formatSignature(chosenFloor_, first.chars, first.triggers < FirstStringLimit ? first.piece : first.after63rd,
                            second.chars, second.triggers < SecondStringLimit ? second.piece : second.after31st),
            {}};
  }

  // The signature text at the chosen level from the characters of its first
  // trigger points and of the next level's, and the hashes of the two last pieces.
  std::string formatSignature(int chosen, const char* firstChars, uint32_t firstLast, const char* secondChars,
                              uint32_t secondLast) const {
    std::string signature = std::to_string(MinBlockSize << chosen) + ":";
    signature.append(firstChars, static_cast<std::size_t>(std::min(levels_[chosen].triggers, FirstStringLimit)));
    if (!endSumIsZero()) signature += pieceChar(firstLast);
    signature += ":";
    signature.append(secondChars,
                     static_cast<std::size_t>(std::min(levels_[chosen + 1].triggers, SecondStringLimit)));
    if (!endSumIsZero()) signature += pieceChar(secondLast);
    return signature;
  }

 private:
  bool firstNeeded(int level) const { return level >= chosenFloor_ && level <= top_; }
  bool secondNeeded(int level) const { return level > chosenFloor_ && level <= top_ + 1; }

  bool pieceResets(int level) const {
    const int64_t triggers = levels_[level].triggers;
    return (firstNeeded(level) && triggers < FirstStringLimit) ||
           (secondNeeded(level) && triggers < SecondStringLimit);
  }

  // A trigger point of every level from scanFloor_ to `level`.
  void atTrigger(int level, int64_t offset) {
    for (int k = scanFloor_; k <= std::min(level, top_ + 1); ++k) {
      Level& l = levels_[k];
      if (l.triggers < FirstStringLimit) {
        l.chars[l.triggers] = pieceChar(l.piece);
        l.ends[l.triggers] = offset;
        l.piece = HashInit;
        l.pieceFrom = offset + 1;
      }
      ++l.triggers;
      if (l.triggers == SecondStringLimit) l.after31stFrom = offset + 1;
      if (l.triggers == FirstStringLimit) l.after63rdFrom = offset + 1;
    }
    for (int k = top_; k > chosenFloor_; --k) {
      if (levels_[k].triggers >= EnoughCharacters) {
        chosenFloor_ = k;
        break;
      }
    }
    refreshChains();
  }

  void refreshChains() {
    scanFloor_ = chosenFloor_;
    while (scanFloor_ < LevelCount && !(scanFloor_ <= top_ + 1 && pieceResets(scanFloor_))) ++scanFloor_;
    if (!withPieces_) return;
    chainCount_ = 0;
    copyCount_ = 0;
    for (int k = chosenFloor_; k <= top_ + 1; ++k) {
      Level& l = levels_[k];
      if (pieceResets(k)) follow(&l.piece, l.pieceFrom);
      if (secondNeeded(k) && l.triggers >= SecondStringLimit) follow(&l.after31st, l.after31stFrom);
      if (firstNeeded(k) && l.triggers >= FirstStringLimit) follow(&l.after63rd, l.after63rdFrom);
    }
  }

  // Hashes hash from here on, or copies the one that started where it did.
  void follow(uint32_t* hash, int64_t from) {
    for (int i = 0; i < chainCount_; ++i) {
      if (chainFrom_[i] == from) {
        copies_[copyCount_++] = {hash, chains_[i]};
        return;
      }
    }
    chainFrom_[chainCount_] = from;
    chains_[chainCount_++] = hash;
  }

  void hashPieces(const unsigned char* bytes, std::size_t size) {
    advancePieceHashes({chains_.data(), static_cast<std::size_t>(chainCount_)}, bytes, size);
    for (int i = 0; i < copyCount_; ++i) *copies_[i].first = *copies_[i].second;
  }

  int top_;               // the highest level that can be chosen
  int chosenFloor_ = 0;   // the lowest level that can still be chosen
  int scanFloor_ = 0;     // the lowest level whose trigger points matter
  std::array<Level, LevelCount> levels_{};
  bool withPieces_;
  // The hashes computed, where each started, and the ones copied from them.
  std::array<uint32_t*, 3 * LevelCount> chains_{};
  std::array<int64_t, 3 * LevelCount> chainFrom_{};
  int chainCount_ = 0;
  std::array<std::pair<uint32_t*, const uint32_t*>, 3 * LevelCount> copies_{};
  int copyCount_ = 0;
  int64_t offset_ = 0;  // of the bytes of the current feed
  TriggerScan trigger_;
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

SignatureResult signatureOfReader(Reader& source, int64_t fileSize) {
  if (fileSize < MinFileSize) return {{}, ErrFileTooSmall};
  if (const SeekResult moved = source.seek(0, SeekOrigin::Start); moved.error) {
    return {{}, moved.error};
  }
  OneRead signature(fileSize, true);
  const auto buffer = std::make_unique<unsigned char[]>(ReadBufferSize);
  for (;;) {
    const ReadResult got = source.read({buffer.get(), ReadBufferSize});
    signature.feed(buffer.get(), got.count);
    if (got.count == 0 || got.error) break;
  }
  return signature.finish();
}

namespace {

// One piece string of bytes held in memory: its pieces end at the first
// `count` trigger points of its level, and its last piece runs to the end.
struct PieceWalk {
  PieceWalk(const Level& level, int64_t limit) : ends(level.ends), count(std::min(level.triggers, limit)) {}

  int64_t nextEnd(int64_t size) const { return next < count ? ends[next] + 1 : size; }

  // A trigger point on the last byte still ends a piece: the last piece is then empty.
  void endPieceAt(int64_t end) {
    if (next < count && ends[next] + 1 == end) {
      chars[static_cast<std::size_t>(next++)] = pieceChar(hash);
      hash = HashInit;
    }
  }

  const int64_t* ends;
  int64_t count;
  int64_t next = 0;
  uint32_t hash = HashInit;
  std::array<char, FirstStringLimit> chars{};
};

}  // namespace

// The bytes are all at hand, so the pieces are hashed once the trigger
// points are known, and only at the chosen level and the next: two hashes
// per byte, which run side by side.
SignatureResult signatureOfBytes(std::string_view bytes) {
  const auto size = static_cast<int64_t>(bytes.size());
  if (size < MinFileSize) return {{}, ErrFileTooSmall};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  OneRead triggers(size, false);
  triggers.feed(data, bytes.size());
  if (!triggers.settled()) return {{}, ErrBlockSizeTooSmall};
  const int chosen = triggers.chosenLevel();
  PieceWalk first(triggers.level(chosen), FirstStringLimit), second(triggers.level(chosen + 1), SecondStringLimit);
  uint32_t* const both[2] = {&first.hash, &second.hash};
  for (int64_t from = 0, end = 0; end < size; from = end) {
    end = std::min(first.nextEnd(size), second.nextEnd(size));
    advancePieceHashes(both, data + from, static_cast<std::size_t>(end - from));
    first.endPieceAt(end);
    second.endPieceAt(end);
  }
  return {triggers.formatSignature(chosen, first.chars.data(), first.hash, second.chars.data(), second.hash), {}};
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
