// SPDX-License-Identifier: MIT
#include "watch/change_log.h"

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
    // A path that cannot be opened signs as the empty string, so it still gives a score to compare
    // with.
    ReadHandle file(path);
    return file.fd() < 0 ? std::string() : similarity::signatureOfFile(file.fd()).signature;
  };
  return similarity::compareSignatures(signature(file1), signature(file2)).score;
}

TEST(SimilarityOfFiles, ScoresAsSigningEachFileThroughItsDescriptor) {
  TempDir dir;
  std::string page;
  // 7919 and 1000 share no factor, so the numbers run 0, 919, 838 and so on, repeating only after
  // 1000 lines; the page comes to 50670 bytes, which holds the edit at 20000.
  for (int i = 0; i < 3000; ++i) page += "<p>line " + std::to_string(i * 7919 % 1000) + ";</p>\n";
  std::string edited = page;
  edited.replace(20000, 3000, std::string(3000, 'e'));
  writeText(dir / "page", page);
  writeText(dir / "edited", edited);
  writeText(dir / "small", "<p>x</p>");
  // Over the size read whole, two such files are signed side by side.
  std::string large;
  for (size_t i = 0; large.size() <= (size_t{17} << 20); ++i)
    large += "<p>" + std::to_string(i * 7919 % 100003) + "</p>\n";
  writeText(dir / "large", large);
  // replace() changes large itself, so the unedited file has to be written first. The length stays
  // the same.
  writeText(dir / "large-edited", large.replace(9 << 20, 3000, std::string(3000, 'e')));
  const std::string files[] = {dir / "page",         dir / "edited",  dir / "small",       dir / "large",
                               dir / "large-edited", dir / "missing", dir.path().string(), "/dev/null"};
  // Both orders of each pair are scored, and each file against itself.
  for (const std::string& a : files) {
    for (const std::string& b : files) EXPECT_EQ(similarityOfFiles(a, b), plainSimilarity(a, b)) << a << " " << b;
  }
  // Agreement alone would also hold if both ways scored 0 throughout, so these scores are checked
  // outright.
  EXPECT_EQ(similarityOfFiles(dir / "page", dir / "page"), 100);
  EXPECT_GT(similarityOfFiles(dir / "page", dir / "edited"), 0);
  EXPECT_GT(similarityOfFiles(dir / "large", dir / "large-edited"), 0);
}

}  // namespace
}  // namespace pagewatch
