// SPDX-License-Identifier: MIT
#include "normaliser/formatter.h"

#include <utility>
#include <vector>

#include "normaliser/parser.h"
#include "normaliser/tag_element.h"
#include "normaliser/text_element.h"

namespace normaliser {
namespace {

// A text's lines, each at level, with the line feeds around them trimmed.
void writeText(LayoutBuffer& layout, int64_t level, std::string_view text) {
  // Most texts hold no "\r" and are split where they stand.
  std::string unified;
  std::string_view lines = text;
  if (lines.find('\r') != std::string_view::npos) lines = unified = unifyLineFeed(lines);
  // Only line feeds are trimmed: a line's own blanks and tabs stay.
  const size_t begin = lines.find_first_not_of('\n');
  if (begin == std::string_view::npos) return;
  const std::string_view body = lines.substr(begin, lines.find_last_not_of('\n') + 1 - begin);
  for (size_t from = 0;;) {
    const size_t lf = body.find('\n', from);
    layout.appendLine(level, body.substr(from, lf - from));
    if (lf == std::string_view::npos) return;
    from = lf + 1;
  }
}

// An element whose children are being written.
struct OpenElement {
  const Element* next;      // the next child to write
  int64_t childLevel;       // one deeper than the element when it took an end tag
  std::string_view endTag;  // written at `level` after the children; empty for none
  int64_t level;
};

// Each tag's start line at its level, its children, its end line at its
// level again. The walk keeps its own stack, as a tree can be as deep as the
// page has unclosed tags; the top-level list is the bottom of the stack.
void writeTree(const ElementList& topLevel, LayoutBuffer& layout) {
  std::vector<OpenElement> open{{topLevel.first(), TopLevel, {}, TopLevel}};
  while (!open.empty()) {
    OpenElement& parent = open.back();
    const Element* node = parent.next;
    if (node == nullptr) {
      if (!parent.endTag.empty()) layout.appendLine(parent.level, parent.endTag);
      open.pop_back();
      continue;
    }
    parent.next = node->next;
    const int64_t level = parent.childLevel;
    const TagElement* tag = asTag(*node);
    if (tag == nullptr) {
      writeText(layout, level, asText(*node)->text);
    } else {
      layout.appendLine(level, tag->startTagRaw);
      if (!tag->children.empty()) {
        // parent is not used past this point, which may move it.
        open.push_back({tag->children.first(), tag->endTagRaw.empty() ? level : level + 1, tag->endTagRaw, level});
      } else if (!tag->endTagRaw.empty()) {
        layout.appendLine(level, tag->endTagRaw);
      }
    }
  }
}

}  // namespace

std::string layoutOf(std::string page) {
  StringSink layout;
  writeLayout(std::move(page), layout);
  return std::move(layout.text);
}

void writeLayout(std::string page, LayoutSink& sink, size_t bufferSize) {
  const HtmlDocument document = parse(std::move(page));
  LayoutBuffer layout(sink, bufferSize);
  writeTree(document.elements, layout);
  layout.flush();
}

}  // namespace normaliser
