// SPDX-License-Identifier: MIT
// summedUpCode (ruled_change.h): the changed lines of scripts and styles of
// a unified diff, each run as one note.
#include <algorithm>
#include <charconv>
#include <limits>

#include "cli/words.h"
#include "rules/code_elements.h"
#include "rules/ruled_change.h"

namespace pagewatch::rules {
namespace {

constexpr size_t Nowhere = std::numeric_limits<size_t>::max();

// Where the diff's lines stand in the page now, and which of them is code.
class Placer {
 public:
  Placer(std::string_view now, const std::vector<size_t>* nowIndexes) : elements_(now), nowIndexes_(nowIndexes) {}

  // A hunk's "@@ -a,b +c,d @@": the position of its first line now.
  void hunk(std::string_view header) {
    const size_t plus = header.find(" +");
    size_t start = 0, count = 1;
    const char* at = header.data() + plus + 2;
    const char* end = header.data() + header.size();
    at = std::from_chars(at, end, start).ptr;
    if (at != end && *at == ',') std::from_chars(at + 1, end, count);
    const size_t index = count == 0 ? start : start - 1;
    position_ = nowIndexes_ ? static_cast<size_t>(std::lower_bound(nowIndexes_->begin(), nowIndexes_->end(), index) -
                                                  nowIndexes_->begin())
                            : index;
  }

  std::string_view added() { return kindAt(page(position_++), false); }
  void context() { ++position_; }
  // A removed line is code when the content of an element is on either
  // side of where it stood, its opening line counting on the side before.
  std::string_view removed() {
    const std::string_view after = kindAt(page(position_), false);
    return !after.empty() || position_ == 0 ? after : kindAt(page(position_ - 1), true);
  }

 private:
  size_t page(size_t position) const {
    if (!nowIndexes_) return position;
    return position < nowIndexes_->size() ? (*nowIndexes_)[position] : Nowhere;
  }

  std::string_view kindAt(size_t line, bool openCounts) {
    return line == Nowhere ? std::string_view() : elements_.kindAt(line, openCounts);
  }

  CodeElements elements_;
  const std::vector<size_t>* nowIndexes_;
  size_t position_ = 0;
};

// Collects the diff's lines, a run of code lines of one kind as a count.
class Summary {
 public:
  void line(std::string_view kind, std::string_view line) {
    if (kind != kind_) flush();
    kind_ = kind;
    if (kind.empty()) text_.append(line);
    else ++count_;
  }
  // A note ("\ ...") on the line before goes where that line went.
  void note(std::string_view line) {
    if (kind_.empty()) text_.append(line);
  }
  std::string finish() {
    flush();
    return std::move(text_);
  }

 private:
  void flush() {
    if (count_ > 0) {
      const std::string kind(kind_);
      text_ += "\\ " + counted(count_, "changed line of " + kind, "changed lines of " + kind) + "\n";
    }
    count_ = 0;
    kind_ = {};
  }

  std::string text_;
  std::string_view kind_;
  size_t count_ = 0;
};

}  // namespace

std::string summedUpCode(std::string_view diffText, std::string_view now, const std::vector<size_t>* nowIndexes) {
  Placer placer(now, nowIndexes);
  Summary summary;
  bool inHunk = false;
  for (const std::string_view line : records::splitLines(diffText)) {
    if (line.starts_with("@@ ")) {
      inHunk = true;
      placer.hunk(line);
      summary.line({}, line);
    } else if (!inHunk) summary.line({}, line);
    else if (line.starts_with('+')) summary.line(placer.added(), line);
    else if (line.starts_with('-')) summary.line(placer.removed(), line);
    else if (line.starts_with('\\')) summary.note(line);
    else {
      placer.context();
      summary.line({}, line);
    }
  }
  return summary.finish();
}

}  // namespace pagewatch::rules
