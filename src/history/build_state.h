// SPDX-License-Identifier: MIT
// What a build keeps for the next one, in a hidden file of the site, so
// that a page whose log has only grown by records without a diff, and
// whose stored snapshot is as it was, is not read and rendered again: its
// files stay, its summary and its entries of the feed come from here.
//
// It is a cache: a state that is missing, of another version, of other
// options or of another watch list is ignored and the site built whole,
// and either way the files are the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/history_model.h"

namespace pagewatch::history {

inline constexpr std::string_view StateFileName = ".pagewatch-history-state";

struct PageState {
  std::string name;
  uint64_t logSize = 0;      // the bytes of the log read
  uint64_t logTailHash = 0;  // hashBytes of its last TailBytes bytes
  bool hasSnapshot = false;
  uint64_t snapshotHash = 0;
  std::string newestStamp;  // of the log's newest record, "" for none
  size_t records = 0;       // in the log's bytes read
  std::vector<Change> changes;
  // The changes as a state file held them (a view of its text, which must
  // outlive this), written again as they are; "" for changes made anew.
  std::string_view changesAsRead;
  std::vector<std::pair<size_t, std::string>> entries;  // (j, content) of its changes in the feed
};

inline constexpr size_t TailBytes = 4096;

struct BuildState {
  std::string key;  // the options, working directory and time zone the state holds for
  std::vector<PageState> pages;
};

std::string serialize(const BuildState& state);

// nullopt for anything that is not a state this version wrote.
std::optional<BuildState> parseState(std::string_view text);

// The same read only as far as the pages' names, each page's own state
// left as it is written (a view of text) until parsePage reads it: a
// rebuild reads the pages' states on its threads, each its own.
struct SavedState {
  std::string key;
  std::vector<std::pair<std::string, std::string_view>> pages;  // name, its state
};
std::optional<SavedState> indexState(std::string_view text);
std::optional<PageState> parsePage(std::string_view name, std::string_view block);

}  // namespace pagewatch::history
