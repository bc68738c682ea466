// SPDX-License-Identifier: MIT
// What a build keeps for the next one, in a file of the working
// directory's own state (never in the site, which is published): each
// page's model as parsed from its log and snapshot (its changes, and what
// the feed shows of those in it), what that was made from, and the part
// files written from it. A page whose log has only grown by records
// without a diff, whose companions' log, stored snapshot, rules and parts
// are as they were is not read again: the index and the feed are rendered from
// its model here, its parts stay.
//
// It is a cache: a state that is missing, damaged, of another version, of
// other options or of another watch list is ignored and the site built
// whole, and either way the files are the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/feed.h"
#include "history/history_model.h"
#include "rules/rule_file.h"

namespace pagewatch::history {

// The state of the builds of the site in outDir, one for each directory
// (by its real path, however --out spells it): workdir::StateDir +
// "/history-" + sixteen hex digits.
std::string statePathOf(const std::string& outDir);

// Where an earlier version kept the state: in the site's directory, which
// holding one is a build's.
inline constexpr std::string_view EarlierStateName = ".pagewatch-history-state";

// A part's file as a build left it: what tells the file from one written
// over since (a write, a rename or a touch sets the change time to now).
struct PartFile {
  uint64_t inode = 0, size = 0;
  int64_t changed = 0;  // in nanoseconds
  bool operator==(const PartFile&) const = default;
};

struct PageBuildState {
  std::string name;
  uint64_t logSize = 0;  // the bytes of the log read
  int64_t logTime = 0;   // its modification time then, in nanoseconds
  uint64_t logHash = 0;  // contentHash of those bytes
  // The same of the companions' log, which only a read takes in.
  uint64_t companionLogSize = 0;
  int64_t companionLogTime = 0;
  uint64_t companionLogHash = 0;
  bool hasSnapshot = false;
  uint64_t snapshotHash = 0;  // contentHash
  uint64_t rulesHash = 0;     // rulesHashOf the page's rules
  std::string newestStamp;    // of the log's newest record, "" for none
  size_t records = 0;         // in the log's bytes read
  std::vector<Change> changes;
  std::vector<PartFile> parts;                         // the oldest first
  std::vector<std::pair<size_t, FeedDiff>> feedDiffs;  // (j, diff) of its changes in the feed
};

// What of a page's rules its model was made from: the rules that change
// which lines of a change are told (and the lines that set them, which its
// warnings name), 0 for none, so that a rule added or removed makes the
// next build read the page again.
uint64_t rulesHashOf(const rules::PageRules& rules);

struct BuildState {
  std::string key;  // the options and time zone the state holds for
  std::vector<PageBuildState> pages;
};

// Every byte of the text is under a hash: the list of pages and the hashes
// of their states under one, each page's state under its own.
std::string serialize(const BuildState& state);

// nullopt for anything that is not a state this version wrote whole.
std::optional<BuildState> parseState(std::string_view text);

// Whether text begins as a state of any version does: the file of a build.
bool isBuildState(std::string_view text);

// The same read only as far as the pages' names, each page's own state
// left as it is written (a view of text) until parsePage reads it: a
// rebuild reads the pages' states on its page threads, each its own.
struct SavedPage {
  std::string name;
  std::string_view block;  // its state
  uint64_t hash = 0;       // the block's, as written
};
struct SavedState {
  std::string key;
  std::vector<SavedPage> pages;
};
std::optional<SavedState> indexState(std::string_view text);
// nullopt for a block that is not as written.
std::optional<PageBuildState> parsePage(const SavedPage& saved);

}  // namespace pagewatch::history
