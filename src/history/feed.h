// SPDX-License-Identifier: MIT
// The Atom 1.0 feed of the newest changes across pages.
//
// An entry's id is a UUID made of its page's name, its record's place in
// its log, which log that is and its time stamp, none of which a rebuild,
// a longer log or another page changes, and which no two changes share. An entry's content
// is that of its record and of the page around it rebuilt from the newer
// records: it is updated when a newer change that cannot be applied back
// (a binary or raw one) takes that page away. Times are RFC 3339 in the local
// UTC offset of their moment. Without a base URL the links are relative to
// the feed (valid Atom, which resolves them against the feed's own
// address) and the feed has no "self" link.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_model.h"

namespace pagewatch::history {

// The feed shows at most this many diff lines of a change, and of them at
// most this many bytes: its entries are all in one file, and a feed reader
// takes some megabytes at most.
inline constexpr size_t FeedDiffLines = 200;
inline constexpr size_t FeedDiffBytes = 64 << 10;

struct FeedEntry {
  std::string page;  // the page's name
  size_t j;          // the change's place among the page's changes
  Change change;
  std::string link;         // the change's permalink, relative to the site
  std::string content;      // its HTML, links in it already absolute where they can be
  std::time_t updated = 0;  // when its content last changed
};

// A "urn:uuid:..." made from key, the same for the same key: a version 8
// (custom) UUID of RFC 9562, its 122 free bits from hashes of key.
std::string uuidUrn(std::string_view key);

// The feed's title, naming the pages (the first three, and how many more).
std::string feedTitle(const std::vector<std::string_view>& names);

// When the entry of change j (of a page's changes, the oldest first) last
// changed: its own time, or that of the oldest binary or raw change after
// it, which no older page can be rebuilt across (one that is itself binary
// or raw is shown as logged, and keeps its own).
std::time_t entryUpdated(const std::vector<Change>& changes, size_t j);

// "urn:uuid:..." for a change of page.
std::string entryId(std::string_view page, const Change& change);

// What the feed shows of a change's unified diff (as PageReader gives it,
// under the page's rules: the feed holds no noise):
// at most FeedDiffLines lines and FeedDiffBytes bytes, and how many lines
// it leaves out. A build keeps this, not the whole diff, for its next.
struct FeedDiff {
  std::string shown;
  size_t leftOut = 0;
  bool operator==(const FeedDiff&) const = default;
};
FeedDiff feedDiffOf(const Change& change, std::string_view unified);

// The HTML that an entry shows of a change: what it is and its diff as
// the feed shows it, with a link (href, ready for an attribute) to the
// whole change; an emptied page's note names logPath.
std::string entryContent(const Change& change, const FeedDiff& diff, std::string_view href, std::string_view logPath);

// A link of the site, absolute when baseUrl is set.
std::string siteLink(std::string_view baseUrl, std::string_view link);

// The feed of entries (newest first, already cut to the maximum) for the
// site with id feedId.
std::string feedDocument(std::string_view title, std::string_view feedId, std::string_view baseUrl,
                         const std::vector<FeedEntry>& entries);

}  // namespace pagewatch::history
