// SPDX-License-Identifier: MIT
// The diff of a record, in diff's normal format, as hunks; and the snapshot
// before, rebuilt from the snapshot now and a record.
//
// pagewatch runs `diff NAME_new NAME`: the first file is the snapshot now,
// the second the snapshot before. So a record's "<" lines are lines of now,
// its ">" lines lines of before, and its hunks turn now into before. A
// record of this run thus rebuilds the snapshot before exactly from the
// stored snapshot (which is the snapshot now once the run has renamed it).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/lines.h"

namespace pagewatch::records {

// One change: nowLines, the lines of now from index nowStart on, stand
// where before has beforeLines, from index beforeStart on. Indexes count
// from 0; for a range without lines the index is where its lines would go.
// The lines are views of the record (lines.h: each with its "\n" unless diff
// marked it "\ No newline at end of file").
struct Hunk {
  size_t nowStart = 0;
  Lines nowLines;
  size_t beforeStart = 0;
  Lines beforeLines;
};

// The hunks of a record's diff text (diffOfRecord), in order. nullopt when it
// is not diff's normal format of two texts: a line of another form (such as
// "Binary files ... differ"), counts that do not match the command, hunks
// out of order or whose ranges disagree with those before them. "" gives no
// hunks.
std::optional<std::vector<Hunk>> parseNormalDiff(std::string_view diff);

// Whether a record's diff text is the one line that diff prints in place of
// hunks when it takes either file for binary (one holds a NUL byte):
// "Binary files X and Y differ". The page changed, but the record holds none
// of its lines.
bool isBinaryDiff(std::string_view diff);

// What a person is told of such a record.
inline constexpr std::string_view BinaryDiffNote =
    "The page changed in a way diff does not show: a NUL byte in one of the snapshots made diff take them for "
    "binary files, so the record holds none of their lines.";

// The snapshot before, rebuilt: now with every hunk applied, as lines that
// view now and the record. mismatch, when set, says which hunk does not fit
// now (it names lines of now that now does not hold, or would leave a line
// without "\n" before the end) and before is then empty.
struct Rebuilt {
  Lines before;
  std::optional<std::string> mismatch;  // "hunk 3 (12,14c12): line 13 differs"
};
Rebuilt rebuildBefore(const Lines& now, const std::vector<Hunk>& hunks);

// What rebuildBefore would say of hunks that do not fit now, without
// rebuilding: nullopt when they fit. The second form reads the text now
// front to back through a cursor, without splitting it whole.
std::optional<std::string> misfitOf(const Lines& now, const std::vector<Hunk>& hunks);
std::optional<std::string> misfitOf(LineCursor& now, const std::vector<Hunk>& hunks);

// Whether hunks that fit now (misfitOf gives nothing) rebuild it into
// before, byte for byte, as joinLines of rebuildBefore would: the sizes
// first, then the lines kept and the hunks' lines compared with before in
// place, so a page that is not before is mostly told by its size, and one
// that is costs a compare and a count of line feeds, not a rebuilt copy.
bool rebuildsTo(LineCursor& now, const std::vector<Hunk>& hunks, std::string_view before);

// The hunks that turn now into before, found by comparing the two (for a
// snapshot before that no one record holds). Applying them to now with
// rebuildBefore gives before.
std::vector<Hunk> diffLines(const Lines& now, const Lines& before);

}  // namespace pagewatch::records
