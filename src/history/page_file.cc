// SPDX-License-Identifier: MIT
#include "history/page_file.h"

#include "cli/words.h"
#include "history/escape.h"
#include "history/file_names.h"
#include "history/html.h"
#include "records/hunks.h"
#include "workdir/paths.h"

namespace pagewatch::history {
namespace {

// A diff shows this many lines; more are folded, shown when asked for.
constexpr size_t FoldLines = 30;

// A record's diff shows at most this much of itself, the rest named by its
// size and where it is: folded lines are parsed and laid out all the same,
// and a part holds up to --records-per-page of them.
constexpr size_t ShownLines = 2000;
// 262144 bytes. The limit on lines alone would let a few enormous lines through.
constexpr size_t ShownBytes = 256 << 10;

// Both the address and the text go out as they are, so they must already be fit for HTML.
void appendLink(std::string& out, const std::string& href, std::string_view text) {
  out += "<a href=\"" + href + "\">";
  out += text;
  out += "</a>";
}

}  // namespace

// As j counts from the oldest, the next change is j + 1 and the previous j - 1. Of 3 changes, j =
// 2 gets the note for the newest and a link to 1, while j = 0 gets a link to 1 and the note for
// the oldest. The links carry file names, so they also lead across the border of two parts.
void appendSteps(std::string& out, const PagePlan& plan, size_t j) {
  if (plan.changes() == 1) {
    out += "<p class=\"steps\"><span class=\"note\">the only change</span></p>\n";
    return;
  }
  out += "<p class=\"steps\">";
  if (j + 1 < plan.changes()) appendLink(out, plan.linkOf(j + 1), "\xE2\x86\x91 next change");
  else out += "<span class=\"note\">the newest change</span> ";
  if (j > 0) appendLink(out, plan.linkOf(j - 1), "\xE2\x86\x93 previous change");
  else out += "<span class=\"note\">the oldest change</span>";
  out += "</p>\n";
}

std::string stepsOf(const PagePlan& plan, size_t j) {
  std::string steps;
  appendSteps(steps, plan, j);
  return steps;
}

// recordsPerPart must be at least 1, as partOf divides by it. The places must be in the order of
// the changes, oldest first, because j is an index into them everywhere.
PagePlan::PagePlan(std::string_view name, std::string_view logPath, std::string_view companionLogPath,
                   std::vector<RecordPlace> places, size_t recordsPerPart)
    : name_(name),
      logPath_(logPath),
      companionLogPath_(companionLogPath),
      stem_(workdir::pageStem(name)),
      places_(std::move(places)),
      perPart_(recordsPerPart) {}

// With 250 changes and 100 to a part, the last is j = 249 and 249 / 100 + 1 gives 3 parts. An
// empty list is asked for first, since its size less 1 would wrap around to a huge number.
size_t PagePlan::parts() const { return places_.empty() ? 1 : partOf(places_.size() - 1); }

std::string PagePlan::fileOf(size_t part) const { return pageFileName(stem_, part); }

// The ordinal counts within one log, so record 3 can exist in both; the letter keeps their anchors
// apart in a shared file.
std::string PagePlan::anchorOf(size_t j) const {
  return (places_[j].companion ? "c" : "r") + std::to_string(places_[j].ordinal);
}

// With 100 to a part, j = 99 is the last in part 1 and j = 100 the first in part 2. The file is
// named even for a target in the same file, so the link also works from the index.
std::string PagePlan::linkOf(size_t j) const { return fileOf(partOf(j)) + "#" + anchorOf(j); }

std::string PagePlan::logPathOf(size_t j) const { return places_[j].companion ? companionLogPath_ : logPath_; }

// The labels are put into the HTML unescaped, so a new one must hold no markup characters. Without
// a default case, a compiler can warn when a new kind has no label; the empty text is for a value
// outside the enum.
std::string_view kindLabel(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Changed:
      return "changed";
    case ChangeKind::Back:
      return "back, changed";
    case ChangeKind::BackSame:
      return "back, as before";
    case ChangeKind::Emptied:
      return "came back empty";
    case ChangeKind::Binary:
      return "changed, not shown by diff";
  }
  return "";
}

// An old range of "-0,0" means there were no lines before. That holds just for a diff with
// context: without it, lines put in at the top of a full page have the same range. A raw change is
// ruled out because its line counts are not filled in, so its removed of 0 proves nothing. The
// newline in the search ties the match to the start of a line.
bool addsWholePage(const Change& change, std::string_view unified, bool withContext) {
  return change.kind == ChangeKind::Changed && !change.raw && withContext && change.removed == 0 &&
         unified.find("\n@@ -0,0 +") != std::string_view::npos;
}

namespace {

// " in LOG, in the record of STAMP", escaped: where the whole of a change is.
std::string whereKept(std::string_view logPath, const Change& change) {
  std::string where = " in ";
  appendEscaped(where, logPath);
  where += ", in the record of ";
  appendEscaped(where, change.stamp);
  return where;
}

// What is left out of a diff cut short, and where the whole of it is.
std::string cutNote(std::string_view logPath, const Change& change, const DiffCut& cut) {
  std::string note = "<p class=\"note\">" + counted(cut.leftLines, "more line", "more lines") + " (" +
                     byteSize(cut.leftBytes) + ") not shown: ";
  // The diff of such a change spans the outage, so no one record holds both of its sides, and the
  // note has to name two.
  if (change.kind == ChangeKind::Back)
    note +=
        "the page now is" + whereKept(logPath, change) + ", the page before the outage in the record that emptied it";
  else note += "the whole record is" + whereKept(logPath, change);
  return note + ".</p>\n";
}

}  // namespace

// The last branch takes every kind not named before it, and its words fit just a change for which
// addsWholePage holds. appendArticle keeps to this by coming here when there is no diff to show.
std::string changeNote(std::string_view logPath, const Change& change) {
  std::string note = "<p>";
  if (change.kind == ChangeKind::Emptied) {
    note += "The page was empty: the fetch failed or the page was blank (" +
            counted(change.emptiedLines, "line", "lines") + " before, kept" + whereKept(logPath, change) + ").";
  } else if (change.kind == ChangeKind::Binary) {
    appendEscaped(note, records::BinaryDiffNote);
  } else if (change.kind == ChangeKind::BackSame) {
    note += "The page is back after the outage, as it was before it.";
  } else {
    note += "The page is back with " + counted(change.added, "line", "lines") +
            ", empty since its first record: nothing to compare it with (the whole page is" +
            whereKept(logPath, change) + ").";
  }
  return note + "</p>\n";
}

namespace {

// The lines of a diff that a page shows, and a note when it leaves some out.
void appendShownDiff(std::string& out, const PagePlan& plan, size_t j, const Change& change, std::string_view unified,
                     size_t foldAfter) {
  const DiffCut cut = cutDiff(unified, change.raw ? 0 : 2, ShownLines, ShownBytes);
  if (change.raw) appendRawDiff(out, cut.shown);
  else appendDiff(out, cut.shown, foldAfter);
  // The path is that of the log holding change j, which may be the companions' log. The limits and
  // this note hold for noise too.
  if (cut.leftLines > 0 || cut.leftBytes > 0) out += cutNote(plan.logPathOf(j), change, cut);
}

void appendDiffOf(std::string& out, const PagePlan& plan, size_t j, const Change& change, std::string_view unified,
                  bool withContext) {
  // Noise leaves early, without the notes below. It passes 0 instead of FoldLines because the
  // details element around it already folds the whole diff.
  if (change.ruling == Ruling::Noise) {
    out += "<details><summary>" + std::string(NoiseLabel) + ": " + lineCounts(change.added, change.removed) +
           "</summary>\n";
    appendShownDiff(out, plan, j, change, unified, 0);
    out += "</details>\n";
    return;
  }
  if (change.kind == ChangeKind::Back) out += "<p>The page is back after the outage, changed across it:</p>\n";
  if (change.ruling == Ruling::Ruled)
    out += "<p class=\"note\">Under the rules: the lines they take out are not shown.</p>\n";
  // A raw diff gets no such note, being shown as it was logged.
  if (!withContext && !change.raw)
    out +=
        "<p class=\"note\">Without context: the page before this change cannot be rebuilt exactly "
        "from the snapshot and the newer records.</p>\n";
  appendShownDiff(out, plan, j, change, unified, FoldLines);
}

}  // namespace

void appendWarnings(std::string& out, const Change& change) {
  for (const std::string& warning : change.warnings) {
    out += "<p><strong>warning:</strong> ";
    appendEscaped(out, warning);
    out += "</p>\n";
  }
}

// Three facts are settled first: whether the change adds a whole page, whether it is noise, and
// whether it has a diff to show. The last one sends the article either to appendDiffOf or to
// changeNote, so it gets one of the two and not both.
void appendArticle(std::string& out, const PagePlan& plan, size_t j, const Change& change, std::string_view unified,
                   bool withContext) {
  const std::string anchor = plan.anchorOf(j);
  const bool whole = addsWholePage(change, unified, withContext);
  const bool noise = change.ruling == Ruling::Noise;
  // The id's closing quote is part of both endings, so a change to one must keep it.
  out += "<article id=\"" + anchor + (noise ? "\" class=\"noise\">\n<h2>" : "\">\n<h2>");
  out += "<a href=\"" + plan.linkOf(j) + "\">";
  appendTime(out, change.stamp, change.time);
  out += "</a> <span class=\"state\">";
  out += whole ? BackFromEmptyLabel : kindLabel(change.kind);
  out += "</span>";
  if (change.companion) out += " <span class=\"note\">" + std::string(CompanionNote) + "</span>";
  // A whole page added has the kind Changed, yet shows a note in place of its lines, so it must be
  // taken out here.
  const bool hasDiff = !whole && (change.kind == ChangeKind::Changed || change.kind == ChangeKind::Back);
  // For noise the counts stand in the summary of its fold instead.
  if (hasDiff && !noise) out += " <span class=\"counts\">" + lineCounts(change.added, change.removed) + "</span>";
  out += "</h2>\n";
  appendSteps(out, plan, j);
  appendWarnings(out, change);
  if (hasDiff) appendDiffOf(out, plan, j, change, unified, withContext);
  else out += changeNote(plan.logPathOf(j), change);
  out += "</article>\n";
}

namespace {

// How many changes the page has, and in which logs: pagewatch's, and the
// companions' for those that pagewatch logged without a diff.
void appendLogs(std::string& out, const PagePlan& plan) {
  size_t companions = 0;
  // A change is taken for a companion's by its log's path, so the two paths of a plan must differ.
  for (size_t j = 0; j < plan.changes(); ++j) companions += plan.logPathOf(j) != plan.logPath();
  out += plan.changes() == 0 ? std::string("No change") : counted(plan.changes(), "change", "changes");
  if (companions == 0) {
    out += " logged in ";
    appendEscaped(out, plan.logPath());
    out += plan.changes() == 0 ? "." : ", newest first.";
    return;
  }
  // For 12 changes with 3 from the companions this reads "12 changes, newest first: 9 logged in"
  // one log and 3 in the other.
  out += ", newest first: " + std::to_string(plan.changes() - companions) + " logged in ";
  appendEscaped(out, plan.logPath());
  out += ", " + std::to_string(companions) + " that pagewatch logged without a diff, kept in ";
  appendEscaped(out, plan.companionLogPath());
  out += ".";
}

}  // namespace

std::string partDocument(const PagePlan& plan, size_t part, std::string_view articles, bool holdsNoise) {
  std::string title = "History of ";
  title += plan.name();
  if (plan.parts() > 1) title += ", part " + std::to_string(part);
  std::string parts;
  // Built once and used in both header and footer; a page with one part has an empty text there.
  // Higher parts are newer, so the newest part has no link to newer changes and part 1 none to
  // older ones.
  if (plan.parts() > 1) {
    parts = "<nav class=\"steps\">Part " + std::to_string(part) + " of " + std::to_string(plan.parts()) + ": ";
    if (part < plan.parts()) parts += "<a href=\"" + plan.fileOf(part + 1) + "\">newer changes</a>";
    if (part > 1) parts += "<a href=\"" + plan.fileOf(part - 1) + "\">older changes</a>";
    parts += "</nav>\n";
  }
  // The articles are most of a part: copied once, into the document.
  std::string out;
  // The extra 8192 bytes make room for the head, the notes and the links around the articles;
  // needing more costs another allocation, nothing else.
  out.reserve(articles.size() + 8192);
  appendDocumentHead(out, title, holdsNoise ? NoiseStyle : "");
  out += "<header>\n<nav><a href=\"index.html\">All pages</a><a href=\"feed.atom\">Feed</a></nav>\n<h1>";
  appendEscaped(out, plan.name());
  out += "</h1>\n<p>";
  appendLogs(out, plan);
  out += "</p>\n" + parts + "</header>\n<main>\n";
  // The articles must be finished HTML in their final order, as nothing here escapes or sorts
  // them.
  out += articles;
  out += "</main>\n<footer>" + parts + "</footer>\n";
  out += DocumentTail;
  return out;
}

}  // namespace pagewatch::history
