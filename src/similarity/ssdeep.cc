// SPDX-License-Identifier: MIT
#include "similarity/ssdeep.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <utility>

#include "similarity/kernels.h"
#include "similarity/level_choice.h"
#include "similarity/trigger_scan.h"

namespace similarity {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

char pieceChar(uint32_t pieceHash) { return Base64Alphabet[pieceHash & 63]; }

// "<block size>:<first string>:<second string>": the characters of each
// string's first trigger points and, unless the rolling sum ends at 0, one
// for its last piece.
std::string formatSignature(std::size_t level, std::string_view first, uint32_t firstLast, std::string_view second,
                            uint32_t secondLast, bool endSumIsZero) {
  std::string signature = std::to_string(MinBlockSize << level) + ":";
  signature += first;
  if (!endSumIsZero) signature += pieceChar(firstLast);
  signature += ":";
  signature += second;
  if (!endSumIsZero) signature += pieceChar(secondLast);
  return signature;
}

std::size_t firstStringLength(const LevelChoice& choice, std::size_t level) {
  return static_cast<std::size_t>(std::min(choice.triggers(level), FirstStringLimit));
}
std::size_t secondStringLength(const LevelChoice& choice, std::size_t level) {
  return static_cast<std::size_t>(std::min(choice.triggers(level), SecondStringLimit));
}

// Every level's trigger points in one read, with what a kind of `Pieces`
// does at each (see docs/signature.md). Pieces supplies:
//   void hash(const unsigned char* bytes, std::size_t size): bytes up to and
//     including the next trigger point of choice.scanFloor()
//   void endPiece(std::size_t level, int64_t triggersBefore, int64_t offset):
//     a trigger point at offset ends a piece of level
//   void track(const LevelChoice& choice): after the choice moved on
template <typename Pieces>
class OneRead {
 public:
  // trigger: the rolling state of the bytes before, for a read that goes on
  // from another.
  explicit OneRead(const LevelChoice& choice, const TriggerScan& trigger = {}) : choice_(choice), trigger_(trigger) {
    pieces_.track(choice_);
  }

  // For the growing choice: the input holds at least size bytes.
  void sizeAtLeast(int64_t size) {
    if (choice_.sizeAtLeast(size)) pieces_.track(choice_);
  }

  void feed(const unsigned char* bytes, std::size_t size) {
    trigger_.start(bytes, size);
    std::size_t from = 0;
    while (from < size) {
      const std::size_t floor = choice_.scanFloor();
      const std::size_t trigger = floor < LevelCount ? trigger_.find(from, floor) : size;
      // The byte of a trigger point belongs to the piece that it ends.
      const std::size_t end = std::min(size, trigger + 1);
      pieces_.hash(bytes + from, end - from);
      if (trigger < size) atTrigger(trigger_.levelAt(trigger), offset_ + static_cast<int64_t>(trigger));
      from = end;
    }
    trigger_.finish();
    offset_ += static_cast<int64_t>(size);
  }

  // Counts the trigger points of the bytes to come, without hashing, and
  // drops at once the levels that their counts rule out: none of their
  // pieces, before these bytes or in them, reaches the signature.
  template <typename Counts>
  void dropLevelsRuledOutBy(const unsigned char* bytes, std::size_t size) {
    OneRead<Counts> ahead(choice_, trigger_);
    ahead.feed(bytes, size);
    if (choice_.raiseFloorTo(ahead.choice().chosen())) pieces_.track(choice_);
  }

  const LevelChoice& choice() const { return choice_; }
  const Pieces& pieces() const { return pieces_; }
  bool endSumIsZero() const { return trigger_.endSum() == 0; }
  int64_t size() const { return offset_; }

 private:
  void atTrigger(std::size_t level, int64_t offset) {
    for (std::size_t k = choice_.scanFloor(); k <= choice_.lastCounted(level); ++k) {
      pieces_.endPiece(k, choice_.triggers(k), offset);
    }
    choice_.count(level);
    pieces_.track(choice_);
  }

  LevelChoice choice_;
  Pieces pieces_;
  int64_t offset_ = 0;  // of the bytes of the current feed
  TriggerScan trigger_;
};

// The piece strings of every level that can still be chosen, hashed as the
// bytes stream past. A full string's last piece runs to the end, so each
// level keeps a hash that restarts at every trigger point and, from its 31st
// and its 63rd trigger point on, the hashes of the two strings' last pieces.
class StreamedPieces {
 public:
  void hash(const unsigned char* bytes, std::size_t size) {
    advancePieceHashes({computed_.data(), computedCount_}, bytes, size);
    for (std::size_t i = 0; i < sharedCount_; ++i) *shared_[i].copy = *shared_[i].source;
  }

  void endPiece(std::size_t level, int64_t triggersBefore, int64_t offset) {
    Level& at = levels_[level];
    if (triggersBefore == 0) at.piece = fromStart_;
    if (triggersBefore < FirstStringLimit) {
      at.chars[static_cast<std::size_t>(triggersBefore)] = pieceChar(at.piece);
      at.piece = HashInit;
      at.pieceFrom = offset + 1;
    }
    if (triggersBefore + 1 == SecondStringLimit) at.secondTailFrom = offset + 1;
    if (triggersBefore + 1 == FirstStringLimit) at.firstTailFrom = offset + 1;
  }

  // Only the hashes the choice still needs are advanced; hashes that started
  // at the same offset are equal, so only one of them is computed. A level
  // without a trigger point has none above it: all of those share one hash.
  void track(const LevelChoice& choice) {
    computedCount_ = 0;
    sharedCount_ = 0;
    for (std::size_t k = choice.chosen(); k <= choice.highestNeeded(); ++k) {
      Level& at = levels_[k];
      const int64_t count = choice.triggers(k);
      if (count == 0) {
        follow(&fromStart_, 0);
        break;
      }
      if (choice.pieceResets(k)) follow(&at.piece, at.pieceFrom);
      if (choice.secondNeeded(k) && count >= SecondStringLimit) follow(&at.secondTail, at.secondTailFrom);
      if (choice.firstNeeded(k) && count >= FirstStringLimit) follow(&at.firstTail, at.firstTailFrom);
    }
  }

  SignatureResult signature(const LevelChoice& choice, bool endSumIsZero) const {
    if (!choice.settled()) return {{}, ErrBlockSizeTooSmall};
    const std::size_t chosen = choice.chosen();
    const Level& first = levels_[chosen];
    const Level& second = levels_[chosen + 1];
    const int64_t firstCount = choice.triggers(chosen), secondCount = choice.triggers(chosen + 1);
    const uint32_t secondPiece = secondCount == 0 ? fromStart_ : second.piece;
    return {formatSignature(chosen, {first.chars, firstStringLength(choice, chosen)},
                            firstCount < FirstStringLimit ? first.piece : first.firstTail,
                            {second.chars, secondStringLength(choice, chosen + 1)},
                            secondCount < SecondStringLimit ? secondPiece : second.secondTail, endSumIsZero),
            {}};
  }

 private:
  struct Level {
    char chars[FirstStringLimit] = {};  // of the first trigger points
    uint32_t piece = HashInit;          // since the last trigger point, once there is one
    uint32_t secondTail = HashInit;     // since the 31st: the second string's last piece
    uint32_t firstTail = HashInit;      // since the 63rd: the first string's last piece
    int64_t pieceFrom = 0;              // where each of the three started
    int64_t secondTailFrom = 0;
    int64_t firstTailFrom = 0;
  };
  struct SharedHash {
    uint32_t* copy;
    const uint32_t* source;
  };

  // Computes hash from here on, or copies the one that started where it did.
  // The levels' hashes come in order, so an equal one is most often the last.
  void follow(uint32_t* hash, int64_t from) {
    for (std::size_t i = computedCount_; i-- > 0;) {
      if (computedFrom_[i] == from) {
        shared_[sharedCount_++] = {hash, computed_[i]};
        return;
      }
    }
    computedFrom_[computedCount_] = from;
    computed_[computedCount_++] = hash;
  }

  std::array<Level, LevelCount> levels_{};
  uint32_t fromStart_ = HashInit;  // the piece of every level without a trigger point
  std::array<uint32_t*, 3 * LevelCount> computed_{};
  std::array<int64_t, 3 * LevelCount> computedFrom_{};
  std::size_t computedCount_ = 0;
  std::array<SharedHash, 3 * LevelCount> shared_{};
  std::size_t sharedCount_ = 0;
};

// Nothing but the counts of LevelChoice.
struct CountsOnly {
  void hash(const unsigned char*, std::size_t) {}
  void endPiece(std::size_t, int64_t, int64_t) {}
  void track(const LevelChoice&) {}
};

// Only where each level's first trigger points are: for bytes at hand,
// whose pieces are hashed afterwards at the chosen level alone.
class TriggerEnds {
 public:
  void hash(const unsigned char*, std::size_t) {}
  void endPiece(std::size_t level, int64_t triggersBefore, int64_t offset) {
    if (triggersBefore < FirstStringLimit) ends_[level][static_cast<std::size_t>(triggersBefore)] = offset;
  }
  void track(const LevelChoice&) {}
  const int64_t* of(std::size_t level) const { return ends_[level].data(); }

 private:
  std::array<std::array<int64_t, FirstStringLimit>, LevelCount> ends_{};
};

}  // namespace

// A stream whose size is trusted keeps the levels that size allows; one
// whose size is known only at its end keeps every level that any larger size
// could choose.
class SignatureStream::State {
 public:
  explicit State(int64_t trustedSize) : trustedSize_(trustedSize), read_(LevelChoice(trustedSize)) {}
  State() : read_(LevelChoice(LevelChoice::Growing{})) {}

  // The first chunk climbs from level 0 to about the top, with a trigger
  // point every few bytes at the lowest levels: counted first, the climb
  // costs no hashes of the levels it leaves behind.
  void feed(std::string_view bytes) {
    if (bytes.empty()) return;
    if (trustedSize_ < 0) read_.sizeAtLeast(read_.size() + static_cast<int64_t>(bytes.size()));
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (read_.size() == 0) read_.dropLevelsRuledOutBy<CountsOnly>(data, bytes.size());
    read_.feed(data, bytes.size());
  }

  SignatureResult finish() const {
    if ((trustedSize_ < 0 ? read_.size() : trustedSize_) < MinFileSize) return {{}, ErrFileTooSmall};
    return read_.pieces().signature(read_.choice(), read_.endSumIsZero());
  }

 private:
  int64_t trustedSize_ = -1;  // none
  OneRead<StreamedPieces> read_;
};

SignatureStream::SignatureStream() : state_(std::make_unique<State>()) {}
SignatureStream::SignatureStream(int64_t trustedSize) : state_(std::make_unique<State>(trustedSize)) {}
SignatureStream::~SignatureStream() = default;
SignatureStream::SignatureStream(SignatureStream&&) noexcept = default;
SignatureStream& SignatureStream::operator=(SignatureStream&&) noexcept = default;
void SignatureStream::feed(std::string_view bytes) { state_->feed(bytes); }
SignatureResult SignatureStream::finish() const { return state_->finish(); }

SignatureResult signatureOfReader(Reader& source, int64_t fileSize) {
  if (fileSize < MinFileSize) return {{}, ErrFileTooSmall};
  if (const SeekResult moved = source.seek(0, SeekOrigin::Start); moved.error) {
    return {{}, moved.error};
  }
  SignatureStream signature(fileSize);
  const auto buffer = std::make_unique<char[]>(ReadBufferSize);
  for (;;) {
    const ReadResult got = source.read({reinterpret_cast<unsigned char*>(buffer.get()), ReadBufferSize});
    signature.feed({buffer.get(), got.count});
    if (got.count == 0 || got.error) break;
  }
  return signature.finish();
}

namespace {

// The two piece strings of bytes held in memory, the first string's pieces
// ending at its level's first trigger points, the second's at the next
// level's, and the last piece of each running to the end.
class PieceStrings {
 public:
  PieceStrings(const int64_t* firstEnds, std::size_t firstCount, const int64_t* secondEnds, std::size_t secondCount)
      : counts_{firstCount, secondCount} {
    std::size_t i = 0, j = 0;
    while (i < firstCount || j < secondCount) {
      const int64_t first = i < firstCount ? firstEnds[i] : INT64_MAX,
                    second = j < secondCount ? secondEnds[j] : INT64_MAX;
      const int64_t end = std::min(first, second);
      cuts_[cutCount_++] = {static_cast<std::size_t>(end), (first == end ? 1u : 0u) | (second == end ? 2u : 0u)};
      i += first == end ? 1 : 0;
      j += second == end ? 1 : 0;
    }
  }

  // Two walks side by side where a cut of both strings falls near the
  // middle; else both strings from cut to cut, which long pieces take best.
  void hash(const unsigned char* bytes, std::size_t size) {
    std::size_t split = cutCount_, before[2] = {};
    for (std::size_t k = 0, seen[2] = {}; k < cutCount_; ++k) {
      seen[0] += cuts_[k].strings & 1;
      seen[1] += cuts_[k].strings >> 1;
      if (cuts_[k].strings != 3) continue;
      if (split == cutCount_ || distance(cuts_[k].end, size) < distance(cuts_[split].end, size)) {
        split = k;
        before[0] = seen[0];
        before[1] = seen[1];
      }
    }
    if (split == cutCount_ || 4 * distance(cuts_[split].end, size) > size) return hashFromCutToCut(bytes, size);
    const std::size_t middle = cuts_[split].end + 1;
    const PieceWalk walks[2] = {
        {0, middle, cuts_.data(), split, {hashes_[0].data(), hashes_[1].data()}},
        {middle, size, &cuts_[split + 1], cutCount_ - split - 1, {&hashes_[0][before[0]], &hashes_[1][before[1]]}}};
    hashWalks(bytes, size, walks);
  }

  std::string_view chars(std::size_t string) {
    for (std::size_t i = 0; i < counts_[string]; ++i) text_[string][i] = pieceChar(hashes_[string][i]);
    return {text_[string].data(), counts_[string]};
  }
  uint32_t last(std::size_t string) const { return hashes_[string][counts_[string]]; }

 private:
  void hashFromCutToCut(const unsigned char* bytes, std::size_t size) {
    uint32_t hashes[2] = {HashInit, HashInit};
    uint32_t* const both[2] = {&hashes[0], &hashes[1]};
    std::size_t from = 0, ended[2] = {};
    for (std::size_t k = 0; k < cutCount_; ++k) {
      advancePieceHashes(both, bytes + from, cuts_[k].end + 1 - from);
      from = cuts_[k].end + 1;
      for (std::size_t string = 0; string < 2; ++string) {
        if (((cuts_[k].strings >> string) & 1) == 0) continue;
        hashes_[string][ended[string]++] = hashes[string];
        hashes[string] = HashInit;
      }
    }
    advancePieceHashes(both, bytes + from, size - from);
    for (std::size_t string = 0; string < 2; ++string) hashes_[string][ended[string]] = hashes[string];
  }

  // From the end of the piece that ends at `end` to the middle, doubled.
  static std::size_t distance(std::size_t end, std::size_t size) {
    return 2 * end + 1 > size ? 2 * end + 1 - size : size - 2 * end - 1;
  }

  std::size_t counts_[2];
  std::array<Cut, FirstStringLimit + SecondStringLimit> cuts_{};
  std::size_t cutCount_ = 0;
  std::array<std::array<uint32_t, FirstStringLimit + 1>, 2> hashes_{};
  std::array<std::array<char, FirstStringLimit>, 2> text_{};
};

}  // namespace

// The bytes are all at hand, so the pieces are hashed once the trigger
// points are known, and only at the chosen level and the next.
SignatureResult signatureOfBytes(std::string_view bytes) {
  const auto size = static_cast<int64_t>(bytes.size());
  if (size < MinFileSize) return {{}, ErrFileTooSmall};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  OneRead<TriggerEnds> triggers{LevelChoice(size)};
  triggers.feed(data, bytes.size());
  const LevelChoice& choice = triggers.choice();
  if (!choice.settled()) return {{}, ErrBlockSizeTooSmall};
  const std::size_t chosen = choice.chosen();
  PieceStrings strings(triggers.pieces().of(chosen), firstStringLength(choice, chosen),
                       triggers.pieces().of(chosen + 1), secondStringLength(choice, chosen + 1));
  strings.hash(data, bytes.size());
  return {formatSignature(chosen, strings.chars(0), strings.last(0), strings.chars(1), strings.last(1),
                          triggers.endSumIsZero()),
          {}};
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
