// SPDX-License-Identifier: MIT
#include "history/page_file.h"

#include "history/escape.h"
#include "history/file_names.h"
#include "history/html.h"
#include "records/hunks.h"
#include "workdir/paths.h"

namespace pagewatch::history {
namespace {

// A diff shows this many lines; more are folded, shown when asked for.
constexpr size_t FoldLines = 30;

void appendLink(std::string& out, const std::string& href, std::string_view text) {
  out += "<a href=\"" + href + "\">";
  out += text;
  out += "</a>";
}

}  // namespace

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

PagePlan::PagePlan(std::string_view name, std::string_view logPath, std::vector<RecordPlace> places,
                   size_t recordsPerPart)
    : name_(name),
      logPath_(logPath),
      stem_(workdir::pageStem(name)),
      places_(std::move(places)),
      perPart_(recordsPerPart) {}

size_t PagePlan::parts() const { return places_.empty() ? 1 : partOf(places_.size() - 1); }

std::string PagePlan::fileOf(size_t part) const { return pageFileName(stem_, part); }

std::string PagePlan::anchorOf(size_t j) const {
  return (places_[j].companion ? "c" : "r") + std::to_string(places_[j].ordinal);
}

std::string PagePlan::linkOf(size_t j) const { return fileOf(partOf(j)) + "#" + anchorOf(j); }

std::string PagePlan::logPathOf(size_t j) const {
  return places_[j].companion ? workdir::companionLogPath(name_) : logPath_;
}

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

std::string changeNote(std::string_view logPath, const Change& change) {
  std::string note = "<p>";
  if (change.kind == ChangeKind::Emptied) {
    note += "The command printed nothing: the page came back empty. The snapshot before had " +
            std::to_string(change.emptiedLines) + (change.emptiedLines == 1 ? " line" : " lines") +
            "; its text is kept in record " + std::to_string(change.ordinal) + " of ";
    appendEscaped(note, logPath);
    note += ".";
  } else if (change.kind == ChangeKind::Binary) {
    appendEscaped(note, records::BinaryDiffNote);
  } else {
    note += "Back after runs that came back empty, the same as before them.";
  }
  return note + "</p>\n";
}

void appendArticle(std::string& out, const PagePlan& plan, size_t j, const Change& change, std::string_view unified,
                   bool withContext) {
  const std::string anchor = plan.anchorOf(j);
  out += "<article id=\"" + anchor + "\">\n<h2>";
  out += "<a href=\"" + plan.linkOf(j) + "\">";
  appendTime(out, change.stamp, change.time);
  out += "</a> <span class=\"state\">";
  out += kindLabel(change.kind);
  out += "</span>";
  if (change.companion) out += " <span class=\"note\">" + std::string(CompanionNote) + "</span>";
  const bool hasDiff = change.kind == ChangeKind::Changed || change.kind == ChangeKind::Back;
  if (hasDiff) out += " <span class=\"counts\">" + lineCounts(change.added, change.removed) + "</span>";
  out += "</h2>\n";
  appendSteps(out, plan, j);
  if (!hasDiff) {
    out += changeNote(plan.logPathOf(j), change);
  } else {
    if (!withContext && !change.raw)
      out +=
          "<p class=\"note\">Without context: the page before this change cannot be rebuilt exactly "
          "from the snapshot and the newer records.</p>\n";
    if (change.raw) appendRawDiff(out, unified);
    else appendDiff(out, unified, FoldLines);
  }
  out += "</article>\n";
}

std::string partDocument(const PagePlan& plan, size_t part, std::string_view articles) {
  std::string title = "History of ";
  title += plan.name();
  if (plan.parts() > 1) title += ", part " + std::to_string(part);
  std::string parts;
  if (plan.parts() > 1) {
    parts = "<nav class=\"steps\">Part " + std::to_string(part) + " of " + std::to_string(plan.parts()) + ": ";
    if (part < plan.parts()) parts += "<a href=\"" + plan.fileOf(part + 1) + "\">newer changes</a>";
    if (part > 1) parts += "<a href=\"" + plan.fileOf(part - 1) + "\">older changes</a>";
    parts += "</nav>\n";
  }
  // The articles are most of a part: copied once, into the document.
  std::string out;
  out.reserve(articles.size() + 8192);
  appendDocumentHead(out, title);
  out += "<header>\n<nav><a href=\"index.html\">All pages</a><a href=\"feed.atom\">Feed</a></nav>\n<h1>";
  appendEscaped(out, plan.name());
  out += "</h1>\n<p>" + std::to_string(plan.changes()) + (plan.changes() == 1 ? " record" : " records");
  out += " with a diff in ";
  appendEscaped(out, plan.logPath());
  out += plan.changes() == 0 ? "." : ", newest first.";
  out += "</p>\n" + parts + "</header>\n<main>\n";
  out += articles;
  out += "</main>\n<footer>" + parts + "</footer>\n";
  out += DocumentTail;
  return out;
}

}  // namespace pagewatch::history
