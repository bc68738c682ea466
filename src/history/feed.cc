// SPDX-License-Identifier: MIT
#include "history/feed.h"

#include "cli/words.h"
#include "history/escape.h"
#include "history/html.h"
#include "history/page_file.h"
#include "history/times.h"
#include "workdir/hash.h"

namespace pagewatch::history {
namespace {

// Builds the Atom feed as one string, from the text of a single change up to the whole document.
// For a change, feedDiffOf first cuts the diff, then entryContent turns the cut diff into HTML,
// which a FeedEntry carries to feedDocument. That writes the feed's head and has appendEntry add
// the entries in the order given, neither sorting nor cutting them. Ids and links depend on their
// arguments alone, so equal input gives equal ids from one build to the next.
std::string updatedOf(const std::vector<FeedEntry>& entries) {
  std::time_t newest = 0;
  for (const FeedEntry& entry : entries) newest = std::max(newest, entry.updated);
  // Atom requires an updated element even in a feed without entries; the fixed time keeps such a
  // feed the same from build to build.
  return entries.empty() ? "1970-01-01T00:00:00Z" : rfc3339(newest);
}

void appendEntry(std::string& out, std::string_view baseUrl, const FeedEntry& entry) {
  const Change& c = entry.change;
  out += "<entry>\n<id>" + entryId(entry.page, c) + "</id>\n<title>";
  std::string title = entry.page + ": " + std::string(kindLabel(c.kind));
  if (c.kind == ChangeKind::Changed || c.kind == ChangeKind::Back) title += ", " + lineCounts(c.added, c.removed);
  appendEscaped(out, title, Controls::Drop);
  out +=
      "</title>\n<updated>" + rfc3339(entry.updated) + "</updated>\n<link rel=\"alternate\" type=\"text/html\" href=\"";
  appendEscaped(out, siteLink(baseUrl, entry.link), Controls::Drop);
  out += "\"/>\n<content type=\"html\">";
  // The content is HTML whose text is already escaped. It is escaped once more because type "html"
  // carries markup as text: a reader undoes one level and gets the HTML back.
  appendEscaped(out, entry.content, Controls::Drop);
  out += "</content>\n</entry>\n";
}

}  // namespace

std::string entryId(std::string_view page, const Change& change) {
  std::string key(page);
  // The NULs keep the fields apart: without them, record 12 of page "p" and record 2 of page "p1"
  // would both begin "p12" and, with one stamp, share an id.
  key += '\0' + std::to_string(change.ordinal) + '\0' + change.stamp;
  // The length, 10, is given because the literal begins with a NUL and would otherwise count as
  // empty.
  if (change.companion) key += std::string_view("\0companion", 10);
  return uuidUrn(key);
}

std::string uuidUrn(std::string_view key) {
  std::string hex =
      workdir::hexDigest(workdir::hashBytes(key)) + workdir::hexDigest(workdir::hashBytes(key, 0x84222325cbf29ce4ULL));
  hex[12] = '8';                                                             // the version
  // The lowest two bits of the digit choose its replacement, so they survive: "e" is 14, 14 & 3 is
  // 2, and the digit becomes "a".
  hex[16] = "89ab"[std::string_view("0123456789abcdef").find(hex[16]) & 3];  // the variant, 10 in its top bits
  return "urn:uuid:" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
         "-" + hex.substr(20, 12);
}

std::string feedTitle(const std::vector<std::string_view>& names) {
  constexpr size_t named = 3;
  if (names.empty()) return "Changes of no page";
  std::string title = "Changes of ";
  const size_t listed = std::min(names.size(), named);
  for (size_t k = 0; k < listed; ++k) {
    // " and " goes before the last name only when no count follows. With two names the second gets
    // " and "; with five the third gets ", ", as " and 2 more" comes after it.
    if (k > 0) title += k + 1 < listed || names.size() > named ? ", " : " and ";
    title += names[k];
  }
  if (names.size() > named) title += " and " + std::to_string(names.size() - named) + " more";
  return title;
}

std::time_t entryUpdated(const std::vector<Change>& changes, size_t j) {
  // Shown as logged: the page before it is never asked for.
  const auto asLogged = [](const Change& c) { return c.kind == ChangeKind::Binary || c.raw; };
  if (asLogged(changes[j])) return changes[j].time;
  // The first such change after j decides, and the later time is taken, so an entry is never dated
  // before its own change even if the log's times run backwards.
  for (size_t k = j + 1; k < changes.size(); ++k)
    if (asLogged(changes[k])) return std::max(changes[j].time, changes[k].time);
  return changes[j].time;
}

FeedDiff feedDiffOf(const Change& change, std::string_view unified) {
  FeedDiff diff;
  if (change.kind == ChangeKind::Emptied || change.kind == ChangeKind::Binary) return diff;
  // A raw diff has no "---" and "+++" lines to keep before the limit.
  const DiffCut cut = cutDiff(unified, change.raw ? 0 : 2, FeedDiffLines, FeedDiffBytes);
  diff.shown = cut.shown;
  diff.leftOut = cut.leftLines;
  return diff;
}

std::string entryContent(const Change& change, const FeedDiff& diff, std::string_view href, std::string_view logPath) {
  std::string out = "<p><strong>";
  out += kindLabel(change.kind);
  out += "</strong>";
  if (change.kind == ChangeKind::Changed || change.kind == ChangeKind::Back)
    out += ", " + lineCounts(change.added, change.removed) + " lines";
  if (change.ruling == Ruling::Ruled) out += " under the rules";
  if (change.companion) out += ", " + std::string(CompanionNote);
  out += ", ";
  appendEscaped(out, change.stamp);
  out += "</p>\n";
  appendWarnings(out, change);
  if (change.kind == ChangeKind::Emptied || change.kind == ChangeKind::Binary || change.kind == ChangeKind::BackSame)
    return out + changeNote(logPath, change);
  if (change.raw) appendRawDiff(out, diff.shown);
  else appendDiff(out, diff.shown);
  out += "<p><a href=\"";
  // Added as it is, since the caller has already escaped it; escaping again would spoil the
  // references in it.
  out += href;
  out += "\">";
  out += diff.leftOut == 0 ? std::string("This change in its history")
                           : counted(diff.leftOut, "more line", "more lines") + ": the whole change in its history";
  out += "</a></p>\n";
  return out;
}

std::string siteLink(std::string_view baseUrl, std::string_view link) {
  if (baseUrl.empty()) return std::string(link);
  std::string url(baseUrl);
  // A base URL gives the same links with or without its final slash.
  if (!url.ends_with('/')) url += '/';
  return url + std::string(link);
}

std::string feedDocument(std::string_view title, std::string_view feedId, std::string_view baseUrl,
                         const std::vector<FeedEntry>& entries) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n<title>";
  appendEscaped(out, title, Controls::Drop);
  out += "</title>\n<id>";
  appendEscaped(out, feedId, Controls::Drop);
  out += "</id>\n<updated>" + updatedOf(entries) + "</updated>\n<author><name>pagewatch-history</name></author>\n";
  out += "<generator>pagewatch-history</generator>\n<link rel=\"alternate\" type=\"text/html\" href=\"";
  appendEscaped(out, siteLink(baseUrl, "index.html"), Controls::Drop);
  out += "\"/>\n";
  if (!baseUrl.empty()) {
    out += "<link rel=\"self\" type=\"application/atom+xml\" href=\"";
    appendEscaped(out, siteLink(baseUrl, "feed.atom"), Controls::Drop);
    out += "\"/>\n";
  }
  for (const FeedEntry& entry : entries) appendEntry(out, baseUrl, entry);
  out += "</feed>\n";
  return out;
}

}  // namespace pagewatch::history
