// SPDX-License-Identifier: MIT
#include "watch/signatures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "similarity/ssdeep.h"
#include "support/temp_dir.h"

namespace pagewatch {
namespace {

using testing_support::TempDir;
using testing_support::writeText;

// The plain form: the file signed through its descriptor, once it is asked for.
std::string plainSignature(const std::string& path) {
  ReadHandle file(path);
  return file.fd() < 0 ? std::string() : similarity::signatureOfFile(file.fd()).signature;
}

std::string pageOf(size_t bytes, int seed) {
  std::string page;
  for (int64_t i = 0; page.size() < bytes; ++i)
    page += "<p>line " + std::to_string((i + seed) * 7919 % 100003) + ";</p>\n";
  return page;
}

// A file older than the clock's tick, as a stored snapshot is.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

TEST(SignatureOfPath, IsThePlainSignatureOfWhateverIsThere) {
  TempDir dir;
  writeText(dir / "page", pageOf(60000, 0));
  writeText(dir / "large", pageOf(size_t{17} << 20, 1));  // over the size read whole
  writeText(dir / "small", "<p>x</p>");
  for (const std::string& path :
       {dir / "page", dir / "large", dir / "small", dir / "missing", dir.path().string(), std::string("/dev/null")}) {
    EXPECT_EQ(signatureOfPath(path), plainSignature(path)) << path;
  }
  EXPECT_FALSE(signatureOfPath(dir / "page").empty());
}

// What happens to the stored snapshot between the start of the cycle and the
// change step, whoever does it (the command, most likely).
struct Meanwhile {
  const char* what;
  std::function<void(const TempDir&)> act;
};

TEST(StoredSignature, IsTheSignatureOfTheFileAsItIsWhenAskedFor) {
  const std::string before = pageOf(60000, 0);
  const std::string after = std::string(before).replace(20000, 5000, std::string(5000, 'e'));
  const Meanwhile cases[] = {
      {"nothing", [](const TempDir&) {}},
      {"rewritten in place, same size", [&](const TempDir& d) { writeText(d / "page", after); }},
      {"appended to", [](const TempDir& d) { writeText(d / "page", pageOf(70000, 0)); }},
      {"replaced by rename",
       [&](const TempDir& d) {
         writeText(d / "other", after);
         std::filesystem::rename(d / "other", d / "page");
       }},
      {"removed", [](const TempDir& d) { std::filesystem::remove(d / "page"); }},
      {"made a directory",
       [](const TempDir& d) {
         std::filesystem::remove(d / "page");
         std::filesystem::create_directory(d / "page");
       }},
  };
  for (const Meanwhile& meanwhile : cases) {
    SCOPED_TRACE(meanwhile.what);
    TempDir dir;
    writeText(dir / "page", before);
    settle();
    StoredSignature stored(dir / "page");
    meanwhile.act(dir);
    EXPECT_EQ(stored.now(), plainSignature(dir / "page"));
  }
  TempDir dir;
  writeText(dir / "before", before);
  writeText(dir / "after", after);
  EXPECT_NE(plainSignature(dir / "before"), plainSignature(dir / "after"));
}

TEST(StoredSignature, OfAFileChangedJustNowOrNotThereAtTheStart) {
  TempDir dir;
  {
    StoredSignature missing(dir / "page");  // the first run of a page
    writeText(dir / "page", pageOf(60000, 0));
    EXPECT_EQ(missing.now(), plainSignature(dir / "page"));
  }
  StoredSignature fresh(dir / "page");  // written within the tick: not signed aside
  writeText(dir / "page", pageOf(60000, 5));
  EXPECT_EQ(fresh.now(), plainSignature(dir / "page"));
}

}  // namespace
}  // namespace pagewatch
