// SPDX-License-Identifier: MIT
#include "changes/changes.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

#include "changes/json.h"
#include "changes/page_change.h"
#include "cli/words.h"
#include "records/control_pictures.h"
#include "records/lines.h"
#include "records/record_format.h"
#include "records/record_reader.h"
#include "workdir/on_threads.h"
#include "workdir/paths.h"

namespace pagewatch::changes {
namespace {

using records::PageState;

// The report's lines, each with its "\n" (a cut last line without), less
// the empty line that ends a whole report.
std::vector<std::string_view> reportLines(std::string_view report) {
  std::vector<std::string_view> lines;
  while (!report.empty()) {
    const size_t end = report.find('\n');
    // The views point into report, so it must outlive the lines made from it.
    const size_t length = end == std::string_view::npos ? report.size() : end + 1;
    lines.push_back(report.substr(0, length));
    report.remove_prefix(length);
  }
  // Only one empty line is dropped; a further one stays and is later treated as a line that is no
  // report line.
  if (!lines.empty() && lines.back() == "\n") lines.pop_back();
  return lines;
}

// The report line and its newest record as logged.
void addRaw(ChangesOutput& output, std::string_view line, const PageLine& page) {
  if (page.score >= records::DiffScoreThreshold) return;
  output.out += line;
  const records::RecordRead record = records::readRecord(workdir::changeLogPath(page.snapshotPath), page.back);
  output.out += record.record;
  if (record.error) {
    output.err += page.snapshotPath + ": " + *record.error + "\n";
    output.complete = false;
  }
}

std::string header(const PageChange& c) {
  std::string line = c.page + ": " + std::string(stateName(c.state)) + ", score " + std::to_string(c.score);
  return c.time ? line + ", " + *c.time : line;
}

// The header and the rules' warnings, a line each.
std::string heading(const PageChange& c) {
  std::string text = header(c) + "\n";
  for (const std::string& warning : c.warnings) text.append("warning: ").append(warning).append("\n");
  return text;
}

// The diff for the mail, without the lines that say a page's last line has
// no line feed: a person sees no difference in it.
std::string mailedDiff(std::string_view diff) {
  std::string text;
  for (const std::string_view line : records::splitLines(diff))
    if (line != records::NoNewlineLine) text += line;
  return text;
}

std::string textOf(const PageChange& c) {
  const std::string runs = c.emptyRuns ? counted(*c.emptyRuns, "run", "runs") : "";
  switch (c.state) {
    case PageState::Emptied:
      if (c.emptyRuns) return c.page + ": empty for " + runs + ", since " + c.since + "\n";
      return header(c) + "\n" + c.note + "\n";
    case PageState::NotStored:
    case PageState::NoRecord:
      return header(c) + ": " + c.note + "\n";
    default:
      break;
  }
  const bool asBefore = c.state == PageState::Back && c.diff.text.empty();
  if (asBefore && c.emptyRuns) return c.page + ": back after " + runs + ", unchanged\n";
  if (c.binary || asBefore) return heading(c) + c.note + "\n";
  std::string text = heading(c) + mailedDiff(c.diff.text);
  // Lines cut short say so themselves; lines left out are counted here.
  const size_t n = c.diff.leftOut - c.diff.unendedLeftOut;
  const std::string lines = n == 0 ? "" : counted(n, "more line", "more lines") + " left out; ";
  if (n > 0 || c.diff.bytesLeftOut > 0) text += "... " + lines + "the whole record is in " + *c.recordLog + "\n";
  return text;
}

std::string jsonArray(const std::vector<std::string>& items) {
  std::string array = "[";
  for (const std::string& item : items) array.append(array.size() > 1 ? "," : "").append(jsonString(item));
  return array + "]";
}

std::string jsonOf(const PageChange& c, const rules::PageRules& rules) {
  const std::string outage =
      !c.emptyRuns ? "" : ",\"empty_runs\":" + std::to_string(*c.emptyRuns) + ",\"since\":" + jsonString(c.since);
  return "{\"page\":" + jsonString(c.page) + ",\"snapshot\":" + jsonString(c.snapshot) +
         ",\"log\":" + jsonString(c.log) + ",\"record_log\":" + (c.recordLog ? jsonString(*c.recordLog) : "null") +
         ",\"score\":" + std::to_string(c.score) + ",\"state\":\"" + std::string(stateName(c.state)) +
         "\",\"time\":" + (c.time ? jsonString(*c.time) : "null") + ",\"added\":" + std::to_string(c.diff.added) +
         ",\"removed\":" + std::to_string(c.diff.removed) + ",\"diff\":" + jsonString(c.diff.text) +
         ",\"truncated\":" + (c.diff.leftOut > 0 || c.diff.bytesLeftOut > 0 ? "true" : "false") +
         ",\"binary\":" + (c.binary ? "true" : "false") + ",\"ruled\":" + (c.ruled ? "true" : "false") +
         ",\"warnings\":" + jsonArray(c.warnings) + outage + ",\"notify\":" + jsonArray(rules.notify) + "}\n";
}

// The page's text with its URL, when known, under its header.
std::string withUrl(std::string text, const PageChange& c, const Options& options) {
  const auto url = options.urls.find(c.page);
  if (url != options.urls.end()) text.insert(text.find('\n') + 1, url->second + "\n");
  return text;
}

// What the summary calls a page in a shown state.
std::string_view summaryWord(PageState state) {
  switch (state) {
    case PageState::Emptied:
      return "empty";
    case PageState::NotStored:
      return "not stored";
    case PageState::NoRecord:
      return "not logged";
    default:
      return stateName(state);
  }
}

// "2 changed: news, shop; 1 empty: blog": the shown pages by their states,
// each state and its names in report order.
std::string summaryOf(const std::vector<PageChange>& shown) {
  struct Group {
    std::string_view word;
    size_t pages = 0;
    std::string names;
  };
  std::vector<Group> groups;
  for (const PageChange& c : shown) {
    const std::string_view word = summaryWord(c.state);
    auto group = std::find_if(groups.begin(), groups.end(), [word](const Group& g) { return g.word == word; });
    if (group == groups.end()) group = groups.insert(groups.end(), Group{word, 0, {}});
    group->names.append(group->pages++ == 0 ? "" : ", ").append(c.page);
  }
  std::string summary;
  for (const Group& g : groups)
    summary.append(summary.empty() ? "" : "; ")
        .append(std::to_string(g.pages) + " ")
        .append(g.word)
        .append(": ")
        .append(g.names);
  return summary + "\n";
}

// The mail: the shown pages apart by an empty line, more than one opened by
// their summary.
std::string textMail(const std::vector<PageChange>& shown, const Options& options) {
  std::string mail = shown.size() > 1 ? summaryOf(shown) : "";
  for (const PageChange& c : shown) mail.append(mail.empty() ? "" : "\n").append(withUrl(textOf(c), c, options));
  return records::withControlPictures(mail);  // no terminal acts on a page's bytes
}

// Whether a report line has an empty name: its snapshot path is results/
// itself, where nothing is ever stored.
bool namesResults(const PageScore& page) { return page.snapshotPath == workdir::SnapshotPrefix; }

// A page examined under its rules.
struct Examined {
  rules::PageRules rules;
  PageChange change;
};

Examined examined(const PageLine& page, const Options& options) {
  Examined e{options.rules.rulesFor(page.snapshotPath.substr(workdir::SnapshotPrefix.size())), {}};
  e.change = examinePage(page, {e.rules, options.maxLines, options.form == Form::Text});
  return e;
}

// The page examined, its JSON put out, and in the text form kept for the
// mail when shown.
void addPage(ChangesOutput& output, std::vector<PageChange>& shown, const PageLine& page, Examined e,
             const Options& options) {
  PageChange& c = e.change;
  const bool text = options.form == Form::Text;
  if (c.error) {
    output.err += page.snapshotPath + ": " + *c.error + "\n";
    output.complete = false;
  }
  if (!isShown(c)) return;
  if (text) shown.push_back(std::move(c));
  else output.out += jsonOf(c, e.rules);
}

}  // namespace

std::optional<PageScore> parseReportLine(std::string_view line) {
  if (!line.starts_with(workdir::SnapshotPrefix) || !line.ends_with('\n')) return std::nullopt;
  line.remove_suffix(1);
  const size_t colon = line.rfind(": ");
  if (colon == std::string_view::npos || colon < workdir::SnapshotPrefix.size()) return std::nullopt;
  const std::string_view digits = line.substr(colon + 2);
  int64_t score = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), score);
  if (digits.empty() || digits[0] == '-' || error != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return PageScore{std::string(line.substr(0, colon)), score};
}

ChangesOutput changesOf(std::string_view report, const Options& options) {
  const std::vector<std::string_view> lines = reportLines(report);
  std::vector<std::optional<PageScore>> pages;
  pages.reserve(lines.size());
  for (std::string_view line : lines) pages.push_back(parseReportLine(line));
  // From the last line back: the k-th last line on a log owns its k-th last
  // record; a page listed more than once has the records of its later lines.
  std::map<std::string, size_t> linesPerLog;
  std::map<std::string, std::vector<size_t>> recordsOfPage;
  std::vector<PageLine> pageLines(lines.size());
  for (size_t i = lines.size(); i-- > 0;) {
    if (!pages[i]) continue;
    const std::string& path = pages[i]->snapshotPath;
    std::vector<size_t>& ofPage = recordsOfPage[path];
    pageLines[i] = {path, pages[i]->score, linesPerLog[workdir::changeLogPath(path)]++, 1, ofPage};
    ofPage.push_back(pageLines[i].back);
  }
  for (PageLine& line : pageLines) line.step = linesPerLog[workdir::changeLogPath(line.snapshotPath)];
  // Pages are only read: each is examined on its own, side by side.
  std::vector<Examined> pagesExamined(lines.size());
  if (options.form != Form::Raw)
    workdir::onThreads(lines.size(), workdir::pageThreads(), [&](size_t i) {
      if (pages[i] && !namesResults(*pages[i])) pagesExamined[i] = examined(pageLines[i], options);
    });
  ChangesOutput output{"", "", true};
  std::vector<PageChange> shown;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!pages[i]) {
      output.err += "not a report line: " + std::string(lines[i]);
      output.complete = false;
      continue;
    }
    const bool emptyName = namesResults(*pages[i]);
    if (emptyName) {
      output.err += pages[i]->snapshotPath + ": an entry with an empty name in " + std::string(workdir::WatchListName) +
                    ", whose page is never stored (see pagewatch-check)\n";
      output.complete = false;
    }
    if (options.form == Form::Raw) addRaw(output, lines[i], pageLines[i]);
    else if (!emptyName) addPage(output, shown, pageLines[i], std::move(pagesExamined[i]), options);
  }
  if (options.form == Form::Text) output.out = textMail(shown, options);
  return output;
}

}  // namespace pagewatch::changes
