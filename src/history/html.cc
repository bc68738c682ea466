// SPDX-License-Identifier: MIT
#include "history/html.h"

#include <algorithm>

#include "cli/words.h"
#include "history/escape.h"
#include "history/times.h"
#include "history/word_marks.h"
#include "records/lines.h"

namespace pagewatch::history {
namespace {

// Nothing loads or runs: styles only from the one inline sheet, no
// scripts, images, frames, fonts or forms; no <base> can redirect links.
constexpr std::string_view Policy =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";

// Marks and words carry every meaning that colour does: "-" and "+" before
// each line, struck-through and underlined words, states in words.
constexpr std::string_view Stylesheet = R"(
:root{color-scheme:light dark;--o:#ffe4e4;--n:#e2f6e2;--od:#f4a6a6;--nd:#9fdc9f;--h:#555;--b:#8886}
@media (prefers-color-scheme:dark){:root{--o:#4a1f22;--n:#173d1f;--od:#8a3238;--nd:#2e7a3c;--h:#aaa}}
body{font:16px/1.45 system-ui,sans-serif;margin:0 auto;max-width:62rem;padding:0 .8rem 2rem;overflow-wrap:anywhere}
h1{font-size:1.45rem;margin:1rem 0 .4rem}h2{font-size:1.1rem;margin:1.4rem 0 .3rem}
nav a,.steps a{margin-right:.8em}
.counts{white-space:nowrap}
.state{font-weight:600;border:1px solid currentColor;border-radius:3px;padding:0 .3em;white-space:nowrap}
.note{color:var(--h)}
ul.pages,ol.timeline{padding-left:0;list-style:none}
ul.pages>li{border-top:1px solid var(--b);padding:.4rem 0}
ol.timeline>li{margin:.3rem 0}
svg.runs{display:block;width:100%;max-width:40rem;height:auto}
.diff{overflow-x:auto;border:1px solid var(--b);border-radius:4px;margin:.4rem 0}
.diff pre{display:inline-block;min-width:100%;box-sizing:border-box;margin:0;padding:.4rem 0;font:13px/1.35 ui-monospace,monospace;overflow-wrap:normal}
.diff pre>span{display:inline-block;min-width:100%;box-sizing:border-box;padding:0 .5rem}
.diff .o{background:var(--o)}.diff .n{background:var(--n)}.diff .h{color:var(--h)}
del{background:var(--od);text-decoration:line-through}ins{background:var(--nd);text-decoration:underline}
details>summary{cursor:pointer}
article{border-top:1px solid var(--b);margin-top:1rem}
)";

// Copies text with each range of marks wrapped in the tag. The ranges have to be in ascending
// order, not overlap and lie inside text: the unsigned r.begin - at would wrap for a range that
// starts before the last one ended. For "a bc d" with the range 2 to 4 and "del" the result is "a
// <del>bc</del> d"; with no ranges it is just the escaped text.
void appendMarked(std::string& out, std::string_view text, const std::vector<ByteRange>& marks, std::string_view tag) {
  size_t at = 0;
  for (const ByteRange& r : marks) {
    appendEscaped(out, text.substr(at, r.begin - at));
    out += '<', out += tag, out += '>';
    appendEscaped(out, text.substr(r.begin, r.end - r.begin));
    out += "</", out += tag, out += '>';
    at = r.end;
  }
  appendEscaped(out, text.substr(at));
}

// A line of a unified diff without its "\n", and its text after the mark.
std::string_view textOf(std::string_view line) { return line.substr(1); }

using records::Lines;

// The line must not be empty, since its first byte picks the class; whatever is not "-", "+" or a
// space, such as an "@@" line, gets "h". Null marks mean a line without a partner, while an empty
// list still means a paired one.
void appendLine(std::string& out, std::string_view line, const std::vector<ByteRange>* marks) {
  const char mark = line[0];
  out += "<span class=\"";
  out += mark == '-' ? "o" : mark == '+' ? "n" : mark == ' ' ? "c" : "h";
  out += "\">";
  if (marks == nullptr) {
    appendEscaped(out, line);
  } else {
    // Goes out unescaped, which holds because appendRun passes marks only for lines that begin
    // with "-" or "+".
    out += mark;
    appendMarked(out, textOf(line), *marks, mark == '-' ? "del" : "ins");
  }
  out += "</span>\n";
}

// Lines from i on: a run of lines that were, then one of lines now, paired
// up in order for word marks, or any other single line. Returns the line
// after them.
size_t appendRun(std::string& out, const Lines& lines, size_t i) {
  const auto isMarked = [&](size_t k, char mark) { return k < lines.size() && lines[k][0] == mark; };
  if (!isMarked(i, '-')) {
    appendLine(out, lines[i], nullptr);
    return i + 1;
  }
  // From here olds is the first line after the "-" lines and news the first after the "+" lines.
  // With "-" at 5 to 7 and "+" at 8 and 9, olds is 8, news 10 and pairs 2: 5 goes with 8, 6 with
  // 9, and 7 stays unmarked.
  size_t olds = i, news;
  while (isMarked(olds, '-')) ++olds;
  for (news = olds; isMarked(news, '+');) ++news;
  const size_t pairs = std::min(olds - i, news - olds);
  thread_local std::vector<WordMarks> marks;  // its vectors' room kept from run to run
  // Only ever grows, so entries from pairs on may be left from an earlier run; the checks against
  // pairs below keep them from being used.
  if (marks.size() < pairs) marks.resize(pairs);
  for (size_t k = 0; k < pairs; ++k) markChangedWords(textOf(lines[i + k]), textOf(lines[olds + k]), marks[k]);
  for (size_t k = i; k < news; ++k) {
    const std::vector<ByteRange>* m = nullptr;
    if (k < olds && k - i < pairs) m = &marks[k - i].before;
    if (k >= olds && k - olds < pairs) m = &marks[k - olds].after;
    appendLine(out, lines[k], m);
  }
  return news;
}

}  // namespace

// Only the title is escaped. moreStyle goes in raw, so it must hold no "<" or "&" if the document
// is to stay well-formed XML; coming after the shared sheet, its rules win over equally specific
// ones there.
void appendDocumentHead(std::string& out, std::string_view title, std::string_view moreStyle) {
  out +=
      "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
      "<meta charset=\"utf-8\"/>\n<meta http-equiv=\"Content-Security-Policy\" content=\"";
  out += Policy;
  out +=
      "\"/>\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
      "<meta name=\"referrer\" content=\"no-referrer\"/>\n<title>";
  appendEscaped(out, title);
  out += "</title>\n<style>";
  out += Stylesheet;
  out += moreStyle;
  out += "</style>\n</head>\n<body>\n";
}

std::string htmlDocument(std::string_view title, std::string_view body) {
  std::string out;
  // The 512 is room for the fixed markup and the title; a longer title only costs another
  // allocation.
  out.reserve(body.size() + Stylesheet.size() + 512);
  appendDocumentHead(out, title);
  out += body;
  out += DocumentTail;
  return out;
}

void appendDiff(std::string& out, std::string_view unified, size_t foldAfter) {
  records::Lines lines = records::splitLines(unified);
  for (std::string_view& line : lines)
    if (line.ends_with('\n')) line.remove_suffix(1);
  // An empty line has no mark, and appendLine and appendRun read the first byte of every line they
  // get.
  std::erase_if(lines, [](std::string_view line) { return line.empty(); });
  const size_t first = std::min<size_t>(lines.size(), 2);  // after "---" and "+++"
  out += "<div class=\"diff\"><pre>";
  bool folded = false;
  for (size_t i = first; i < lines.size();) {
    // Tested only between runs, so a run of replaced lines is never split by the fold and more
    // than foldAfter lines may show. With foldAfter 3, one context line and then a run of five,
    // the fold starts after six lines.
    if (!folded && foldAfter > 0 && i - first >= foldAfter) {
      out += "</pre></div>\n<details><summary>" + counted(lines.size() - i, "more line", "more lines") +
             ": show</summary>\n<div class=\"diff\"><pre>";
      folded = true;
    }
    i = appendRun(out, lines, i);
  }
  out += folded ? "</pre></div>\n</details>\n" : "</pre></div>\n";
}

// Cuts only at line ends, and shown is a view into unified, which must outlive it. For "--- a\n+++
// b\n-x\n+y\n" with 2 headers, maxLines 5 and maxBytes 15, the lines end at bytes 6, 12, 15 and
// 18, so the first three are shown and 1 line of 3 bytes is left.
DiffCut cutDiff(std::string_view unified, size_t headers, size_t maxLines, size_t maxBytes) {
  size_t at = 0, lines = 0;
  while (at < unified.size() && lines < maxLines + headers) {
    const size_t end = unified.find('\n', at);
    const size_t next = end == std::string_view::npos ? unified.size() : end + 1;
    // Header lines are kept even when they alone exceed maxBytes, yet their bytes count towards
    // it.
    if (lines >= headers && next > maxBytes) break;
    at = next;
    ++lines;
  }
  DiffCut cut{.shown = unified.substr(0, at), .leftLines = 0, .leftBytes = unified.size() - at};
  for (size_t i = at; i < unified.size(); ++i) cut.leftLines += unified[i] == '\n';
  // A last line without "\n" is missed by the count above, but is left out only if the cut came
  // before the end.
  if (!unified.ends_with('\n') && at < unified.size()) ++cut.leftLines;
  return cut;
}

void appendRawDiff(std::string& out, std::string_view diff) {
  out +=
      "<p class=\"note\">This record's diff is not in diff's normal format; as logged:</p>\n"
      "<div class=\"diff\"><pre>";
  appendEscaped(out, diff);
  out += "</pre></div>\n";
}

std::string lineCounts(size_t added, size_t removed) {
  return "+" + std::to_string(added) + " \xE2\x88\x92" + std::to_string(removed);
}

// The attribute is built from time and the visible text from stamp; nothing here checks that the
// two agree.
void appendTime(std::string& out, std::string_view stamp, std::time_t time) {
  out += "<time datetime=\"" + rfc3339(time) + "\">";
  appendEscaped(out, stamp);
  out += "</time>";
}

}  // namespace pagewatch::history
