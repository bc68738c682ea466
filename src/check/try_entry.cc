// SPDX-License-Identifier: MIT
#include "check/try_entry.h"

#include <vector>

#include "files.h"
#include "runner.h"
#include "similarity/score.h"
#include "similarity/ssdeep.h"
#include "snapshot.h"
#include "watch_list.h"

namespace pagewatch::check {
namespace {

// Runs one entry's command and describes the page it gives. tryEntry looks the entry up by its
// exact name, collects the normalised page in a string and passes that to summaryOf, which
// compares it with the stored snapshot, read through storedSignature, if there is one.
std::string storedSignature(const std::string& path) {
  const ReadHandle file(path);
  return file.fd() < 0 ? std::string() : similarity::signatureOfFile(file.fd()).signature;
}

std::string summaryOf(const std::string& name, const std::string& snapshot) {
  std::string summary = name + ": " + std::to_string(snapshot.size()) + " bytes";
  const similarity::SignatureResult signature = similarity::signatureOfBytes(snapshot);
  // Tested ahead of the signature's error, so that an empty page is described as such and not as a
  // small one.
  if (snapshot.empty()) return summary + ": the command printed no page\n";
  if (signature.error == similarity::ErrFileTooSmall)
    return summary + ", under " + std::to_string(similarity::MinFileSize) +
           ": cannot be scored (always 0), so changes show by its diff alone\n";
  if (signature.error) return summary + ", too little variety: cannot be scored (always 0)\n";
  summary += ", can be scored";
  const std::string path = "./results/" + name;
  if (pathExists(path))
    summary += "; scores " +
               std::to_string(similarity::compareSignatures(signature.signature, storedSignature(path)).score) +
               " against " + path.substr(2);
  return summary + "\n";
}

}  // namespace

std::optional<TryOutcome> tryEntry(const std::string& name) {
  const std::string watchList = readFile("./curlfile.txt");
  for (const WatchEntry& entry : pairEntries(splitLines(watchList))) {
    // The first entry wins when several share the name, and no command but its own is run.
    if (entry.name != name) continue;
    normaliser::StringSink sink;
    writeSnapshot(runCommandLine(entry.command), sink);
    return TryOutcome{sink.text, summaryOf(name, sink.text)};
  }
  return std::nullopt;
}

}  // namespace pagewatch::check
