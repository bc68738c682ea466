// SPDX-License-Identifier: MIT
#include "history/index_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "cli/words.h"
#include "history/escape.h"
#include "history/html.h"
#include "history/times.h"

namespace pagewatch::history {
namespace {

// The picture of a page's changes: time runs left to right over the span of
// the whole site's changes, cut into Buckets columns; a column's bar grows
// with the lines its changes touched (on a log scale), a triangle marks a
// column with a run that came back empty.
constexpr int Width = 600, Height = 60, Buckets = 120;

// The times of the oldest and the newest change of the whole site. Both stay 0 when no page has a
// change, and then no column is placed by them.
struct Span {
  std::time_t first = 0, last = 0;
};

// A return as before an outage is shown on its page, but is no change; nor
// is noise under the rules.
bool isChange(const Change& c) { return c.kind != ChangeKind::BackSame && c.ruling != Ruling::Noise; }

// The flag tells whether a change was seen yet; a first of 0 could not, since a change whose stamp
// gives no time carries time 0 itself.
Span spanOf(const std::vector<PageSummary>& pages) {
  Span span;
  bool any = false;
  for (const PageSummary& page : pages)
    for (const Change& c : page.changes) {
      if (!isChange(c)) continue;
      span.first = any ? std::min(span.first, c.time) : c.time;
      span.last = any ? std::max(span.last, c.time) : c.time;
      any = true;
    }
  return span;
}

// What the changes of one column add up to. The two pointers reach into the page's own list of
// changes, so that list must stay as it is while buckets are in use; both are null exactly when
// changes is 0.
struct Bucket {
  size_t changes = 0, added = 0, removed = 0;
  bool emptied = false, binary = false;
  const Change* first = nullptr;
  const Change* last = nullptr;
};

std::vector<Bucket> bucketsOf(const PageSummary& page, const Span& span) {
  std::vector<Bucket> buckets(Buckets);
  const double range = static_cast<double>(span.last - span.first);
  for (const Change& c : page.changes) {
    if (!isChange(c)) continue;
    // Scaled by Buckets - 1 so that the newest change falls in the last column, not one past it:
    // over a span of 1190 seconds, a change 595 seconds in gives 119 * 595 / 1190 = 59.5, column
    // 59, and the newest gives 119. When all changes share one time the range is 0, nothing can be
    // divided by it, and they go to column 60, the middle.
    const auto b = range > 0 ? static_cast<size_t>((Buckets - 1) * static_cast<double>(c.time - span.first) / range)
                             : static_cast<size_t>(Buckets / 2);
    Bucket& bucket = buckets[std::min<size_t>(b, Buckets - 1)];
    ++bucket.changes;
    // The lines an emptied page lost are kept out of the sums. With them, one outage of a long
    // page would set the scale for the bars of every page, as mostLinesOf reads these same sums.
    if (c.kind == ChangeKind::Emptied) {
      bucket.emptied = true;
    } else if (c.kind == ChangeKind::Binary) {
      bucket.binary = true;
    } else {
      bucket.added += c.added;
      bucket.removed += c.removed;
    }
    // Changes come oldest first, so the first one met stays and the last one is overwritten until
    // the end.
    if (bucket.first == nullptr) bucket.first = &c;
    bucket.last = &c;
  }
  return buckets;
}

// A coordinate to a tenth, "12.3".
std::string number(double value) {
  // Goes through whole tenths, so the decimal sign is a point in any locale: 12.34 becomes 123
  // tenths, then "12" and "3". The coordinates given here are all positive, the smallest being
  // 1.0, the left edge of the first bar.
  const long tenths = std::lround(value * 10);
  return std::to_string(tenths / 10) + "." + std::to_string(std::labs(tenths % 10));
}

// Needs a column with at least one change, because the title reads the stamps through first and
// last.
void appendColumn(std::string& out, const Bucket& b, size_t index, double mostLines) {
  // The middle of the column, each being 5 wide: 2.5 for index 0, 597.5 for index 119.
  const double x = (static_cast<double>(index) + 0.5) * Width / Buckets;
  std::string title = b.changes == 1 ? escaped(b.first->stamp) + ": " + std::string(kindLabel(b.first->kind))
                                     : counted(b.changes, "change", "changes") + ", " + escaped(b.first->stamp) +
                                           " to " + escaped(b.last->stamp);
  const size_t lines = b.added + b.removed;
  // A change that diff showed no lines of gets the shortest bar.
  if (lines > 0 || b.binary) {
    // With 1023 as the most lines, a column of 31 lines gets 3 + 46 * 5 / 10 = 26, drawn from y 32
    // to 58, just above the base line at 59. The fullest column reaches 49 and starts at y 9; a
    // binary change without lines keeps the bare 3.
    const double h = 3 + (Height - 14) * std::log2(1 + static_cast<double>(lines)) / std::log2(1 + mostLines);
    out += "<rect x=\"" + number(x - 1.5) + "\" y=\"" + number(Height - 2 - h) + "\" width=\"3\" height=\"" +
           number(h) + "\"><title>" + title + (lines > 0 ? ", " + lineCounts(b.added, b.removed) : "") +
           "</title></rect>";
  }
  // Drawn after the bar and independent of it, so a column with both an edit and an outage shows
  // both. The tip is at y 51 and the foot on the base line.
  if (b.emptied)
    out += "<path d=\"M" + number(x) + " " + std::to_string(Height - 9) + "l-4 8h8z\"><title>" + title +
           (b.changes == 1 ? "" : ", one came back empty") + "</title></path>";
}

void appendPicture(std::string& out, const PageSummary& page, size_t changes, const Span& span, double mostLines) {
  out += "<svg class=\"runs\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(Width) + " " +
         std::to_string(Height) + "\" role=\"img\" aria-label=\"" + counted(changes, "change", "changes") +
         " over time\"><line x1=\"0\" y1=\"" + std::to_string(Height - 1) + "\" x2=\"" + std::to_string(Width) +
         "\" y2=\"" + std::to_string(Height - 1) +
         "\" stroke=\"currentColor\" stroke-width=\"1\"/><g fill=\"currentColor\">";
  const std::vector<Bucket> buckets = bucketsOf(page, span);
  // Empty columns are skipped, which also keeps what appendColumn needs.
  for (size_t i = 0; i < buckets.size(); ++i)
    if (buckets[i].changes > 0) appendColumn(out, buckets[i], i, mostLines);
  out += "</g></svg>\n";
}

// The most lines of any column of any page, for the scale of the bars.
double mostLinesOf(const std::vector<PageSummary>& pages, const Span& span) {
  // Starting at 1 keeps the logarithm that appendColumn divides by at 1 or more, even for a site
  // without a single changed line.
  size_t most = 1;
  for (const PageSummary& page : pages)
    for (const Bucket& b : bucketsOf(page, span)) most = std::max(most, b.added + b.removed);
  return static_cast<double>(most);
}

void appendLastRun(std::string& out, const PageSummary& page) {
  // An unreadable log comes first: what the last run did is judged by the log's newest record, so
  // it means little without the log.
  if (page.error) {
    out += "<p><strong class=\"state\">log unreadable</strong> ";
    appendEscaped(out, *page.error);
    out += "</p>\n";
  } else if (page.lastRun == LastRun::Emptied) {
    out += "<p><strong class=\"state\">empty</strong> its last run came back empty";
    // When the newest logged change is the one that emptied the page, nothing after it brought
    // text back, so the outage is dated from its stamp.
    if (!page.changes.empty() && page.changes.back().kind == ChangeKind::Emptied)
      out += ", as every run since " + escaped(page.changes.back().stamp);
    out += "</p>\n";
  } else if (page.lastRun == LastRun::NoRecord) {
    out += "<p><strong class=\"state\">no record</strong> its last run left no record in ";
    appendEscaped(out, page.plan.logPath());
    out += "</p>\n";
  }
}

void appendPage(std::string& out, const PageSummary& page, const Span& span, double mostLines) {
  out += "<li>\n<h3><a href=\"" + page.plan.newestFile() + "\">";
  appendEscaped(out, page.plan.name());
  out += "</a></h3>\n<p>";
  const size_t n = static_cast<size_t>(std::count_if(page.changes.begin(), page.changes.end(), isChange));
  // One past the newest entry that counts as a change. After a changed, an emptied and a
  // back-as-before entry it is 2: the link goes to entry 1, and the return is told in a sentence
  // of its own below. It is 0 exactly when n is 0, so lastJ - 1 is read just in the other branch.
  size_t lastJ = page.changes.size();
  while (lastJ > 0 && !isChange(page.changes[lastJ - 1])) --lastJ;
  if (n == 0) {
    out += "No changes in its log yet.</p>\n";
  } else {
    const Change& last = page.changes[lastJ - 1];
    out += "Last change: <a href=\"" + page.plan.linkOf(lastJ - 1) + "\">";
    appendTime(out, last.stamp, last.time);
    out += "</a> <span class=\"state\">" + std::string(kindLabel(last.kind)) + "</span>";
    // The span was taken over the same kind of changes of all pages, so this difference cannot be
    // negative.
    out += span.last == last.time ? ", the newest of all"
                                  : ", " + durationInWords(span.last - last.time) + " before the newest";
    const bool bothLogs =
        std::any_of(page.changes.begin(), page.changes.end(), [](const Change& c) { return c.companion; });
    out += ". " + counted(n, "change", "changes") + (bothLogs ? " in its logs." : " in its log.");
    if (page.changes.back().kind == ChangeKind::BackSame)
      out += " Back as before at " + escaped(page.changes.back().stamp) + ".";
    out += "</p>\n";
  }
  appendLastRun(out, page);
  if (n > 0) appendPicture(out, page, n, span, mostLines);
  out += "</li>\n";
}

// The newest changes across pages, newest first; ties in the order of the
// watch list, then of the log.
void appendTimeline(std::string& out, const std::vector<PageSummary>& pages, size_t entries) {
  // Serves as the heap's "less than": the newer of two ranks lower, which brings the oldest to the
  // front and lets sort_heap end with the newest first.
  const auto newer = [](const auto& a, const auto& b) {
    return std::get<0>(a) != std::get<0>(b)   ? std::get<0>(a) > std::get<0>(b)
           : std::get<1>(a) != std::get<1>(b) ? std::get<1>(a) < std::get<1>(b)
                                              : std::get<2>(a) > std::get<2>(b);
  };
  // The newest so far as a heap whose top is the oldest of them: a site's
  // changes run to the hundred thousand, its timeline to some dozen.
  std::vector<std::tuple<std::time_t, size_t, size_t>> all;  // time, page, change
  // With 0 entries the loop must not run: the heap would count as full while empty, and front()
  // would read nothing.
  for (size_t p = 0; p < pages.size() && entries > 0; ++p)
    for (size_t j = 0; j < pages[p].changes.size(); ++j) {
      if (!isChange(pages[p].changes[j])) continue;
      const std::tuple<std::time_t, size_t, size_t> change(pages[p].changes[j].time, p, j);
      if (all.size() == entries && !newer(change, all.front())) continue;
      all.push_back(change);
      std::push_heap(all.begin(), all.end(), newer);
      // Holds one more than entries for a moment, then drops the oldest. With 2 entries and times
      // 5, 9, 7, the 7 beats the front 5, goes in, and 5 leaves; sorted, 9 and 7 remain.
      if (all.size() > entries) std::pop_heap(all.begin(), all.end(), newer), all.pop_back();
    }
  std::sort_heap(all.begin(), all.end(), newer);
  const size_t shown = all.size();
  out += "<h2>Newest changes</h2>\n";
  if (shown == 0) out += "<p>No page has changed yet.</p>\n";
  else out += "<ol class=\"timeline\">\n";
  for (size_t i = 0; i < shown; ++i) {
    // Here j counts all of the page's entries, noise included, as linkOf expects.
    const auto [time, p, j] = all[i];
    const Change& c = pages[p].changes[j];
    out += "<li><a href=\"" + pages[p].plan.linkOf(j) + "\">";
    appendTime(out, c.stamp, c.time);
    out += "</a> ";
    appendEscaped(out, pages[p].plan.name());
    out += ": <span class=\"state\">" + std::string(kindLabel(c.kind)) + "</span>";
    if (c.kind == ChangeKind::Changed || c.kind == ChangeKind::Back)
      out += " <span class=\"counts\">" + lineCounts(c.added, c.removed) + "</span>";
    out += "</li>\n";
  }
  if (shown > 0) out += "</ol>\n";
}

}  // namespace

// The span and the line maximum are settled over all pages before the first is written, so that
// every picture has the same time axis and bar scale and pages can be compared by eye.
std::string indexDocument(const std::vector<PageSummary>& pages, size_t timelineEntries) {
  const Span span = spanOf(pages);
  const double mostLines = mostLinesOf(pages, span);
  std::string body =
      "<header>\n<nav><a href=\"feed.atom\">Feed (Atom)</a></nav>\n<h1>Changes of the watched pages</h1>\n<p>";
  body += counted(pages.size(), "page", "pages") + " in the watch list.";
  body +=
      " In each picture time runs to the right; a bar stands for changes, taller for more lines, a triangle for a run "
      "that came back empty.</p>\n</header>\n<main>\n<h2>Pages</h2>\n<ul class=\"pages\">\n";
  for (const PageSummary& page : pages) appendPage(body, page, span, mostLines);
  body += "</ul>\n";
  appendTimeline(body, pages, timelineEntries);
  body += "</main>\n";
  return htmlDocument("Changes of the watched pages", body);
}

}  // namespace pagewatch::history
