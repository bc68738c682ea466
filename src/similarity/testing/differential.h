// SPDX-License-Identifier: MIT
#pragma once

// Checks that every form of the signature gives what the pass-and-halve
// procedure gives, signature and error, for one content: in memory, through
// a reader whose reads are cut at random, as a stream fed in random cuts,
// from a file, under trusted sizes above and below the real one, and with a
// read error part-way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "similarity/ssdeep.h"
#include "similarity/testing/reference_signature.h"
#include "similarity/testing/test_support.h"

namespace similarity::testing {

inline void expectSameResult(const SignatureResult& got, const SignatureResult& want, const char* form) {
  EXPECT_EQ(got.signature, want.signature) << form;
  EXPECT_EQ(got.error, want.error) << form;
}

inline SignatureResult referenceSignature(const std::string& content, int64_t fileSize,
                                          std::size_t readErrorAt = SIZE_MAX) {
  MemoryReader reader(content);
  reader.readErrorAt = readErrorAt;
  return reference::halvingSignature(reader, fileSize);
}

// The stream form fed content in chunks of 1 to cut bytes, at random.
inline SignatureResult ofStream(std::string_view content, std::size_t cut, uint64_t seed = 1) {
  SignatureStream stream;
  for (std::size_t at = 0; at < content.size();) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const std::size_t size = std::min(content.size() - at, 1 + static_cast<std::size_t>(seed >> 33) % cut);
    stream.feed(content.substr(at, size));
    at += size;
  }
  return stream.finish();
}

inline SignatureResult fromFile(const std::string& content) {
  const TempFile file(content);
  if (file.fd() < 0) return {{}, std::make_error_code(std::errc::io_error)};
  return signatureOfFile(file.fd());
}

// Every form and variant of content, against the reference; withFile also
// signs it from a temporary file.
inline void expectSameAsReference(const std::string& content, bool withFile = false) {
  const auto size = static_cast<int64_t>(content.size());
  const SignatureResult want = referenceSignature(content, size);
  expectSameResult(signatureOfBytes(content), want, "in memory");
  for (const std::size_t cut : {std::size_t{1}, std::size_t{100}, std::size_t{70000}}) {
    MemoryReader reader(content);
    reader.readCut = cut;
    expectSameResult(signatureOfReader(reader, size), want, "reads cut at random");
    EXPECT_EQ(reader.seeks, size < MinFileSize ? 0 : 1) << "the content is read once, for every block size";
  }
  // The stream's top rises with each chunk: whole, in chunks as a writer
  // makes them, in small ones, and one byte at a time where that is quick.
  for (const std::size_t cut : {SIZE_MAX, std::size_t{262144}, std::size_t{100}}) {
    expectSameResult(ofStream(content, cut), want, "stream in random cuts");
  }
  if (content.size() <= 300000) expectSameResult(ofStream(content, 1), want, "stream byte by byte");
  if (withFile) expectSameResult(fromFile(content), want, "from a file");
  for (const int64_t trusted :
       {size / 2, size + 1, 2 * size + 12345, MinFileSize, std::numeric_limits<int64_t>::max()}) {
    // From the largest block size the reference reads the content some 50 times.
    if (trusted == std::numeric_limits<int64_t>::max() && size > 100000) continue;
    MemoryReader reader(content);
    expectSameResult(signatureOfReader(reader, trusted), referenceSignature(content, trusted), "trusted size");
  }
  const std::size_t errorAt = content.size() / 3;
  MemoryReader failing(content);
  failing.readErrorAt = errorAt;
  failing.readCut = 5000;
  expectSameResult(signatureOfReader(failing, size), referenceSignature(content, size, errorAt), "read error");
}

}  // namespace similarity::testing
