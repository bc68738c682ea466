// SPDX-License-Identifier: MIT
#include "normaliser/formatter.h"

#include <utility>
#include <vector>

#include "normaliser/byte_search.h"
#include "normaliser/parser.h"
#include "normaliser/text_element.h"

namespace normaliser {
namespace {

// A text's lines, each at level, with the line feeds around them trimmed.
void writeText(LayoutBuffer& layout, int64_t level, std::string_view text) {
  // Most texts are a single line, written as it stands.
  const size_t lineEnd = findFirstOf<2>(text, 0, {{'\r', '\n'}});
  if (lineEnd == std::string_view::npos) return layout.appendLine(level, text);
  // Most of the others hold no "\r" and are split where they stand.
  std::string unified;
  std::string_view lines = text;
  if (findByte(text, '\r', lineEnd) != std::string_view::npos) lines = unified = unifyLineFeed(lines);
  // Only line feeds are trimmed: a line's own blanks and tabs stay.
  const size_t begin = lines.find_first_not_of('\n');
  if (begin == std::string_view::npos) return;
  const std::string_view body = lines.substr(begin, lines.find_last_not_of('\n') + 1 - begin);
  for (size_t from = 0;;) {
    const size_t lf = findByte(body, '\n', from);
    layout.appendLine(level, body.substr(from, lf - from));
    if (lf == std::string_view::npos) return;
    from = lf + 1;
  }
}

// An element whose children are being written.
struct OpenElement {
  ElementRef next;  // the next child to write
  PageSpan endTag;  // written at `level` after the children; empty for none
  int64_t level;
};

// Each tag's start line at its level, its children, its end line at its
// level again. The walk keeps its own stack, as a tree can be as deep as the
// page has unclosed tags; the top-level list is the bottom of the stack.
void writeTree(const HtmlDocument& document, LayoutBuffer& layout) {
  std::vector<OpenElement> open{{document.elements().first(), {}, TopLevel}};
  while (!open.empty()) {
    OpenElement& parent = open.back();
    const ElementRef node = parent.next;
    if (node.isNone()) {
      if (!parent.endTag.empty()) layout.appendLine(parent.level, document.bytes(parent.endTag));
      open.pop_back();
      continue;
    }
    // Children of an element that took an end tag stand one level deeper.
    const int64_t level = parent.endTag.empty() ? parent.level : parent.level + 1;
    if (node.kind() == ElementKind::Text) {
      const TextElement& text = document.textAt(node);
      parent.next = text.next;
      writeText(layout, level, document.bytes(text.text));
      continue;
    }
    const TagElement& tag = document.tagAt(node);
    parent.next = tag.next;
    layout.appendLine(level, document.bytes(tag.startTag));
    if (!tag.firstChild.isNone()) {
      const OpenElement element{tag.firstChild, tag.endTag, level};
      // An element that has nothing left to write once this child is
      // written gives its place to the child, so a chain of unclosed
      // elements costs the walk no depth.
      if (parent.next.isNone() && parent.endTag.empty()) {
        parent = element;
      } else {
        open.push_back(element);
      }
    } else if (!tag.endTag.empty()) {
      layout.appendLine(level, document.bytes(tag.endTag));
    }
  }
}

}  // namespace

std::string layoutOf(PageText page) {
  StringSink layout;
  writeLayout(std::move(page), layout);
  return std::move(layout.text);
}

void writeLayout(PageText page, LayoutSink& sink, size_t bufferSize) {
  const HtmlDocument document = parse(std::move(page));
  LayoutBuffer layout(sink, bufferSize);
  writeTree(document, layout);
  layout.flush();
}

}  // namespace normaliser
