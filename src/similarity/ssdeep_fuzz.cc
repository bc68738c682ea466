// SPDX-License-Identifier: MIT
// Fuzz target: every signature has the shape of one, whatever the content,
// the trusted size, the way reads are cut or where a read fails, and is the
// one that the pass-and-halve procedure makes; signatureOfFile,
// signatureOfBytes and the stream fed in chunks of sizes drawn from the input
// give the same signature as signatureOfReader, and signatureOfFile restores
// the read position.
//
// Input: one byte of switches, eight bytes of a number that sets the
// trusted size, the read position and where a read fails, then the content.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "similarity/ssdeep.h"
#include "similarity/testing/reference_signature.h"
#include "similarity/testing/test_support.h"
#include "support/fuzz_check.h"

namespace {

using testing_support::check;

using namespace similarity;

// The first block size for a trusted size, in 128 bits so nothing overflows.
unsigned __int128 firstBlockSize(int64_t size) {
  unsigned __int128 b = 3;
  if (size <= 0) return b;
  while (64 * b < static_cast<unsigned __int128>(size)) b *= 2;
  return b;
}

bool isBase64(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return Base64Alphabet.find(c) != std::string_view::npos; });
}

void checkShape(const SignatureResult& result, int64_t fileSize) {
  if (fileSize < MinFileSize) check(result.error == ErrFileTooSmall, "a small size not refused");
  if (result.error) {
    check(result.signature.empty(), "a signature together with an error");
    check(result.error == ErrFileTooSmall || result.error == ErrBlockSizeTooSmall, "an unexpected error");
    return;
  }
  const std::string_view signature = result.signature;
  const size_t c1 = signature.find(':'), c2 = signature.find(':', c1 + 1);
  check(c1 != std::string_view::npos && c2 != std::string_view::npos &&
            signature.find(':', c2 + 1) == std::string_view::npos,
        "not three fields");
  const std::string_view size = signature.substr(0, c1), one = signature.substr(c1 + 1, c2 - c1 - 1),
                         two = signature.substr(c2 + 1);
  check(!size.empty() && size[0] != '0' && size.size() <= 19 &&
            std::all_of(size.begin(), size.end(), [](char c) { return c >= '0' && c <= '9'; }),
        "block size not a plain decimal");
  const unsigned long long block = std::stoull(std::string(size));
  check(block % 3 == 0 && std::has_single_bit(block / 3), "block size not 3 x 2^k");
  check(block <= firstBlockSize(fileSize), "block size above the first one");
  check(one.size() >= 32 && one.size() <= 64 && two.size() <= 32, "piece string lengths");
  check(isBase64(one) && isBase64(two), "piece strings not Base64");
}

SignatureResult ofMemory(std::string_view content, int64_t fileSize, size_t chunk = SIZE_MAX,
                         size_t failAt = SIZE_MAX) {
  testing::MemoryReader reader{std::string(content)};
  reader.readChunk = chunk;
  reader.readErrorAt = failAt;
  reader.errorWithBytes = true;
  SignatureResult result = signatureOfReader(reader, fileSize);
  checkShape(result, fileSize);
  return result;
}

bool same(const SignatureResult& a, const SignatureResult& b) {
  return a.signature == b.signature && a.error == b.error;
}

void checkReference(const SignatureResult& result, std::string_view content, int64_t fileSize,
                    size_t failAt = SIZE_MAX) {
  testing::MemoryReader reader{std::string(content)};
  reader.readErrorAt = failAt;
  reader.errorWithBytes = true;
  check(same(result, reference::halvingSignature(reader, fileSize)), "differs from the pass-and-halve procedure");
}

// The stream form fed content in chunks of 1 to maxChunk bytes, their sizes
// drawn from the number.
SignatureResult ofStream(std::string_view content, uint64_t number, size_t maxChunk) {
  SignatureStream stream;
  for (size_t at = 0; at < content.size();) {
    number = number * 6364136223846793005ull + 1442695040888963407ull;
    const size_t chunk = std::min(content.size() - at, 1 + static_cast<size_t>(number >> 33) % maxChunk);
    stream.feed(content.substr(at, chunk));
    at += chunk;
  }
  return stream.finish();
}

void checkFile(std::string_view content, uint64_t position, const SignatureResult& expected) {
  const testing::TempFile file(content);
  check(file.fd() >= 0, "temporary file");
  const off_t at = static_cast<off_t>(position % (content.size() + 4097));
  check(::lseek(file.fd(), at, SEEK_SET) == at, "temporary file seek");
  const SignatureResult result = signatureOfFile(file.fd());
  check(same(result, expected), "signatureOfFile differs from signatureOfReader");
  if (!result.error) check(::lseek(file.fd(), 0, SEEK_CUR) == at, "read position not restored");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  const uint8_t switches = data[0];
  uint64_t number;
  std::memcpy(&number, data + 1, sizeof number);
  std::string content(reinterpret_cast<const char*>(data + 9), size - 9);
  // Short inputs, repeated, reach the sizes that get a signature.
  if ((switches & 0x80) && !content.empty()) {
    const size_t target = MinFileSize + number % 8192;
    while (content.size() < target) content += content.substr(0, target - content.size());
  }
  const auto real = static_cast<int64_t>(content.size());

  const SignatureResult whole = ofMemory(content, real);
  checkReference(whole, content, real);
  check(same(signatureOfBytes(content), whole), "signatureOfBytes differs from signatureOfReader");
  check(same(ofMemory(content, real), whole), "not deterministic");
  check(same(ofMemory(content, real, 1 + number % 5000), whole), "depends on how reads are cut");
  check(same(ofStream(content, number, SIZE_MAX), whole), "the stream fed whole differs");
  check(same(ofStream(content, number, 1 + (switches >> 2 & 7) * (1 + number % 3000)), whole),
        "the stream depends on how its chunks are cut");
  checkFile(content, number, whole);

  // The trusted size decides only the size test and the first block size.
  int64_t trusted;
  switch (switches & 3) {
    case 0:
      trusted = real + static_cast<int64_t>(number % 100000);
      break;
    case 1:
      trusted = real - static_cast<int64_t>(number % 100000);
      break;
    case 2:
      trusted = static_cast<int64_t>(number);
      break;
    default:
      trusted = static_cast<int64_t>(number >> (number % 64));
      break;
  }
  const SignatureResult claimed = ofMemory(content, trusted);
  checkReference(claimed, content, trusted);
  const unsigned __int128 block = firstBlockSize(trusted);
  if (trusted >= MinFileSize && 64 * block <= INT64_MAX) {
    check(same(ofMemory(content, static_cast<int64_t>(64 * block)), claimed),
          "the trusted size mattered beyond the first block size");
  }

  // A failed read ends the pass as the end of the content would.
  const size_t failAt = number % (content.size() + 1);
  const SignatureResult failed = ofMemory(content, trusted, 1 + number % 7000, failAt);
  check(same(failed, ofMemory(content.substr(0, failAt), trusted)), "a read error did not end the pass there");
  checkReference(failed, content, trusted, failAt);
  return 0;
}
