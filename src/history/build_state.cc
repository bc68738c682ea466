// SPDX-License-Identifier: MIT
#include "history/build_state.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace pagewatch::history {
namespace {

constexpr std::string_view Magic = "pagewatch-history state 5\n";

constexpr size_t MaxThreads = 7;  // and the calling one

class Writer {
 public:
  explicit Writer(size_t room = 0) { out_.reserve(room); }
  // Seven bits a byte, the lowest first, the top bit set on all but the last.
  void number(uint64_t n) {
    for (; n >= 0x80; n >>= 7) out_ += static_cast<char>(n | 0x80);
    out_ += static_cast<char>(n);
  }
  void bytes(std::string_view s) {
    number(s.size());
    raw(s);
  }
  void raw(std::string_view s) { out_ += s; }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// Reads what Writer wrote; once anything is out of bounds, ok() stays false
// and every read gives 0 or "".
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  uint64_t number() {
    uint64_t n = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (in_.empty()) return fail();
      const auto b = static_cast<uint8_t>(in_[0]);
      in_.remove_prefix(1);
      n |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (b < 0x80) return n;
    }
    return fail();
  }
  std::string bytes() { return std::string(view()); }
  std::string_view view() {
    const uint64_t n = number();
    if (n > in_.size()) return fail(), std::string_view();
    const std::string_view s = in_.substr(0, n);
    in_.remove_prefix(n);
    return s;
  }
  bool ok() const { return ok_; }
  std::string_view rest() const { return in_; }
  void invalidate() { fail(); }
  bool done() const { return ok_ && in_.empty(); }

 private:
  uint64_t fail() {
    ok_ = false;
    in_ = {};
    return 0;
  }
  std::string_view in_;
  bool ok_ = true;
};

void writeChange(Writer& w, const Change& c) {
  w.number(c.ordinal);
  w.bytes(c.stamp);
  w.number(static_cast<uint64_t>(c.time));
  w.number(static_cast<uint64_t>(c.kind));
  w.number(c.added);
  w.number(c.removed);
  w.number(c.diffLines);
  w.number(c.emptiedLines);
  w.number(c.raw);
}

Change readChange(Reader& r) {
  Change c{};
  c.ordinal = r.number();
  c.stamp = r.bytes();
  c.time = static_cast<std::time_t>(r.number());
  const uint64_t kind = r.number();
  c.kind = kind <= static_cast<uint64_t>(ChangeKind::Binary) ? static_cast<ChangeKind>(kind) : ChangeKind::Changed;
  c.added = r.number();
  c.removed = r.number();
  c.diffLines = r.number();
  c.emptiedLines = r.number();
  c.raw = r.number() != 0;
  return c;
}

// All of a page's state but its name, which the build's state holds
// beside it.
std::string pageBlock(const PageState& page) {
  Writer w;
  w.number(page.logSize);
  w.number(page.logTailHash);
  w.number(page.hasSnapshot);
  w.number(page.snapshotHash);
  w.bytes(page.newestStamp);
  w.number(page.records);
  if (!page.changesAsRead.empty()) {
    w.raw(page.changesAsRead);
  } else {
    w.number(page.changes.size());
    for (const Change& c : page.changes) writeChange(w, c);
  }
  w.number(page.entries.size());
  for (const auto& [j, content] : page.entries) w.number(j), w.bytes(content);
  return w.take();
}

}  // namespace

// The pages' own states are written on a few threads: a site's changes
// run to the hundred thousand.
std::string serialize(const BuildState& state) {
  std::vector<std::string> blocks(state.pages.size());
  std::atomic<size_t> next = 0;
  const auto work = [&] {
    for (size_t p; (p = next++) < blocks.size();) blocks[p] = pageBlock(state.pages[p]);
  };
  {
    std::vector<std::jthread> threads(std::min<size_t>(MaxThreads, blocks.size() / 16));
    for (std::jthread& thread : threads) thread = std::jthread(work);
    work();
  }
  size_t size = Magic.size() + state.key.size() + 20;  // a number takes ten bytes at most
  for (size_t p = 0; p < blocks.size(); ++p) size += state.pages[p].name.size() + blocks[p].size() + 20;
  Writer w(size);
  w.raw(Magic);
  w.bytes(state.key);
  w.number(state.pages.size());
  for (size_t p = 0; p < blocks.size(); ++p) {
    w.bytes(state.pages[p].name);
    w.bytes(blocks[p]);
  }
  return w.take();
}

std::optional<SavedState> indexState(std::string_view text) {
  if (!text.starts_with(Magic)) return std::nullopt;
  Reader r(text.substr(Magic.size()));
  SavedState state;
  state.key = r.bytes();
  for (uint64_t n = r.number(); n > 0 && r.ok(); --n) {
    std::string name = r.bytes();
    state.pages.push_back({std::move(name), r.view()});
  }
  if (!r.done()) return std::nullopt;
  return state;
}

std::optional<PageState> parsePage(std::string_view name, std::string_view block) {
  Reader r(block);
  PageState page;
  page.name = name;
  page.logSize = r.number();
  page.logTailHash = r.number();
  page.hasSnapshot = r.number() != 0;
  page.snapshotHash = r.number();
  page.newestStamp = r.bytes();
  page.records = r.number();
  const std::string_view changesFrom = r.rest();
  const uint64_t changes = r.number();
  page.changes.reserve(std::min<uint64_t>(changes, r.rest().size()));  // each takes a byte at least
  for (uint64_t n = changes; n > 0 && r.ok(); --n) page.changes.push_back(readChange(r));
  page.changesAsRead = changesFrom.substr(0, changesFrom.size() - r.rest().size());
  for (uint64_t n = r.number(); n > 0 && r.ok(); --n) {
    const size_t j = r.number();
    page.entries.emplace_back(j, r.bytes());
    if (j >= page.changes.size()) r.invalidate();
  }
  if (!r.done()) return std::nullopt;
  return page;
}

std::optional<BuildState> parseState(std::string_view text) {
  const std::optional<SavedState> saved = indexState(text);
  if (!saved) return std::nullopt;
  BuildState state{saved->key, {}};
  for (const auto& [name, block] : saved->pages) {
    std::optional<PageState> page = parsePage(name, block);
    if (!page) return std::nullopt;
    state.pages.push_back(std::move(*page));
  }
  return state;
}

}  // namespace pagewatch::history
