// SPDX-License-Identifier: MIT
// Fuzz target over snapshots and records: the snapshot before that
// rebuildBefore makes is exactly what applying the record line by line
// gives, and the unified diff applied to it gives the snapshot now, with
// context and without. Records come from the input as they are, or are
// made by diffLines from two snapshots and written in diff's normal format.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "records/hunks.h"
#include "records/unified_diff.h"

namespace {

using namespace pagewatch::records;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "records property failed: %s\n", what);
  std::abort();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::string_view line : splitLines(text)) lines.emplace_back(line);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// A marked line of a diff, its "\n" taken off when the next line is a "\".
std::optional<std::string> markedLine(const std::vector<std::string>& diff, size_t& at, const std::string& mark) {
  if (at >= diff.size() || diff[at].compare(0, mark.size(), mark) != 0 || diff[at].back() != '\n') return std::nullopt;
  std::string line = diff[at++].substr(mark.size());
  if (at < diff.size() && diff[at][0] == '\\') line.pop_back(), ++at;
  return line;
}

// Whether a number of a command has over 9 digits past its leading zeros,
// which diff never writes and a reader takes: too large a line number for
// stoul here, and for any snapshot of the input.
bool tooLarge(const std::ssub_match& number) {
  const std::string digits = number.str();
  const size_t first = digits.find_first_not_of('0');
  return first != std::string::npos && digits.size() - first > 9;
}

// Applies a normal-format diff to now, last command first, checking each "<"
// line; nullopt when it does not apply.
std::optional<std::string> plainApplyNormal(const std::string& now, const std::string& text) {
  static const std::regex command("([0-9]+)(,([0-9]+))?([acd])([0-9]+)(,([0-9]+))?\n");
  const std::vector<std::string> diff = linesOf(text);
  struct Edit {
    size_t from, count;
    std::vector<std::string> removed, added;
  };
  std::vector<Edit> edits;
  for (size_t at = 0; at < diff.size();) {
    std::smatch m;
    if (!std::regex_match(diff[at], m, command) || tooLarge(m[1]) || tooLarge(m[3]) || tooLarge(m[5]) || tooLarge(m[7]))
      return std::nullopt;
    ++at;
    const size_t l1 = std::stoul(m[1]), l2 = m[3].matched ? std::stoul(m[3]) : l1;
    const size_t r1 = std::stoul(m[5]), r2 = m[7].matched ? std::stoul(m[7]) : r1;
    const char kind = m[4].str()[0];
    Edit e{kind == 'a' ? l1 : l1 - 1, kind == 'a' ? 0 : l2 - l1 + 1, {}, {}};
    if (l2 < l1 || r2 < r1 || (kind != 'a' && l1 == 0)) return std::nullopt;
    for (size_t i = 0; i < e.count; ++i) {
      const auto line = markedLine(diff, at, "< ");
      if (!line) return std::nullopt;
      e.removed.push_back(*line);
    }
    if (kind == 'c' && (at >= diff.size() || diff[at++] != "---\n")) return std::nullopt;
    for (size_t i = 0; kind != 'd' && i < r2 - r1 + 1; ++i) {
      const auto line = markedLine(diff, at, "> ");
      if (!line) return std::nullopt;
      e.added.push_back(*line);
    }
    edits.push_back(std::move(e));
  }
  std::vector<std::string> lines = linesOf(now);
  for (size_t i = edits.size(); i-- > 0;) {
    const Edit& e = edits[i];
    if (e.from + e.count > lines.size() ||
        !std::equal(e.removed.begin(), e.removed.end(), lines.begin() + static_cast<std::ptrdiff_t>(e.from)))
      return std::nullopt;
    const auto at = lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(e.from),
                                lines.begin() + static_cast<std::ptrdiff_t>(e.from + e.count));
    lines.insert(at, e.added.begin(), e.added.end());
  }
  return joined(lines);
}

// Applies a unified diff to before, checking context and "-" lines.
std::optional<std::string> plainApplyUnified(const std::string& before, const std::string& text) {
  static const std::regex header("@@ -([0-9]+)(,([0-9]+))? \\+([0-9]+)(,([0-9]+))? @@\n");
  const std::vector<std::string> diff = linesOf(text), old = linesOf(before);
  std::vector<std::string> result;
  size_t taken = 0;  // lines of before done with
  for (size_t at = 2; at < diff.size();) {
    std::smatch m;
    if (!std::regex_match(diff[at++], m, header)) return std::nullopt;
    const size_t count = m[3].matched ? std::stoul(m[3]) : 1;
    const size_t start = count == 0 ? std::stoul(m[1]) : std::stoul(m[1]) - 1;
    if (start < taken || start > old.size()) return std::nullopt;
    result.insert(result.end(), old.begin() + static_cast<std::ptrdiff_t>(taken),
                  old.begin() + static_cast<std::ptrdiff_t>(start));
    taken = start;
    while (at < diff.size() && diff[at].compare(0, 2, "@@") != 0) {
      const char mark = diff[at][0];
      const auto line = markedLine(diff, at, std::string(1, mark));
      if (!line) return std::nullopt;
      if (mark != '+' && (taken >= old.size() || old[taken++] != *line)) return std::nullopt;
      if (mark != '-') result.push_back(*line);
    }
  }
  result.insert(result.end(), old.begin() + static_cast<std::ptrdiff_t>(taken), old.end());
  return joined(result);
}

std::string normalRange(size_t first, size_t count) {
  return count <= 1 ? std::to_string(first) : std::to_string(first) + "," + std::to_string(first + count - 1);
}

void writeMarked(std::string& out, const char* mark, const Lines& lines) {
  for (std::string_view line : lines) {
    out.append(mark).append(line);
    if (!line.ends_with('\n')) out += "\n\\ No newline at end of file\n";
  }
}

// The hunks in diff's normal format, as pagewatch logs them.
std::string normalText(const std::vector<Hunk>& hunks) {
  std::string out;
  for (const Hunk& h : hunks) {
    const std::string now =
        h.nowLines.empty() ? std::to_string(h.nowStart) : normalRange(h.nowStart + 1, h.nowLines.size());
    const std::string before =
        h.beforeLines.empty() ? std::to_string(h.beforeStart) : normalRange(h.beforeStart + 1, h.beforeLines.size());
    out += now + (h.nowLines.empty() ? "a" : h.beforeLines.empty() ? "d" : "c") + before + "\n";
    writeMarked(out, "< ", h.nowLines);
    if (!h.nowLines.empty() && !h.beforeLines.empty()) out += "---\n";
    writeMarked(out, "> ", h.beforeLines);
  }
  return out;
}

// Both unified forms of the hunks, applied to before, give now; the diff
// read through a cursor is the one read from the lines.
void checkUnified(const std::vector<Hunk>& hunks, const Lines& nowLines, const std::string& before,
                  const std::string& now) {
  for (const Lines* context : {&nowLines, static_cast<const Lines*>(nullptr)}) {
    const UnifiedDiff diff = unifiedDiff("p", hunks, context, DefaultContext, 0, 0);
    check(diff.leftOut == 0, "lines left out without a limit");
    check(plainApplyUnified(before, diff.text) == now, "the unified diff does not give the snapshot now");
  }
  LineCursor cursor(now);
  check(!misfitOf(cursor, hunks), "the hunks misfit the cursor");
  check(unifiedDiff("p", hunks, cursor, DefaultContext, 0).text ==
            unifiedDiff("p", hunks, &nowLines, DefaultContext, 0).text,
        "the cursor gives another diff");
}

}  // namespace

// Byte 0 chooses the form. Odd: the input is the snapshot now, a 0 byte,
// and a record's diff text. Even: the snapshot now, a 0 byte and the
// snapshot before, the record made from the two; with bit 1 set their bytes
// are folded into "a", "b" and "\n", so that lines repeat.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 3) == 2)
    for (char& c : input) c = "ab\n"[static_cast<unsigned char>(c) % 3];
  const size_t split = input.find('\0');
  const std::string now = input.substr(0, split), other = split == std::string::npos ? "" : input.substr(split + 1);
  const Lines nowLines = splitLines(now);
  if (data[0] & 1) {
    const std::optional<std::vector<Hunk>> hunks = parseNormalDiff(other);
    const Rebuilt rebuilt = hunks ? rebuildBefore(nowLines, *hunks) : Rebuilt{};
    if (hunks) {
      LineCursor cursor(now);
      check(misfitOf(cursor, *hunks) == rebuilt.mismatch, "the cursor finds another misfit");
    }
    if (!hunks || rebuilt.mismatch) return 0;
    const std::string before = joinLines(rebuilt.before);
    check(plainApplyNormal(now, other) == before, "the rebuilt snapshot is not the record applied");
    checkUnified(*hunks, nowLines, before, now);
    return 0;
  }
  const std::vector<Hunk> made = diffLines(nowLines, splitLines(other));
  const std::string record = normalText(made);
  const std::optional<std::vector<Hunk>> hunks = parseNormalDiff(record);
  check(hunks && hunks->size() == made.size(), "a written record does not parse");
  const Rebuilt rebuilt = rebuildBefore(nowLines, *hunks);
  check(!rebuilt.mismatch && joinLines(rebuilt.before) == other, "the rebuilt snapshot is not the one before");
  check(plainApplyNormal(now, record) == other, "the record applied is not the snapshot before");
  checkUnified(*hunks, nowLines, other, now);
  return 0;
}
