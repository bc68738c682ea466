// SPDX-License-Identifier: MIT
#pragma once

// Checks that every form of the signature gives what the pass-and-halve
// procedure gives, signature and error, for one content: in memory, through
// a reader whose reads are cut at random, from a file, under trusted sizes
// above and below the real one, and with a read error part-way.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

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
