// SPDX-License-Identifier: MIT
// The diff for a person: unified, from the snapshot before to the one now.
//
//   --- NAME before
//   +++ NAME now
//   @@ -a,b +c,d @@
//   -a line that was
//   +a line that is now
//    a line of context
//
// Ranges count lines from 1; ",b" is left out when b is 1, and an empty
// range names the line before it (0 for none). A line without "\n" at the
// end of either snapshot is followed by "\ No newline at end of file". A
// line longer than the limit is cut short, on the boundary of a UTF-8
// character, and followed by "\ 1234 more bytes of this line left out".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "records/hunks.h"

namespace pagewatch::records {

inline constexpr size_t DefaultContext = 3;

// The line that follows a line without "\n" at the end of its page, as diff
// writes it.
inline constexpr std::string_view NoNewlineLine = "\\ No newline at end of file\n";

// The bytes of a line shown to a person: a mail reader and a browser show a
// few KiB at once, where a line of megabytes (a page's long data: address,
// say) stalls them and makes a feed too large for an XML parser.
inline constexpr size_t MaxLineBytes = 4096;

struct UnifiedDiff {
  std::string text;           // at most maxLines lines, each ending in "\n"; "" for no hunks
  size_t lines = 0;           // lines of the whole diff, headers and notes included
  size_t leftOut = 0;         // lines of the whole diff that are not in text
  size_t unendedLeftOut = 0;  // of those, NoNewlineLine's: a mail that drops them counts the rest
  size_t bytesLeftOut = 0;    // bytes of the lines in text that were cut short
  size_t added = 0;           // "+" lines of the whole diff
  size_t removed = 0;         // "-" lines of the whole diff
};

// The unified diff of hunks (from parseNormalDiff or diffLines, turning now
// into before). With now, the lines of the snapshot now that the hunks fit
// (rebuildBefore found no mismatch), each hunk gets context lines of now on
// either side and hunks that close in on each other are joined; with now
// null, hunks are shown alone, as the record has them. maxLines and
// maxLineBytes 0 for no limit.
UnifiedDiff unifiedDiff(std::string_view name, const std::vector<Hunk>& hunks, const Lines* now, size_t context,
                        size_t maxLines, size_t maxLineBytes = MaxLineBytes);

// The same with the context read front to back through a cursor on the
// text now, without splitting it whole (misfitOf has found no misfit).
UnifiedDiff unifiedDiff(std::string_view name, const std::vector<Hunk>& hunks, LineCursor& now, size_t context,
                        size_t maxLines, size_t maxLineBytes = MaxLineBytes);

// Where the lines of two texts compared stand in the pages they were taken
// from, for a diff of texts that rules have thinned (lines taken out, one
// element kept): before[i] is the index, from 0, in the page before of line
// i of the text before, ascending, and likewise now; origin, the index of
// the first line of the part taken, is the line an empty range at the
// start names. The diff's ranges then count lines of the pages: a hunk's
// range starts at its first line's number there and counts the lines it
// shows.
struct LineNumbers {
  std::vector<size_t> before, now;
  size_t beforeOrigin = 0, nowOrigin = 0;
};

// unifiedDiff with the ranges of the pages that numbers maps now (the text
// now, whose lines the hunks' now indexes count) and the text before into.
UnifiedDiff unifiedDiff(std::string_view name, const std::vector<Hunk>& hunks, const Lines& now,
                        const LineNumbers& numbers, size_t context, size_t maxLines,
                        size_t maxLineBytes = MaxLineBytes);

// A record's diff text that is no diff of two texts, for a person: its
// lines as logged, each ending in "\n", cut as a unified diff's are.
UnifiedDiff diffAsLogged(std::string_view diff, size_t maxLines, size_t maxLineBytes = MaxLineBytes);

}  // namespace pagewatch::records
