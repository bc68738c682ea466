// SPDX-License-Identifier: MIT
#include "history/build_state.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "workdir/hash.h"
#include "workdir/paths.h"

namespace pagewatch::history {
namespace {

// Every version's state begins with the same words.
constexpr std::string_view MagicWords = "pagewatch-history state ";
constexpr std::string_view Magic = "pagewatch-history state 8\n";

class Writer {
 public:
  explicit Writer(size_t room = 0) { out_.reserve(room); }
  // Seven bits a byte, the lowest first, the top bit set on all but the last.
  void number(uint64_t n) {
    // The cast keeps the low eight bits, so 300 goes out as 0xAC and then 0x02; Reader gets it
    // back as 0x2C + (2 << 7). Zero still takes one byte.
    for (; n >= 0x80; n >>= 7) out_ += static_cast<char>(n | 0x80);
    out_ += static_cast<char>(n);
  }
  void bytes(std::string_view s) {
    number(s.size());
    raw(s);
  }
  void raw(std::string_view s) { out_ += s; }
  // Leaves the text moved out, so this is the last call on a Writer.
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// Reads what Writer wrote; once anything is out of bounds, ok() stays false
// and every read gives 0 or "".
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  // Only as Writer writes a number, so that no other bytes read as it: no
  // bit beyond the 64th, no last byte 0 after the first.
  uint64_t number() {
    uint64_t n = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (in_.empty()) return fail();
      const auto b = static_cast<uint8_t>(in_[0]);
      in_.remove_prefix(1);
      if (shift == 63 && b > 1) return fail();
      n |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (b < 0x80) return b == 0 && shift > 0 ? fail() : n;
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
    // Dropping the input makes every later read fail too, so callers can read a run of fields and
    // check ok() once at the end.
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
  w.number(c.companion);
  w.number(static_cast<uint64_t>(c.ruling));
  w.number(c.warnings.size());
  for (const std::string& warning : c.warnings) w.bytes(warning);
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
  c.companion = r.number() != 0;
  const uint64_t ruling = r.number();
  c.ruling = ruling <= static_cast<uint64_t>(Ruling::Noise) ? static_cast<Ruling>(ruling) : Ruling::Whole;
  for (uint64_t n = r.number(); n > 0 && r.ok(); --n) c.warnings.push_back(r.bytes());
  return c;
}

void writePart(Writer& w, const PartFile& part) {
  w.number(part.inode);
  w.number(part.size);
  w.number(static_cast<uint64_t>(part.changed));
}

PartFile readPart(Reader& r) {
  PartFile part;
  part.inode = r.number();
  part.size = r.number();
  part.changed = static_cast<int64_t>(r.number());
  return part;
}

// All of a page's state but its name, which the build's state holds
// beside it.
std::string pageBlock(const PageBuildState& page) {
  Writer w;
  w.number(page.logSize);
  w.number(static_cast<uint64_t>(page.logTime));
  w.number(page.logHash);
  w.number(page.companionLogSize);
  w.number(static_cast<uint64_t>(page.companionLogTime));
  w.number(page.companionLogHash);
  w.number(page.hasSnapshot);
  w.number(page.snapshotHash);
  w.number(page.rulesHash);
  w.bytes(page.newestStamp);
  w.number(page.records);
  w.number(page.changes.size());
  for (const Change& c : page.changes) writeChange(w, c);
  w.number(page.parts.size());
  for (const PartFile& part : page.parts) writePart(w, part);
  w.number(page.feedDiffs.size());
  for (const auto& [j, diff] : page.feedDiffs) w.number(j), w.bytes(diff.shown), w.number(diff.leftOut);
  return w.take();
}

}  // namespace

// The magic line, the hash of the index and the index (the key, and each
// page's name, the size of its state and its hash), then the pages' states
// one after the other.
std::string serialize(const BuildState& state) {
  std::vector<std::string> blocks(state.pages.size());
  std::vector<uint64_t> hashes(blocks.size());
  for (size_t p = 0; p < blocks.size(); ++p) {
    blocks[p] = pageBlock(state.pages[p]);
    hashes[p] = workdir::contentHash(blocks[p]);
  }
  size_t size = state.key.size() + 10;  // a number takes ten bytes at most
  for (const PageBuildState& page : state.pages) size += page.name.size() + 30;
  Writer index(size);
  index.bytes(state.key);
  index.number(state.pages.size());
  for (size_t p = 0; p < blocks.size(); ++p) {
    index.bytes(state.pages[p].name);
    index.number(blocks[p].size());
    index.number(hashes[p]);
  }
  const std::string indexText = index.take();
  for (const std::string& block : blocks) size += block.size();
  Writer w(Magic.size() + 20 + size);
  w.raw(Magic);
  w.number(workdir::contentHash(indexText));
  w.bytes(indexText);
  for (const std::string& block : blocks) w.raw(block);
  return w.take();
}

// The real path, so that "history", "./history/" and a link to it share
// one state; only its hash is kept, no path of the machine. A directory
// that cannot be resolved (its build fails at its first write) goes by
// its name.
std::string statePathOf(const std::string& outDir) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(outDir.c_str(), nullptr), &std::free);
  const std::string_view path = real ? std::string_view(real.get()) : std::string_view(outDir);
  return std::string(workdir::StateDir) + "/history-" + workdir::hexDigest(workdir::hashBytes(path));
}

uint64_t rulesHashOf(const rules::PageRules& rules) {
  if (!rules.hasLineRules()) return 0;
  Writer w;
  w.number(rules.ignore.size());
  for (const rules::Pattern& pattern : rules.ignore) w.bytes(pattern.ere());
  w.number(rules.ignoreSpace);
  w.number(rules.onlyAdded);
  w.number(rules.within.has_value());
  if (rules.within) w.bytes(rules.within->pattern.ere()), w.number(rules.within->line);
  return workdir::contentHash(w.take());
}

bool isBuildState(std::string_view text) { return text.starts_with(MagicWords); }

std::optional<SavedState> indexState(std::string_view text) {
  if (!text.starts_with(Magic)) return std::nullopt;
  Reader r(text.substr(Magic.size()));
  const uint64_t hash = r.number();
  const std::string_view indexText = r.view();
  if (!r.ok() || workdir::contentHash(indexText) != hash) return std::nullopt;
  Reader index(indexText);
  SavedState state;
  state.key = index.bytes();
  std::string_view blocks = r.rest();
  for (uint64_t n = index.number(); n > 0 && index.ok(); --n) {
    SavedPage page{index.bytes(), {}, 0};
    const uint64_t size = index.number();
    page.hash = index.number();
    if (size > blocks.size()) return std::nullopt;
    page.block = blocks.substr(0, size);
    blocks.remove_prefix(size);
    state.pages.push_back(std::move(page));
  }
  if (!index.done() || !blocks.empty()) return std::nullopt;
  return state;
}

std::optional<PageBuildState> parsePage(const SavedPage& saved) {
  if (workdir::contentHash(saved.block) != saved.hash) return std::nullopt;
  Reader r(saved.block);
  PageBuildState page;
  page.name = saved.name;
  page.logSize = r.number();
  page.logTime = static_cast<int64_t>(r.number());
  page.logHash = r.number();
  page.companionLogSize = r.number();
  page.companionLogTime = static_cast<int64_t>(r.number());
  page.companionLogHash = r.number();
  page.hasSnapshot = r.number() != 0;
  page.snapshotHash = r.number();
  page.rulesHash = r.number();
  page.newestStamp = r.bytes();
  page.records = r.number();
  const uint64_t changes = r.number();
  page.changes.reserve(std::min<uint64_t>(changes, r.rest().size()));  // each takes a byte at least
  for (uint64_t n = changes; n > 0 && r.ok(); --n) page.changes.push_back(readChange(r));
  for (uint64_t n = r.number(); n > 0 && r.ok(); --n) page.parts.push_back(readPart(r));
  for (uint64_t n = r.number(); n > 0 && r.ok(); --n) {
    const size_t j = r.number();
    std::string shown = r.bytes();
    page.feedDiffs.emplace_back(j, FeedDiff{std::move(shown), r.number()});
    if (j >= page.changes.size()) r.invalidate();
  }
  if (!r.done()) return std::nullopt;
  return page;
}

std::optional<BuildState> parseState(std::string_view text) {
  const std::optional<SavedState> saved = indexState(text);
  if (!saved) return std::nullopt;
  BuildState state{saved->key, {}};
  for (const SavedPage& page : saved->pages) {
    std::optional<PageBuildState> parsed = parsePage(page);
    if (!parsed) return std::nullopt;
    state.pages.push_back(std::move(*parsed));
  }
  return state;
}

}  // namespace pagewatch::history
