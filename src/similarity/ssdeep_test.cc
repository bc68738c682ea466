// SPDX-License-Identifier: MIT
#include "similarity/ssdeep.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "similarity/testing/differential.h"
#include "similarity/testing/reference_signature.h"
#include "similarity/testing/test_support.h"

namespace similarity {
namespace {

using testing::byteCycle;
using testing::MemoryReader;
using testing::numberLines;
using testing::repeated;
using testing::signatureOfString;
using testing::TempFile;
// The inner steps of the pass-and-halve procedure live on as the reference.
using reference::feedByte;
using reference::newSignatureState;
using reference::rollByte;
using reference::RollingState;
using reference::rollSum;
using reference::setBlockSize;
using reference::SignatureState;

// Signature of numberLines(2000), 8890 bytes. 64 pieces of 96 bytes cover only 6144 bytes, so 192
// is the first block size tried. Its first string already has 48 characters, so no halving
// follows.
const std::string linesSignature =
    "192:1qAvWFRmg1fv6DzeQIZGBkhgtOdptyZGKV7gbVz+nax7/+Yu:AYWv11iDCQIZYkmt6ptaG+7gbVzCI72D";

// Feeds three bytes and compares the whole state after each, so a wrong step shows at the byte
// where it happens and not only in a final signature.
TEST(FeedByte, FollowsTheRollingAndPieceHashes) {
  struct Step {
    uint8_t byte;
    uint32_t h1, h2, h3, n, sum, pieceHash;
    std::string strings;
  };
  // Second row traced: h1 = 97 + 98 = 195, h2 = 679 - 97 + 7 * 98 = 1268, h3 = (97 << 5) ^ 98 =
  // 3138, sum 4601. 4601 % 3 is 2 and 4601 % 6 is 5, each one less than its block size, so both
  // strings get a character and both piece hashes restart at HashInit. 873 and 102447 are
  // multiples of 3 and trigger nothing.
  const std::vector<Step> steps = {
      {97, 97, 679, 97, 1, 873, 0x624DFD44, ""},
      {98, 195, 1268, 3138, 2, 4601, HashInit, "u"},  // trigger of both strings
      {99, 294, 1766, 100387, 3, 102447, 0x624DFD46, "u"},
  };
  SignatureState state = newSignatureState();
  // The expected triggers hold only for block sizes 3 and 6, so another start value stops the test
  // here.
  ASSERT_EQ(state.blockSize, 3);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.byte);
    feedByte(state, step.byte);
    const RollingState& rolling = state.rolling;
    EXPECT_EQ(rolling.h1, step.h1);
    EXPECT_EQ(rolling.h2, step.h2);
    EXPECT_EQ(rolling.h3, step.h3);
    EXPECT_EQ(rolling.n, step.n);
    // n has already moved past the slot just written. Three bytes do not fill the window of 7, so
    // n - 1 is a plain index here.
    EXPECT_EQ(rolling.window[rolling.n - 1], step.byte);
    EXPECT_EQ(rollSum(rolling), step.sum);
    EXPECT_EQ(state.pieceHash1, step.pieceHash);
    EXPECT_EQ(state.pieceHash2, step.pieceHash);
    EXPECT_EQ(state.pieces1.view(), step.strings);
    EXPECT_EQ(state.pieces2.view(), step.strings);
  }
}

// Two states with different pasts must meet once both have taken the same 7 bytes. h3 shifts by 5
// bits a byte, so anything older has moved by at least 35 bits and has left the 32-bit value.
TEST(RollByte, WrapsAndForgetsBytesOlderThanTheWindow) {
  RollingState a, b;
  for (int i = 0; i < 1000; ++i) rollByte(a, static_cast<uint8_t>(i * 37));
  for (int i = 0; i < 7; ++i) rollByte(b, 0);
  // After the same last 7 bytes h1 and h3 agree whatever came before;
  // h2 too, as it is the weighted sum of the window.
  for (const uint8_t c : {200, 201, 202, 203, 204, 205, 206}) {
    rollByte(a, c);
    rollByte(b, c);
  }
  EXPECT_EQ(a.h1, b.h1);
  EXPECT_EQ(a.h2, b.h2);
  EXPECT_EQ(a.h3, b.h3);
  EXPECT_EQ(a.h1, 200u + 201 + 202 + 203 + 204 + 205 + 206);
}

// The block size is 3 doubled until 64 blocks cover the size, so each limit is tested on both
// sides: 64 * 96 = 6144 keeps 96, and 6145 needs 192. For the largest int64_t, 64 times the
// resulting block size no longer fits in 64 signed bits, so that case also catches an overflowing
// comparison.
TEST(SetBlockSize, SmallestBlockGivingAtMost64Pieces) {
  const std::vector<std::pair<int64_t, int64_t>> cases = {
      {4096, 96},   {6144, 96},   {6145, 192},    {12288, 192},
      {12289, 384}, {24576, 384}, {100000, 3072}, {1048576, 24576},
      {1, 3},       {192, 3},     {193, 6},       {std::numeric_limits<int64_t>::max(), int64_t{3} << 56},
  };
  for (const auto& [size, blockSize] : cases) {
    SignatureState state = newSignatureState();
    setBlockSize(state, size);
    EXPECT_EQ(state.blockSize, blockSize) << "size " << size;
  }
}

TEST(SignatureOfReader, Signatures) {
  struct SignatureCase {
    const char* name;
    std::string content;
    std::string signature;
    std::error_code error;
    int passes;  // reads of the source from its start
  };
  // The cases differ in how far the block size must fall before the first string has at least 32
  // characters. The 4800 bytes of "hello world" start at 96 and settle at 6 after four halvings,
  // while "abc" repeated still has too few pieces at 3 and ends in an error.
  const std::vector<SignatureCase> cases = {
      {"lines 0 to 1999", numberLines(2000), linesSignature, {}, 1},
      // Settles below the first block size, 384, still in one read.
      {"bytes i mod 256", byteCycle(16384), "192:z" + std::string(62, 'n') + "b:n", {}, 1},
      {"hello world x400",
       repeated("hello world\n", 400),
       "6:rJPVA+JPVA+JPVA+JPVA+JPVA+JPVA+JPVA+JPVA+JPVA+JPVA+JPVA+JPVA+JP9:n",
       {},
       1},
      // The rolling sum of zeros is 0: no trigger at any block size 96 .. 3.
      {"4096 zero bytes", std::string(4096, '\0'), "", ErrBlockSizeTooSmall, 1},
      {"abc x2000", repeated("abc", 2000), "", ErrBlockSizeTooSmall, 1},
      {"4095 bytes", std::string(4095, 'x'), "", ErrFileTooSmall, 0},
  };
  for (const SignatureCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryReader reader(c.content);
    const SignatureResult result = signatureOfReader(reader, static_cast<int64_t>(c.content.size()));
    EXPECT_EQ(result.signature, c.signature);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(reader.seeks, c.passes);  // one move to the start per pass
    // A size below the minimum must be refused before the source is touched at all.
    if (c.passes == 0) {
      EXPECT_EQ(reader.reads, 0);
    }
  }
}

TEST(SignatureOfReader, TrustsTheSizeButReadsToTheRealEnd) {
  const std::string lines = numberLines(2000);  // 8890 bytes

  // A larger size only starts higher: the passes above 192 give too few pieces.
  MemoryReader larger(lines);
  // 1 << 20 starts at 24576, seven halvings above 192.
  const SignatureResult fromLarger = signatureOfReader(larger, 1 << 20);
  EXPECT_EQ(fromLarger.signature, linesSignature);
  EXPECT_FALSE(fromLarger.error);
  EXPECT_EQ(larger.seeks, 1);  // one read settles on 192 from 24576

  // A smaller size starts at 96 and still reads everything: the second string,
  // made at 192, repeats the start of the real signature's first string.
  MemoryReader smaller(lines);
  const SignatureResult fromSmaller = signatureOfReader(smaller, 4096);
  EXPECT_FALSE(fromSmaller.error);
  EXPECT_TRUE(fromSmaller.signature.starts_with("96:"));
  const std::string second = fromSmaller.signature.substr(fromSmaller.signature.rfind(':') + 1);
  EXPECT_EQ(second.size(), 32u);
  // The second string is capped at 32 characters and its last one covers all the rest of the
  // input, so only the first 31 can match the longer string made at 192. Offset 4 skips "192:".
  EXPECT_EQ(second.substr(0, 31), linesSignature.substr(4, 31));
  // The trusted size was 4096, so ending at 8890 shows that it did not limit the reading.
  EXPECT_EQ(smaller.position(), lines.size());

  // The content is long enough, yet the claimed size alone decides the refusal.
  MemoryReader tooSmall(lines);
  EXPECT_EQ(signatureOfReader(tooSmall, 4095).error, ErrFileTooSmall);
  EXPECT_EQ(tooSmall.reads, 0);
}

TEST(SignatureOfReader, ReadErrorEndsThePassLikeEndOfInput) {
  const std::string lines = numberLines(2000);
  // The z bytes lie behind the failing offset. If reading went on past the error they would enter
  // the hashes and the signature would no longer be that of the lines.
  MemoryReader failing(lines + std::string(5000, 'z'));
  failing.readErrorAt = lines.size();
  const SignatureResult result = signatureOfReader(failing, static_cast<int64_t>(lines.size()));
  EXPECT_EQ(result.signature, linesSignature);
  EXPECT_FALSE(result.error);
}

// The size given passes the minimum test, so the move to the start is the first step that can
// fail. Unlike a read error, its failure is reported, and no read may follow it.
TEST(SignatureOfReader, SeekFailureIsReturned) {
  MemoryReader reader(numberLines(2000));
  reader.failSeeks = true;
  const SignatureResult result = signatureOfReader(reader, 8890);
  EXPECT_EQ(result.signature, "");
  EXPECT_EQ(result.error, std::errc::invalid_seek);
  EXPECT_EQ(reader.reads, 0);
}

// Bytes whose rolling sum hits the first string's trigger about every 64
// bytes and never the second's; the 7 zero bytes at the end bring the
// rolling sum back to 0, so the final step appends nothing.
std::string withoutSecondTriggers(int64_t blockSize, std::size_t size) {
  // A sum that triggers at twice the block size also triggers at the block size: 191 % 192 is 191
  // and 191 % 96 is 95. To hit only the first string the sum must leave 95 modulo 192.
  const auto hits = [](uint64_t sum, uint64_t block) { return sum % block == block - 1; };
  // A byte after state with the wanted trigger outcome, if any; the search
  // starts at a varying byte so that the filler is not all zeros, after which
  // no trigger could be reached.
  const auto pick = [&](const RollingState& state, bool wantTrigger, int from) -> int {
    for (int i = 0; i < 256; ++i) {
      const int c = (from + i) % 256;
      // Tries the byte on a copy, so that rejected candidates leave the caller's state as it was.
      RollingState next = state;
      rollByte(next, static_cast<uint8_t>(c));
      const uint64_t sum = rollSum(next);
      if (hits(sum, static_cast<uint64_t>(blockSize)) == wantTrigger &&
          !hits(sum, 2 * static_cast<uint64_t>(blockSize)))
        return c;
    }
    // No byte gives the wanted outcome from this state; the caller then adds a filler byte and
    // tries again at the next position.
    return -1;
  };
  RollingState state;
  std::string bytes;
  std::size_t sinceTrigger = 0;
  // Leaves room for the closing zero bytes. The subtraction is unsigned, so size must be at least
  // RollingWindow.
  while (bytes.size() < size - RollingWindow) {
    const int from = 'a' + static_cast<int>(bytes.size() % 26);
    // A trigger is sought only after 63 bytes without one, so triggers are at least 64 bytes
    // apart, and further when no byte fits at once.
    int c = sinceTrigger >= 63 ? pick(state, true, from) : -1;
    sinceTrigger = c < 0 ? sinceTrigger + 1 : 0;
    if (c < 0) c = pick(state, false, from);
    rollByte(state, static_cast<uint8_t>(c));
    bytes += static_cast<char>(c);
  }
  return bytes + std::string(RollingWindow, '\0');
}

TEST(SignatureOfReader, SecondStringCanBeEmpty) {
  // 96 is the first block size for 4096 bytes, so the string built for it is used without halving
  // as long as it has 32 pieces.
  const std::string content = withoutSecondTriggers(96, 4096);
  ASSERT_EQ(content.size(), 4096u);
  const SignatureResult result = signatureOfString(content);
  EXPECT_FALSE(result.error);
  // "96:<32 to 63 characters>:", nothing appended by the final step.
  EXPECT_TRUE(result.signature.starts_with("96:")) << result.signature;
  EXPECT_TRUE(result.signature.ends_with(":")) << result.signature;
  EXPECT_GE(result.signature.size(), 3 + 32 + 1u) << result.signature;
  // 4096 - 7 = 4089 steered bytes with at least 64 to a trigger allow 63 triggers at most. The 3
  // stands for "96:" and the 1 for the last colon.
  EXPECT_LE(result.signature.size(), 3 + 63 + 1u) << result.signature;
}

// Text of short words; letters from the first `letters` of the alphabet.
std::string shortWords(std::size_t size, unsigned letters, uint64_t seed) {
  std::string text;
  while (text.size() < size) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // The top three bits are all zero for one value in eight, which gives the spaces. The seed
    // fixes the text, so a shorter text from the same seed and letters is a prefix of a longer
    // one.
    text += (seed >> 61) == 0 ? ' ' : static_cast<char>('a' + (seed >> 33) % letters);
  }
  return text;
}

std::string randomBytes(std::size_t size, uint64_t seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // Takes the top byte because the low bits of a generator modulo 2^64 repeat in short cycles.
    byte = static_cast<char>(seed >> 56);
  }
  return bytes;
}

TEST(SignatureForms, SameAsThePassAndHalveProcedure) {
  // Mixes refused inputs, settled and halved block sizes, and long stretches without triggers. For
  // example, withoutSecondTriggers(384, 30000) starts at 768, where the steered bytes never
  // trigger, and so has to come down to 384.
  const std::vector<std::string> inputs = {numberLines(2000),
                                           byteCycle(16384),
                                           repeated("hello world\n", 400),
                                           std::string(4096, '\0'),
                                           repeated("abc", 2000),
                                           std::string(4095, 'x'),
                                           std::string(),
                                           withoutSecondTriggers(96, 4096),
                                           withoutSecondTriggers(384, 30000),
                                           numberLines(20000),
                                           byteCycle(300000),
                                           repeated("<p>x</p>\n", 9000),
                                           std::string(70000, 'a') + numberLines(300),
                                           std::string(100000, '\0'),
                                           std::string(50000, '\0') + numberLines(5000),
                                           shortWords(5000, 4, 1),
                                           shortWords(40000, 4, 2),
                                           shortWords(250000, 4, 3),
                                           shortWords(300000, 26, 4),
                                           shortWords(1000000, 2, 5),
                                           randomBytes(4096, 6),
                                           randomBytes(77777, 7),
                                           randomBytes(1 << 20, 8)};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input.size());
    testing::expectSameAsReference(input, input.size() < 100000);
  }
}

// Sizes just below, at and above each size where the first block size doubles.
TEST(SignatureForms, SameAroundEveryFirstBlockSize) {
  // Level 5 gives 6144, the first such edge above the minimum file size; level 4 would give 3072.
  // At 6144 the first block size is 96, at 6145 it is 192.
  for (unsigned level = 5; level <= 13; ++level) {
    const std::size_t edge = std::size_t{64} * 3 << level;
    const std::string content = level % 2 ? randomBytes(edge + 1, level) : shortWords(edge + 1, 5, level);
    for (const std::size_t size : {edge - 1, edge, edge + 1}) {
      SCOPED_TRACE(size);
      testing::expectSameAsReference(content.substr(0, size));
    }
  }
}

// Some of these sizes end on a trigger point of the chosen block size or of
// twice it, which closes one last, empty piece.
TEST(SignatureForms, SameWhenTheInputEndsOnATriggerPoint) {
  const std::string text = shortWords(6000, 5, 9);
  // The zeros trigger nothing, so only the 800 to 1800 bytes of text after them give pieces. At
  // the first block size, 96, that is roughly 8 to 19, too few, so these prefixes also test the
  // ending after halving.
  const std::string zerosThenText = std::string(4200, '\0') + shortWords(1800, 4, 10);
  for (const std::string* content : {&text, &zerosThenText}) {
    for (std::size_t size = 5000; size <= 6000; ++size) {
      SCOPED_TRACE(size);
      const std::string prefix = content->substr(0, size);
      const SignatureResult want = testing::referenceSignature(prefix, static_cast<int64_t>(size));
      testing::expectSameResult(signatureOfBytes(prefix), want, "in memory");
      MemoryReader reader(prefix);
      testing::expectSameResult(signatureOfReader(reader, static_cast<int64_t>(size)), want, "reader");
      testing::expectSameResult(testing::ofStream(prefix, 700, size), want, "stream");
    }
  }
}

// Lines of a page's layout: nested elements, attributes, text and a script.
std::string pageLike(std::size_t size, uint64_t seed) {
  const auto next = [&seed](uint64_t range) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return (seed >> 33) % range;
  };
  static const char* const tags[] = {"div", "span", "a", "li", "p", "td"};
  // open is a stack of the tags not yet closed, with depth its height, so each closing tag matches
  // the latest open one.
  std::string page, open[64];
  std::size_t depth = 0;
  while (page.size() < size) {
    const std::string indent(2 * depth, ' ');
    const uint64_t step = next(10);
    // At depth 64 the stack is full and these steps close an element instead. At depth 0 the
    // closing steps fall through to text.
    if (step < 4 && depth < 64) {
      open[depth] = tags[next(6)];
      page += indent + "<" + open[depth] + " class=\"c" + std::to_string(next(500)) + "\">\n";
      ++depth;
    } else if (step < 7 && depth > 0) {
      // The top of the stack is at depth - 1, so depth drops before open is read. The indent is
      // built anew because the one above belongs to the deeper level.
      --depth;
      page += std::string(2 * depth, ' ') + "</" + open[depth] + ">\n";
    } else if (step < 9) {
      page += indent + shortWords(10 + next(70), 26, next(1u << 30)) + "\n";
    } else {
      page += indent + "var x" + std::to_string(next(100)) + " = {\n" + indent + "f(" + std::to_string(next(9)) +
              ");\n" + indent + "}\n";
    }
  }
  // The loop stops after the first item that reaches size, so the page may be longer than asked
  // and may leave elements open.
  return page;
}

// The stream's size is known only at its end, so its top rises as chunks
// arrive: the levels above the top must come out as if known from the start.
TEST(SignatureStream, SameAsInMemoryWhateverTheCuts) {
  std::vector<std::pair<const char*, std::string>> inputs = {
      {"empty", std::string()},
      {"4095 bytes", shortWords(4095, 26, 11)},
      {"4096 bytes", shortWords(4096, 26, 11)},
      {"4096 zero bytes", std::string(4096, '\0')},
      {"few trigger points", repeated("abc", 30000)},
      {"random text", shortWords(700000, 26, 12)},
      {"random bytes", randomBytes(300000, 13)},
      {"page-like", pageLike(900000, 14)},
      // Trigger points early, while the top is low, then none.
      {"text, then zeros", shortWords(20000, 26, 15) + std::string(3000000, '\0')},
      {"zeros, then text", std::string(3000000, '\0') + shortWords(20000, 26, 16)},
  };
  for (unsigned level = 0; level <= 14; level += 2) {
    const std::size_t edge = std::size_t{64} * 3 << level;
    for (const std::size_t size : {edge, edge + 1}) inputs.emplace_back("a first block size", pageLike(size, level));
  }
  for (const auto& [name, input] : inputs) {
    SCOPED_TRACE(std::string(name) + ", " + std::to_string(input.size()) + " bytes");
    const SignatureResult want = signatureOfBytes(input);
    // The reference procedure is run only below a million bytes. For larger inputs the stream is
    // compared with the in-memory result alone.
    if (input.size() < 1000000) {
      testing::expectSameResult(want, testing::referenceSignature(input, static_cast<int64_t>(input.size())),
                                "in memory");
    }
    for (const std::size_t cut :
         {SIZE_MAX, std::size_t{262144}, std::size_t{65536}, std::size_t{5000}, std::size_t{64}}) {
      testing::expectSameResult(testing::ofStream(input, cut, cut), want, "stream");
    }
    // One feed per byte would mean millions of calls for the largest inputs, so this check is kept
    // to the smaller ones.
    if (input.size() <= 300000) testing::expectSameResult(testing::ofStream(input, 1), want, "byte by byte");
  }
}

TEST(SignatureStream, FinishTellsWhatWasFedSoFar) {
  const std::string lines = numberLines(2000);
  SignatureStream stream;
  // The argument is a temporary string that is gone after this statement, so the stream must take
  // what it needs before feed returns. 4000 bytes are still below the minimum of 4096.
  stream.feed(lines.substr(0, 4000));
  EXPECT_EQ(stream.finish().error, ErrFileTooSmall);
  // An empty chunk, here a view with a null pointer, must change nothing.
  stream.feed({});
  stream.feed(lines.substr(4000));
  EXPECT_EQ(stream.finish().signature, linesSignature);
  // Asking again must give the same answer, as finish neither closes nor alters the stream.
  EXPECT_EQ(stream.finish().signature, linesSignature);
}

TEST(SignatureOfFile, RestoresThePositionOnlyOnSuccess) {
  struct FileCase {
    const char* name;
    std::string content;
    off_t start;
    std::string signature;
    std::error_code error;
    off_t end;
  };
  const std::string lines = numberLines(2000);
  // 20000 lies past the 8890 bytes, which lseek allows, and must be restored just the same. The
  // refused small file is left at 0, moved to the start but not read; the zeros are left at 4096
  // because they were read to the end before the block sizes ran out.
  const std::vector<FileCase> cases = {
      {"from the start", lines, 0, linesSignature, {}, 0},
      {"from the middle", lines, 123, linesSignature, {}, 123},
      {"from past the end", lines, 20000, linesSignature, {}, 20000},
      // Failures leave the position where the failing step put it.
      {"too small", std::string(4095, 'x'), 100, "", ErrFileTooSmall, 0},
      {"no block size", std::string(4096, '\0'), 100, "", ErrBlockSizeTooSmall, 4096},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFile file(c.content);
    ASSERT_GE(file.fd(), 0);
    ASSERT_EQ(::lseek(file.fd(), c.start, SEEK_SET), c.start);
    const SignatureResult result = signatureOfFile(file.fd());
    EXPECT_EQ(result.signature, c.signature);
    EXPECT_EQ(result.error, c.error);
    // Moving by 0 from the current position reports it without changing it.
    EXPECT_EQ(::lseek(file.fd(), 0, SEEK_CUR), c.end);
  }
}

TEST(SignatureOfFile, UnusableDescriptorsGiveThePlatformError) {
  int pipeFds[2];
  // The pipe is opened before closedFd is closed. Opened later, it could receive the number just
  // freed, and closedFd would then name an open descriptor.
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  const int closedFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(closedFd, 0);
  ::close(closedFd);

  // A pipe is open and valid but cannot seek, so it fails with a different error from the two bad
  // descriptors.
  const std::vector<std::pair<int, std::errc>> cases = {
      {-1, std::errc::bad_file_descriptor},
      {closedFd, std::errc::bad_file_descriptor},
      {pipeFds[0], std::errc::invalid_seek},
  };
  for (const auto& [fd, error] : cases) {
    const SignatureResult result = signatureOfFile(fd);
    EXPECT_EQ(result.signature, "") << fd;
    EXPECT_EQ(result.error, error) << fd;
    // Comparing with std::errc also succeeds for an equivalent code of the system category, so the
    // category needs a check of its own.
    EXPECT_EQ(result.error.category(), std::generic_category()) << fd;
  }
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

}  // namespace
}  // namespace similarity
