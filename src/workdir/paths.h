// SPDX-License-Identifier: MIT
// Where each program finds its files in the working directory. Every path
// here is relative to it and spelt as the programs print it: the report's
// lines are "./results/NAME: SCORE", the change logs "./diff/NAME_diff".
#pragma once

#include <string>
#include <string_view>

namespace pagewatch::workdir {

// The watch list, and the prefixes of every page's snapshot path and change
// log path.
inline constexpr std::string_view WatchListPath = "./curlfile.txt";
inline constexpr std::string_view SnapshotPrefix = "./results/";
inline constexpr std::string_view ChangeLogPrefix = "./diff/";

// The companions' rules of what is worth telling of each page, beside the
// watch list; pagewatch itself never reads it.
inline constexpr std::string_view RulesPath = "./pagewatch.rules";

// The same as named to a person ("results/ must exist"), and "./results",
// the directory whose lock keeps runs apart.
inline constexpr std::string_view WatchListName = WatchListPath.substr(2);
inline constexpr std::string_view RulesName = RulesPath.substr(2);
inline constexpr std::string_view SnapshotDir = SnapshotPrefix.substr(0, SnapshotPrefix.size() - 1);
inline constexpr std::string_view SnapshotDirName = SnapshotDir.substr(2);
inline constexpr std::string_view ChangeLogDirName = ChangeLogPrefix.substr(2, ChangeLogPrefix.size() - 3);

// "./results/" + name: where the page of that watch-list name is stored.
std::string snapshotPath(std::string_view name);

// snapshotPath + "_new": where a run writes the page it has just fetched.
std::string newSnapshotPath(std::string_view snapshotPath);

// "./diff/" + the part of snapshotPath after its last "/" + "_diff": a/x and
// b/x share a log.
std::string changeLogPath(std::string_view snapshotPath);

// The directory of what the companion programs keep between their runs (what
// pagewatch-history last built from, say): in the working directory, so that
// nothing a companion publishes carries it, and apart from results/ and
// diff/, which hold the pages and their logs alone.
inline constexpr std::string_view StateDir = "./.pagewatch";

// path (one of those above, "./" and the rest) in the working directory
// dir, as spelt from the current one: path itself for "", else dir and the
// rest ("a" and "./diff/x_diff" give "a/diff/x_diff").
std::string inWorkdir(std::string_view dir, std::string_view path);

// A page's name as a file name of its own: "page-" and the name with every
// byte other than "a"-"z", "0"-"9" and "-" written as "_" and two upper-case
// hex digits ("a/b" is "page-a_2Fb"). A name may hold any byte ("/", "..",
// CR, bytes that are not UTF-8), yet its stem is safe on any file system and
// the same on one that ignores case, never holds a ".", and two names never
// share one: the encoding is one to one, and a name too long for it ends in
// "~" and a hash of the whole name.
std::string pageStem(std::string_view name);

// The companions' state of a page, by its name: the page as they last saw
// it, a link to the snapshot of that time (StateDir + "/seen/" + stem), and
// their own change log, of the changes that pagewatch's log does not hold
// (StateDir + "/log/" + stem), in the format of pagewatch's logs.
std::string lastSeenPath(std::string_view name);
std::string companionLogPath(std::string_view name);

}  // namespace pagewatch::workdir
