// SPDX-License-Identifier: MIT
#include "change_log.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "similarity/score.h"
#include "similarity/ssdeep.h"
#include "support/temp_dir.h"

namespace pagewatch {
namespace {

using testing_support::TempDir;
using testing_support::writeText;

// Each file signed through its descriptor, as a file was always signed.
int64_t plainSimilarity(const std::string& file1, const std::string& file2) {
  const auto signature = [](const std::string& path) {
    ReadHandle file(path);
    // A file that cannot be opened signs as an empty string, as in signatureOf, so both sides of
    // the comparison treat it alike.
    return file.fd() < 0 ? std::string() : similarity::signatureOfFile(file.fd()).signature;
  };
  return similarity::compareSignatures(signature(file1), signature(file2)).score;
}

TEST(SimilarityOfFiles, ScoresAsSigningEachFileThroughItsDescriptor) {
  TempDir dir;
  std::string page;
  // The multiplier permutes 0 to 999, so the numbers repeat only after 1000 lines; the page comes
  // to 50670 bytes.
  for (int i = 0; i < 3000; ++i) page += "<p>line " + std::to_string(i * 7919 % 1000) + ";</p>\n";
  std::string edited = page;
  // Equal lengths keep the size and everything outside bytes 20000 to 22999 unchanged.
  edited.replace(20000, 3000, std::string(3000, 'e'));
  writeText(dir / "page", page);
  writeText(dir / "edited", edited);
  writeText(dir / "small", "<p>x</p>");
  const std::string files[] = {dir / "page", dir / "edited", dir / "small", dir / "missing", dir.path().string(),
                               "/dev/null"};
  for (const std::string& a : files) {
    // Both orders matter: the two files share one buffer, so bytes left by a longer first file
    // would change the second's signature.
    for (const std::string& b : files) EXPECT_EQ(similarityOfFiles(a, b), plainSimilarity(a, b)) << a << " " << b;
  }
  EXPECT_EQ(similarityOfFiles(dir / "page", dir / "page"), 100);
  // Without a nonzero score here, the equalities above could hold between mere zeros.
  EXPECT_GT(similarityOfFiles(dir / "page", dir / "edited"), 0);
}

TEST(ChangeLogPath, UsesTheLastComponentOfTheSnapshotPath) {
  struct {
    std::string snapshot, log;
  } cases[] = {
      {"./results/news", "./diff/news_diff"},
      {"./results/a/x", "./diff/x_diff"},
      {"./results/b/x", "./diff/x_diff"},
      {"./results/c/", "./diff/_diff"},
      {"./results/", "./diff/_diff"},
      {"./results/ spaced \r", "./diff/ spaced \r_diff"},
  };
  // Only what follows the last slash counts, so a/x and b/x share a log and a trailing slash
  // leaves an empty name.
  for (const auto& c : cases) EXPECT_EQ(changeLogPath(c.snapshot), c.log) << c.snapshot;
}

TEST(Timestamp, LocalTimeWithEnglishMonthAndUnpaddedDay) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv.
  std::string saved = old ? old : "";
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  EXPECT_EQ(timestamp(1525356429), "2018 May 3 14:07:09");
  EXPECT_EQ(timestamp(0), "1970 Jan 1 00:00:00");
  EXPECT_EQ(timestamp(1703980799), "2023 Dec 30 23:59:59");
  ::setenv("TZ", "XYZ-9", 1);  // nine hours east of UTC, no zone files needed
  ::tzset();
  EXPECT_EQ(timestamp(1525356429), "2018 May 3 23:07:09");
  // Nine hours past 23:59:59 crosses into the next day.
  EXPECT_EQ(timestamp(1703980799), "2023 Dec 31 08:59:59");
  // EXPECT failures do not end the test, so this still runs; a null old means TZ was unset, not
  // empty.
  old ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace pagewatch
