#include "similarity/score.h"

#include <charconv>
#include <optional>

#include "similarity/distance.h"
#include "similarity/ssdeep.h"

namespace similarity {
namespace {

std::optional<int64_t> parseDecimal(std::string_view text) {
  // from_chars takes an optional "-" but no "+"; "+-1" must stay invalid.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

// Whether a is exactly twice b, without overflowing on parsed extremes.
bool isTwice(int64_t a, int64_t b) { return a % 2 == 0 && a / 2 == b; }

}  // namespace

SplitResult splitSsdeep(std::string_view hash) {
  SplitResult invalid{0, {}, {}, ErrInvalidFormat};
  if (hash.empty()) return {0, {}, {}, ErrEmptyHash};
  const std::size_t first = hash.find(':');
  if (first == std::string_view::npos) return invalid;
  const std::size_t second = hash.find(':', first + 1);
  if (second == std::string_view::npos ||
      hash.find(':', second + 1) != std::string_view::npos) {
    return invalid;
  }
  const std::optional<int64_t> blockSize = parseDecimal(hash.substr(0, first));
  if (!blockSize) return invalid;
  return {*blockSize, hash.substr(first + 1, second - first - 1),
          hash.substr(second + 1), {}};
}

int64_t scoreDistance(std::string_view hashString1, std::string_view hashString2) {
  const auto total = static_cast<int64_t>(hashString1.size() + hashString2.size());
  // Two empty strings carry no evidence of likeness; scoring them 100 would
  // make any two signatures with empty second strings look alike.
  if (total == 0) return 0;
  int64_t d = distance(hashString1, hashString2);
  // Two truncating divisions in turn; a single one rounds differently.
  d = d * spamSumLength / total;
  d = d * 100 / spamSumLength;
  return 100 - d;
}

ScoreResult Distance(std::string_view hash1, std::string_view hash2) {
  const SplitResult one = splitSsdeep(hash1);
  if (one.error) return {0, one.error};
  const SplitResult two = splitSsdeep(hash2);
  if (two.error) return {0, two.error};
  if (one.blockSize == two.blockSize) {
    if (one.hashString1 == two.hashString1) return {100, {}};
    const int64_t first = scoreDistance(one.hashString1, two.hashString1);
    const int64_t second = scoreDistance(one.hashString2, two.hashString2);
    return {first > second ? first : second, {}};
  }
  // Compare the two strings made at the same block size.
  if (isTwice(one.blockSize, two.blockSize)) {
    return {scoreDistance(one.hashString1, two.hashString2), {}};
  }
  if (isTwice(two.blockSize, one.blockSize)) {
    return {scoreDistance(one.hashString2, two.hashString1), {}};
  }
  return {0, {}};
}

}  // namespace similarity
