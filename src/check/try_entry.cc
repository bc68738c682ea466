// SPDX-License-Identifier: MIT
#include "check/try_entry.h"

#include <optional>
#include <vector>

#include "cli/words.h"
#include "similarity/score.h"
#include "similarity/ssdeep.h"
#include "watch/runner.h"
#include "watch/snapshot.h"
#include "workdir/files.h"
#include "workdir/paths.h"
#include "workdir/watch_list.h"

namespace pagewatch::check {
namespace {

// "; scores N against results/NAME", as a run would score the page against
// its stored snapshot (0 when that cannot be read). What is no regular
// file is not read: a FIFO would hold this up, and a device might never end.
std::string scoreAgainst(const std::string& signature, const std::string& path) {
  const ReadHandle file = ReadHandle::regularFile(path);
  if (file.error() == NotRegularFile) return "; cannot read " + path.substr(2) + ": " + reasonOf(file.error());
  // Any other failure to open ends here with an empty signature, so the summary still gives a
  // score instead of stopping with an error.
  const std::string stored = file.fd() < 0 ? std::string() : similarity::signatureOfFile(file.fd()).signature;
  return "; scores " + std::to_string(similarity::compareSignatures(signature, stored).score) + " against " +
         path.substr(2);
}

std::string summaryOf(const std::string& name, const std::string& snapshot) {
  std::string summary = name + ": " + counted(snapshot.size(), "byte", "bytes");
  const similarity::SignatureResult signature = similarity::signatureOfBytes(snapshot);
  // Tested ahead of the signature's errors, so that an empty page is told as one that was not
  // printed, not as one too small.
  if (snapshot.empty()) return summary + ": the command printed no page\n";
  if (signature.error == similarity::ErrFileTooSmall)
    return summary + ", under " + std::to_string(similarity::MinFileSize) +
           ": cannot be scored (always 0), so changes show by its diff alone\n";
  // Every error but the one for size is put down to too little variety.
  if (signature.error) return summary + ", too little variety: cannot be scored (always 0)\n";
  summary += ", can be scored";
  const std::string path = workdir::snapshotPath(name);
  // A page with nothing stored yet gets no score, and its summary ends at "can be scored".
  if (pathExists(path)) summary += scoreAgainst(signature.signature, path);
  return summary + "\n";
}

}  // namespace

// Gives the outcome, or as a plain string the reason there is none: an unreadable list or an
// unknown name. A command that prints nothing is still an outcome, with an empty snapshot.
std::variant<TryOutcome, std::string> tryEntry(const std::string& name) {
  std::string watchList;
  if (const int error = readWatchList(watchList); error != 0)
    return "cannot read " + std::string(workdir::WatchListName) + ": " + reasonOf(error);
  for (const WatchEntry& entry : pairEntries(splitLines(watchList))) {
    // The whole name must match, and the first of two equal names is the one run. In a list with
    // CRLF line ends the name keeps its CR, so "news" does not find "news\r".
    if (entry.name != name) continue;
    normaliser::StringSink sink;
    // The snapshot is collected in memory, so the stored one is still there to be compared with
    // below.
    writeSnapshot(runCommandLine(entry.command), sink);
    std::string summary = summaryOf(name, sink.text);
    RulesTried rules = tryRules(name, sink.text);
    // The text is moved out only now, since the summary and the rules both had to read it first.
    return TryOutcome{std::move(sink.text), std::move(summary), std::move(rules)};
  }
  return "no entry named " + name + " in " + std::string(workdir::WatchListName);
}

}  // namespace pagewatch::check
