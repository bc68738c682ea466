// SPDX-License-Identifier: MIT
#include "records/record_reader.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "records/record_format.h"
#include "support/temp_dir.h"

namespace {

using namespace pagewatch::records;

const std::string A = separatorLine("2018 May 3 14:07:09"), B = separatorLine("2018 May 3 15:07:09");

// Every record that visitRecordsBack hands out, in turn.
std::vector<std::string> walk(const std::string& path, size_t back, size_t step, size_t chunk) {
  std::vector<std::string> walked;
  const auto keep = [&walked](std::string_view record) {
    walked.emplace_back(record);
    return true;
  };
  EXPECT_EQ(visitRecordsBack(path, back, step, keep, chunk), std::nullopt);
  return walked;
}

TEST(RecordIn, FindsRecordsFromTheNewestBack) {
  const std::string log = A + "1c1\n< new\n---\n> old\n" + B + B + "2d1\n< gone\n";
  EXPECT_EQ(recordIn(log, 0, true), B + "2d1\n< gone\n");
  EXPECT_EQ(recordIn(log, 1, true), B);
  EXPECT_EQ(recordIn(log, 2, true), A + "1c1\n< new\n---\n> old\n");
  EXPECT_EQ(recordIn(log, 3, true), std::nullopt);
}

TEST(RecordIn, SeparatorsThatAreNotWholeLinesAreRecordText) {
  const std::string stamp = separatorLine("2018 May 3 16:07:09");
  // A page line that looks like a separator, as diff shows it.
  EXPECT_EQ(recordIn(A + "1c1\n< " + stamp, 0, true), A + "1c1\n< " + stamp);
  // A record cut short, the next separator behind it in mid-line.
  EXPECT_EQ(recordIn(A + "1c1\n< cut" + stamp, 0, true), A + "1c1\n< cut" + stamp);
  // Without its line feed a separator is not yet a line.
  const std::string unended = stamp.substr(0, stamp.size() - 1);
  EXPECT_EQ(recordIn(A + unended, 0, true), A + unended);
  // At the start of a tail it may be the end of a longer line.
  EXPECT_EQ(recordIn(A, 0, false), std::nullopt);
  EXPECT_EQ(recordIn(A, 0, true), A);
  EXPECT_EQ(recordIn("", 0, true), std::nullopt);
  EXPECT_EQ(recordIn("1c1\n< no separator\n", 0, true), std::nullopt);
}

TEST(ReadRecord, TellsAMissingLogAndALogWithoutRecords) {
  testing_support::TempDir dir;
  const RecordRead missing = readRecord(dir / "x_diff", 0);
  EXPECT_EQ(missing.error, "cannot read " + (dir / "x_diff") + ": No such file or directory");
  EXPECT_EQ(readRecord(dir.path().string(), 0).error, "cannot read " + dir.path().string() + ": Is a directory");
  testing_support::writeText(dir / "x_diff", "no separator\n");
  EXPECT_EQ(readRecord(dir / "x_diff", 0).error, (dir / "x_diff") + " holds no record of this run");
}

// Reading the log's end in chunks finds what a search of the whole log finds.
TEST(ReadRecord, ChunkedReadsMatchTheWholeLog) {
  testing_support::TempDir dir;
  const std::string path = dir / "x_diff";
  std::mt19937 random(16);
  const std::string pieces[] = {A, B, "1c1\n", "< " + A, "> x\n", "---\n", "cut", "\n", "_"};
  for (int round = 0; round < 300; ++round) {
    std::string log;
    const size_t count = random() % 12;
    for (size_t i = 0; i < count; ++i) log += pieces[random() % std::size(pieces)];
    testing_support::writeText(path, log);
    for (size_t back = 0; back < 3; ++back) {
      const auto whole = recordIn(log, back, true);
      for (size_t chunk : {size_t{1}, size_t{7}, size_t{89}, size_t{1} << 16}) {
        const RecordRead read = readRecord(path, back, chunk);
        EXPECT_EQ(read.error.has_value(), !whole.has_value()) << log;
        EXPECT_EQ(read.record, whole.value_or("")) << log << " chunk " << chunk;
        for (size_t step = 1; step <= 3; ++step) {
          std::vector<std::string> expected;
          for (size_t b = back; recordIn(log, b, true); b += step) expected.emplace_back(*recordIn(log, b, true));
          EXPECT_EQ(walk(path, back, step, chunk), expected) << log << " chunk " << chunk << " step " << step;
        }
      }
    }
  }
}

// One walk over thousands of records, some far larger than a chunk, finds
// each as a search of the whole log does, and stops where it is told.
TEST(VisitRecordsBack, WalksALongLogOnceFromItsEnd) {
  testing_support::TempDir dir;
  const std::string path = dir / "x_diff";
  std::mt19937 random(28);
  std::string log;
  for (int i = 0; i < 3000; ++i) {
    log += i % 2 ? A : B;
    const size_t lines = i % 700 == 0 ? 30000 : random() % 4;  // a few of some 150 KB
    for (size_t l = 0; l < lines; ++l) log += "< " + std::to_string(random()) + "\n";
  }
  testing_support::writeText(path, log);
  const std::vector<std::string_view> records = recordsIn(log);
  const std::vector<std::string_view> expected(records.rbegin(), records.rend());
  for (size_t chunk : {size_t{1}, size_t{4096}, size_t{1} << 16}) {
    const std::vector<std::string> walked = walk(path, 0, 1, chunk);
    ASSERT_EQ(walked.size(), expected.size()) << chunk;
    for (size_t k = 0; k < walked.size(); ++k) ASSERT_EQ(walked[k], expected[k]) << chunk << " record " << k;
  }
  // Told to stop at the third record it visits, it visits no more.
  size_t visits = 0;
  EXPECT_EQ(visitRecordsBack(path, 5, 7,
                             [&](std::string_view r) {
                               EXPECT_EQ(r, expected[5 + 7 * visits]);
                               return ++visits < 3;
                             }),
            std::nullopt);
  EXPECT_EQ(visits, 3u);
}

}  // namespace
