// SPDX-License-Identifier: MIT
#include "records/hunks.h"

#include <charconv>
#include <cstddef>

#include "cli/words.h"

namespace pagewatch::records {
namespace {

// Far beyond any page, and small enough that sums of counts cannot wrap.
constexpr size_t LargestLineNumber = size_t{1} << 40;

// A range of a normal-format command, "12" or "12,14".
struct Range {
  size_t first = 0, last = 0;
  size_t count() const { return last - first + 1; }
};

bool takeNumber(std::string_view& text, size_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() || value > LargestLineNumber) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

bool takeRange(std::string_view& text, Range& range) {
  if (text.empty() || text[0] < '0' || text[0] > '9' || !takeNumber(text, range.first)) return false;
  range.last = range.first;
  if (!text.starts_with(',')) return true;
  text.remove_prefix(1);
  return !text.empty() && text[0] >= '0' && text[0] <= '9' && takeNumber(text, range.last) && range.last >= range.first;
}

// "12,14c12\n" as a hunk without lines yet, holding how many of each it wants.
struct Command {
  Hunk hunk;
  size_t nowCount = 0, beforeCount = 0;
};

std::optional<Command> parseCommand(std::string_view line) {
  if (!line.ends_with('\n')) return std::nullopt;
  line.remove_suffix(1);
  Range now, before;
  if (!takeRange(line, now) || line.empty()) return std::nullopt;
  const char kind = line[0];
  line.remove_prefix(1);
  if (!takeRange(line, before) || !line.empty()) return std::nullopt;
  Command c;
  if (kind == 'a' && now.count() == 1 && before.first > 0) {
    c.hunk.nowStart = now.first;
    c.hunk.beforeStart = before.first - 1;
    c.beforeCount = before.count();
  } else if (kind == 'd' && before.count() == 1 && now.first > 0) {
    c.hunk.nowStart = now.first - 1;
    c.hunk.beforeStart = before.first;
    c.nowCount = now.count();
  } else if (kind == 'c' && now.first > 0 && before.first > 0) {
    c.hunk.nowStart = now.first - 1;
    c.hunk.beforeStart = before.first - 1;
    c.nowCount = now.count();
    c.beforeCount = before.count();
  } else {
    return std::nullopt;
  }
  return c;
}

// Takes count lines marked "< " or "> " from lines[at] on into out, each
// perhaps followed by "\ No newline at end of file", which takes the "\n"
// off the line before it: never off an empty line, which would then be no
// line at all.
bool takeLines(const Lines& lines, size_t& at, std::string_view mark, size_t count, Lines& out) {
  for (size_t i = 0; i < count; ++i) {
    if (at >= lines.size() || !lines[at].starts_with(mark) || !lines[at].ends_with('\n')) return false;
    out.push_back(lines[at++].substr(mark.size()));
    if (at < lines.size() && lines[at].starts_with('\\')) {
      if (!lines[at++].ends_with('\n') || out.back() == "\n") return false;
      out.back().remove_suffix(1);
    }
  }
  return true;
}

std::string rangeText(size_t first, size_t count) {
  if (count <= 1) return std::to_string(first);
  return std::to_string(first) + "," + std::to_string(first + count - 1);
}

// The hunk's command as diff writes it, "12,14c12".
std::string commandOf(const Hunk& h) {
  if (h.nowLines.empty()) return std::to_string(h.nowStart) + "a" + rangeText(h.beforeStart + 1, h.beforeLines.size());
  const std::string now = rangeText(h.nowStart + 1, h.nowLines.size());
  if (h.beforeLines.empty()) return now + "d" + std::to_string(h.beforeStart);
  return now + "c" + rangeText(h.beforeStart + 1, h.beforeLines.size());
}

std::string misfit(size_t index, const Hunk& h, const std::string& what) {
  return "hunk " + std::to_string(index + 1) + " (" + commandOf(h) + "): " + what;
}

// Whether the lines to come can follow the text so far: not after a line
// without "\n". unended tells whether the text so far ends in such a line.
bool follows(bool& unended, const Lines& lines) {
  if (lines.empty()) return true;
  if (unended) return false;
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (!lines[i].ends_with('\n')) return false;
  unended = !lines.back().ends_with('\n');
  return true;
}

// Line k of now, empty when there is none (a line is never empty).
std::string_view lineAt(const Lines& now, size_t k) { return k < now.size() ? now[k] : std::string_view(); }
std::string_view lineAt(LineCursor& now, size_t k) { return now[k]; }

bool lastUnended(const Lines& now) { return !now.empty() && !now.back().ends_with('\n'); }
bool lastUnended(const LineCursor& now) { return now.lastLineUnended(); }

size_t sizeOf(const Lines& lines) {
  size_t size = 0;
  for (const std::string_view line : lines) size += line.size();
  return size;
}

// misfitOf for either form of now, whose lines it looks up front to back.
template <typename Now>
std::optional<std::string> misfitIn(Now& now, const std::vector<Hunk>& hunks) {
  const std::string unendedLine = "a line would follow one without a line feed";
  const auto beyond = [&](size_t i) {
    return misfit(i, hunks[i], "the snapshot has " + counted(now.size(), "line", "lines"));
  };
  bool unended = false;
  size_t at = 0, before = 0;  // lines of now and of before so far
  for (size_t i = 0; i < hunks.size(); ++i) {
    const Hunk& h = hunks[i];
    if (h.nowStart < at) return beyond(i);
    if (before + (h.nowStart - at) != h.beforeStart) return misfit(i, h, "out of step with the hunks before it");
    if (h.nowStart > 0 && lineAt(now, h.nowStart - 1).empty()) return beyond(i);
    // Of the lines of now kept before the hunk, only the last line of now can lack "\n".
    if (h.nowStart > at) {
      if (unended) return misfit(i, h, unendedLine);
      unended = lastUnended(now) && lineAt(now, h.nowStart).empty();
    }
    for (size_t k = 0; k < h.nowLines.size(); ++k) {
      const std::string_view line = lineAt(now, h.nowStart + k);
      if (line.empty()) return beyond(i);
      if (line != h.nowLines[k]) return misfit(i, h, "line " + std::to_string(h.nowStart + k + 1) + " differs");
    }
    if (!follows(unended, h.beforeLines)) return misfit(i, h, unendedLine);
    before = h.beforeStart + h.beforeLines.size();
    at = h.nowStart + h.nowLines.size();
  }
  if (unended && !lineAt(now, at).empty()) return misfit(hunks.size() - 1, hunks.back(), unendedLine);
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<Hunk>> parseNormalDiff(std::string_view diff) {
  const Lines lines = splitLines(diff);
  std::vector<Hunk> hunks;
  size_t nowEnd = 0, beforeEnd = 0;  // where the hunk before ends
  for (size_t at = 0; at < lines.size();) {
    std::optional<Command> c = parseCommand(lines[at++]);
    if (!c || c->hunk.nowStart < nowEnd || c->hunk.beforeStart < beforeEnd ||
        c->hunk.nowStart - nowEnd != c->hunk.beforeStart - beforeEnd)
      return std::nullopt;
    if (!takeLines(lines, at, "< ", c->nowCount, c->hunk.nowLines)) return std::nullopt;
    if (c->nowCount > 0 && c->beforeCount > 0 && (at >= lines.size() || lines[at++] != "---\n")) return std::nullopt;
    if (!takeLines(lines, at, "> ", c->beforeCount, c->hunk.beforeLines)) return std::nullopt;
    nowEnd = c->hunk.nowStart + c->nowCount;
    beforeEnd = c->hunk.beforeStart + c->beforeCount;
    hunks.push_back(std::move(c->hunk));
  }
  return hunks;
}

bool isBinaryDiff(std::string_view diff) {
  constexpr std::string_view lead = "Binary files ", trail = " differ\n";
  return diff.starts_with(lead) && diff.ends_with(trail) && diff.find('\n') == diff.size() - 1 &&
         diff.find(" and ", lead.size()) < diff.size() - trail.size();
}

std::optional<std::string> misfitOf(const Lines& now, const std::vector<Hunk>& hunks) { return misfitIn(now, hunks); }

std::optional<std::string> misfitOf(LineCursor& now, const std::vector<Hunk>& hunks) { return misfitIn(now, hunks); }

bool rebuildsTo(LineCursor& now, const std::vector<Hunk>& hunks, std::string_view before) {
  size_t size = now.text().size();
  for (const Hunk& h : hunks) size += sizeOf(h.beforeLines) - sizeOf(h.nowLines);
  if (size != before.size()) return false;
  size_t kept = 0, done = 0;  // where the lines of now kept next start; the bytes of before matched
  const auto matches = [&](std::string_view part) {
    if (before.substr(done, part.size()) != part) return false;
    done += part.size();
    return true;
  };
  for (const Hunk& h : hunks) {
    if (!matches(now.text().substr(kept, now.offsetOf(h.nowStart) - kept))) return false;
    for (const std::string_view line : h.beforeLines)
      if (!matches(line)) return false;
    kept = now.offsetOf(h.nowStart + h.nowLines.size());
  }
  return matches(now.text().substr(kept));
}

Rebuilt rebuildBefore(const Lines& now, const std::vector<Hunk>& hunks) {
  if (std::optional<std::string> what = misfitOf(now, hunks)) return {{}, std::move(what)};
  Rebuilt rebuilt;
  Lines& before = rebuilt.before;
  size_t at = 0;
  for (const Hunk& h : hunks) {
    before.insert(before.end(), now.begin() + static_cast<std::ptrdiff_t>(at),
                  now.begin() + static_cast<std::ptrdiff_t>(h.nowStart));
    before.insert(before.end(), h.beforeLines.begin(), h.beforeLines.end());
    at = h.nowStart + h.nowLines.size();
  }
  before.insert(before.end(), now.begin() + static_cast<std::ptrdiff_t>(at), now.end());
  return rebuilt;
}

}  // namespace pagewatch::records
