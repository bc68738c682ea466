// SPDX-License-Identifier: MIT
#include "normaliser/parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "normaliser/tokenizer.h"

namespace normaliser {
namespace {

using namespace std::string_literals;

// Checks the tree that parse builds by dumping it as text, one node a line, and comparing that
// with a literal or with a second build. The second build is recursive but reads its tokens from
// the same Tokenizer, so on random pages a difference points at how open elements are kept, not at
// how tokens are cut. Chains too deep for the recursive dump are measured by a loop. The last
// tests pin the node sizes and the limits of the spans that nodes hold.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// One line per element, two spaces of indentation per depth:
// "tag:NAME [START] [END]" or "text [TEXT]".
void dump(const HtmlDocument& document, const ElementList& list, int depth, std::string& out) {
  for (const ElementRef node : list) {
    out += std::string(2 * static_cast<std::size_t>(depth), ' ');
    // Comments and doctypes are tag nodes too; their names are empty, which gives the "tag: ["
    // lines.
    if (node.kind() == ElementKind::Tag) {
      out += "tag:" + escaped(document.tagName(node)) + " [" + escaped(document.startTagRaw(node)) + "] [" +
             escaped(document.endTagRaw(node)) + "]\n";
      // Goes one call deeper per level of the tree, so it suits shallow pages only.
      dump(document, document.children(node), depth + 1, out);
    } else {
      out += "text [" + escaped(document.text(node)) + "]\n";
    }
  }
}

std::string dump(const HtmlDocument& document) {
  std::string out;
  dump(document, document.elements(), 0, out);
  return out;
}

struct TreeCase {
  std::string page;
  std::string tree;
};

void expectTrees(const std::vector<TreeCase>& cases) {
  // EXPECT rather than ASSERT, so that one wrong tree does not hide the later cases. parse lowers
  // names in a copy, which leaves c.page as written for the message.
  for (const TreeCase& c : cases) EXPECT_EQ(dump(parse(c.page)), c.tree) << "page: " << escaped(c.page);
}

TEST(Parse, WorkedExamples) {
  // In the third page "</p>" finds no open p and so closes both li and the ul: "three" lands at
  // the top level and "</ul>" is dropped. The unfinished "<a href='" of the fourth makes no node.
  expectTrees({
      {"<!DOCTYPE html>\n<HTML>\n<Body CLASS='Main'>\n<p>Hi &amp; bye</P>\n</body>\n</html>\n",
       "tag: [<!DOCTYPE html>] []\n"
       "tag:html [<html>] [</html>]\n"
       "  tag:body [<body CLASS='Main'>] [</body>]\n"
       "    tag:p [<p>] [</p>]\n"
       "      text [Hi &amp; bye]\n"},
      {"<div><span>a<br>b</div>c",
       "tag:div [<div>] [</div>]\n"
       "  tag:span [<span>] []\n"
       "    text [a]\n"
       "    tag:br [<br>] []\n"
       "      text [b]\n"
       "text [c]\n"},
      {"<ul><li>one<li>two</p>three</ul>",
       "tag:ul [<ul>] []\n"
       "  tag:li [<li>] []\n"
       "    text [one]\n"
       "    tag:li [<li>] []\n"
       "      text [two]\n"
       "text [three]\n"},
      {"<p>x<img src='a.png'/><!-- note --></><script>if (a<b) {}</script></p><a href='",
       "tag:p [<p>] [</p>]\n"
       "  text [x]\n"
       "  tag:img [<img src='a.png'/>] []\n"
       "  tag: [<!-- note -->] []\n"
       "  tag: [</>] []\n"
       "  tag:script [<script>] [</script>]\n"
       "    text [if (a<b) {}]\n"},
  });
}

TEST(Parse, PagesWithoutElements) {
  expectTrees({
      {"", ""},
      {"\n \t\r\n", ""},
      {"\xC2\xA0", ""},
      {"\xE3\x80\x80\v\f\xE2\x80\xA8", ""},
      {"</div>", ""},
      {"</a></b >", ""},
      {"<div", ""},
  });
}

TEST(Parse, Texts) {
  // A "<" ends a text only before a letter, "/", "!" or "?", so "a < b" stays whole while "abc</"
  // splits, its last two bytes becoming a text of their own. The s suffix keeps the NUL, at which
  // a plain literal would be cut.
  expectTrees({
      {"\xA0", "text [\xA0]\n"},
      {"a\xC2\xA0", "text [a\xC2\xA0]\n"},
      {"a < b", "text [a < b]\n"},
      {"abc<", "text [abc<]\n"},
      {"abc</", "text [abc]\ntext [</]\n"},
      {"x<div class='y", "text [x]\n"},
      {"<p>\n  x \r\n</p>", "tag:p [<p>] [</p>]\n  text [\\n  x \\r\\n]\n"},
      {"a\0b"s, "text [a\0b]\n"s},
  });
}

TEST(Parse, EndTagsCloseTheInnermostElementOfTheirName) {
  // In the page with three open elements "</a>" passes c and b, which close without end tags, and
  // is taken by a; the "y" and "<c>" after it are therefore top-level nodes.
  expectTrees({
      {"<P>x</p>", "tag:p [<p>] [</p>]\n  text [x]\n"},
      {"<p>x</P>", "tag:p [<p>] [</p>]\n  text [x]\n"},
      {"<b>x</B >", "tag:b [<b>] [</b >]\n  text [x]\n"},
      {"<div><p>a</div>b", "tag:div [<div>] [</div>]\n  tag:p [<p>] []\n    text [a]\ntext [b]\n"},
      {"<div>a</p>b</div>", "tag:div [<div>] []\n  text [a]\ntext [b]\n"},
      {"<b><b>x</b>y</b>z", "tag:b [<b>] [</b>]\n  tag:b [<b>] [</b>]\n    text [x]\n  text [y]\ntext [z]\n"},
      {"<a><b><c>x</a>y<c>",
       "tag:a [<a>] [</a>]\n  tag:b [<b>] []\n    tag:c [<c>] []\n      text [x]\ntext [y]\ntag:c [<c>] []\n"},
      // Only ASCII letters are lowered: the non-ASCII capital does not match.
      {"<D\xC3\x8DV>x</d\xC3\xADv>y", "tag:d\xC3\x8Dv [<d\xC3\x8Dv>] []\n  text [x]\ntext [y]\n"},
  });
}

TEST(Parse, LeavesAndOpenStartTags) {
  // The "/" in "<a href=/>" is the attribute's value, yet as the byte before ">" it also makes the
  // tag self-closing, so "Home" is no child of it. In "--!-->" the byte after "!" is skipped
  // unexamined, which leaves one dash before ">", too few to close the comment; it runs on to the
  // next "-->".
  expectTrees({
      {"<br>text", "tag:br [<br>] []\n  text [text]\n"},
      {"<br/>text", "tag:br [<br/>] []\ntext [text]\n"},
      {"<a href=/>Home</a>", "tag:a [<a href=/>] []\ntext [Home]\n"},
      {"<!-->", "tag: [<!-->] []\n"},
      {"<!--->", "tag: [<!--->] []\n"},
      {"<!---->", "tag: [<!---->] []\n"},
      {"<!--!>", "tag: [<!--!>] []\n"},
      {"<!-- a --!-->b-->", "tag: [<!-- a --!-->b-->] []\n"},
      {"x<!-- open\n", "text [x]\ntag: [<!-- open\\n] []\n"},
      {"<!doctype html>", "tag: [<!doctype html>] []\n"},
      {"<!DOCTYPE", "tag: [<!DOCTYPE] []\n"},
      {"<!DOCTY", "tag: [<!DOCTY] []\n"},
      {"<?xml version='1.0'?>", "tag: [<?xml version='1.0'?>] []\n"},
      {"</ x>", "tag: [</ x>] []\n"},
      {"<div></>x</div>", "tag:div [<div>] [</div>]\n  tag: [</>] []\n  text [x]\n"},
  });
}

TEST(Parse, RawTextElements) {
  // A self-closing script still starts a raw-text run, here an empty one. Since that script was
  // never opened, its "</script>" closes the head instead, and the title becomes a top-level node.
  // "</title" without a delimiter after it does not end the run and stays text.
  expectTrees({
      {"<style>p{}</STYLE >", "tag:style [<style>] [</style >]\n  text [p{}]\n"},
      {"<script>x='</scr'+'ipt>';</script>", "tag:script [<script>] [</script>]\n  text [x='</scr'+'ipt>';]\n"},
      {"<noscript><img src=x></noscript>", "tag:noscript [<noscript>] [</noscript>]\n  text [<img src=x>]\n"},
      {"<textarea><b>x</b></textarea>", "tag:textarea [<textarea>] [</textarea>]\n  text [<b>x</b>]\n"},
      {"<title>A</title", "tag:title [<title>] []\n  text [A</title]\n"},
      {"<plaintext></plaintext><b>", "tag:plaintext [<plaintext>] []\n  text [</plaintext><b>]\n"},
      {"<script>\n</script>", "tag:script [<script>] [</script>]\n"},
      {"<head><script src=x /></script><title>T</title></head>",
       "tag:head [<head>] []\n  tag:script [<script src=x />] []\ntag:title [<title>] [</title>]\n  text [T]\n"},
  });
}

TEST(WhiteSpaceOnly, FollowsTheUnicodePropertyOverUtf8) {
  // Truncated sequences are refused without reading past the text, as a missing byte counts as 0
  // there and fits no encoding.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {" \t\n\v\f\r", true},
      {"\xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80"
       "\x80",
       true},
      {" x ", false},
      {"\x1C", false},          // an ASCII separator without the property
      {"\xE2\x80\x8B", false},  // zero width space
      {"\xE2\x80\x8C", false},
      {"\xA0", false},  // invalid alone
      {"\x85", false},
      {"\xC2", false},  // truncated sequences
      {" \xE3\x80", false},
      {"\xC0\xA0", false},  // overlong encoding of a space
      {"\xC3\xA0", false},
      {"\0"s, false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(isWhiteSpaceOnly(text), expected) << escaped(text);
}

// The recursive form of the build: a start tag's call reads on into its
// element until an end tag closes it, and an end tag that its element does
// not take goes outwards as pendingEndTag.
struct TokenResult {
  bool streamEnded = false;  // the tokens are used up
  bool endTagRead = false;   // this call read an end tag
  // The name of an end tag that no element has taken yet, as a view into the page; empty when
  // there is none.
  std::string_view pendingEndTag;
};

// The last node of a list, or none for an empty one.
ElementRef lastOf(const ElementList& list) {
  ElementRef last;
  for (const ElementRef node : list) last = node;
  return last;
}

void appendElement(ElementRef node, HtmlDocument& document, ElementRef parent) {
  // Finds the last sibling by walking the list, where TreeBuilder remembers it; the cost does not
  // matter on short pages.
  const ElementList list = parent.isNone() ? document.elements() : document.children(parent);
  document.append(parent, lastOf(list), node);
}

// parent takes the current end tag if it has tagName; else tagName stays pending.
std::string_view setEndTagRaw(const Tokenizer& tokens, HtmlDocument& document, ElementRef parent,
                              std::string_view tagName) {
  if (parent.isNone() || document.tagName(parent) != tagName) return tagName;
  // No token is read while a name goes outwards, so raw() is still the bytes of that end tag.
  document.setEndTag(parent, tokens.raw());
  return {};
}

// Reads one token into parent and, for a start tag, its whole content too. For "<a><b>x</a>y" the
// call for b reads "</a>", which b does not take, and returns it as pending; the call for a takes
// it and returns an empty result, so "y" is read at the top level.
TokenResult recursiveParseToken(Tokenizer& tokens, HtmlDocument& document, ElementRef parent) {
  switch (tokens.next()) {
    case TokenKind::EndOfStream:
      return {true, false, {}};
    case TokenKind::Text:
      // Does without the isBlankText shortcut of parseToken, so a shortcut that dropped a real
      // text would show up as a difference.
      if (!isWhiteSpaceOnly(tokens.raw())) appendElement(document.createText(tokens.raw()), document, parent);
      return {};
    case TokenKind::EndTag:
      return {false, true, setEndTagRaw(tokens, document, parent, tokens.tagName())};
    case TokenKind::StartTag: {
      const ElementRef tag = document.createTag(tokens.raw());
      appendElement(tag, document, parent);
      for (;;) {
        TokenResult result = recursiveParseToken(tokens, document, tag);
        if (result.streamEnded) return {true, false, {}};
        // The end tag was read directly inside tag and has been offered to it, so tag ends whether
        // it took it or not. endTagRead is cleared because the enclosing element must still be
        // offered the name.
        if (result.endTagRead) return {false, false, result.pendingEndTag};
        if (!result.pendingEndTag.empty()) {
          // A child ended without taking the name: tag is asked next and ends as well. With no
          // name pending, the child was a leaf or closed properly, and the loop reads on.
          return {false, false, setEndTagRaw(tokens, document, tag, result.pendingEndTag)};
        }
      }
    }
    default: {
      appendElement(document.createTag(tokens.raw()), document, parent);
      return {};
    }
  }
}

TEST(TagElement, ReadsItsNameWhereTheTokenizerLoweredIt) {
  for (std::string page : {"<DIV Class=A>", "<a\tb>", "<a\fb>", "<a\vb>", "<a\rb>", "<a\nb>", "<a/b>", "<br/>", "<x=y>",
                           "<p>", "<!-- c -->", "<!DOCTYPE html>", "<?x?>", "</ x>", "</>"}) {
    // A copy, because the tokenizer lowers names in its buffer and parse is to start from the
    // capitals again.
    std::string tokenized = page;
    Tokenizer tokens(tokenized);
    tokens.next();
    const std::string name(tokens.tagName());
    const HtmlDocument document = parse(page);
    ASSERT_FALSE(document.elements().empty()) << page;
    const ElementRef tag = document.elements().first();
    ASSERT_EQ(tag.kind(), ElementKind::Tag) << page;
    EXPECT_EQ(document.tagName(tag), name) << page;
  }
}

TEST(Parse, MatchesTheRecursiveBuildOnRandomPages) {
  // "<p " and ">" are halves: "<p " swallows the pieces after it up to the next ">", or ends the
  // input when none comes. No piece opens an x, so "</x>" closes everything open.
  const std::vector<std::string> pieces = {"<a>", "</a>", "<B>",     "</b>", "<c/>", "</c>",
                                           "x",   " ",    "<!---->", "</x>", "<p ",  ">"};
  // A fixed seed gives the same pages on each run; they have 0 to 15 pieces, so the recursion
  // stays shallow.
  std::mt19937 rng(11);
  for (int round = 0; round < 20000; ++round) {
    std::string page;
    const int length = static_cast<int>(rng() % 16);
    for (int k = 0; k < length; ++k) page += pieces[rng() % pieces.size()];
    HtmlDocument expected;
    Tokenizer tokens(page);
    // One call per top-level token. A name still pending here has found no element and is dropped
    // with the result.
    while (!recursiveParseToken(tokens, expected, ElementRef()).streamEnded) {}
    ASSERT_EQ(dump(parse(page)), dump(expected)) << page;
  }
}

// Walks a chain in which each element's last child continues the chain.
size_t chainLength(const HtmlDocument& document) {
  size_t length = 0;
  for (ElementRef last = lastOf(document.elements()); !last.isNone() && last.kind() == ElementKind::Tag;
       last = lastOf(document.children(last))) {
    ++length;
  }
  return length;
}

TEST(Parse, MillionDeepChainsBuildAndFree) {
  constexpr size_t depth = 1'000'000;
  // "<br>" nests like any start tag. In the second chain each i holds a text and then the next i.
  for (const std::string unit : {"<br>", "<i>x"}) {
    std::string page;
    for (size_t k = 0; k < depth; ++k) page += unit;
    {
      // Scoped so that this tree is freed before the page is parsed again.
      const HtmlDocument document = parse(page);
      EXPECT_EQ(chainLength(document), depth) << unit;
    }
    // Closing it all at once with one end tag, too.
    page += "</x>y";
    const HtmlDocument document = parse(page);
    ASSERT_EQ(std::distance(document.elements().begin(), document.elements().end()), 2);
    // The walk starts at the last top-level node, now the text "y", so it counts no tag at all.
    EXPECT_EQ(chainLength(document), 0u);
  }
}

// A page makes a node for every few bytes: its bytes and links in 32-bit words.
TEST(Elements, ANodeIsItsSpansAndLinks) {
  // Six words for a tag and three for a text; a field added to either would multiply over a page.
  EXPECT_EQ(sizeof(TagElement), 24u);
  EXPECT_EQ(sizeof(TextElement), 12u);
}

// Offsets and lengths past what a node holds are kept by the document, the
// same bytes read back either way.
TEST(PageSpan, HoldsFortyBitOffsetsAndTwentyFourBitLengths) {
  for (const auto& [offset, length] :
       std::vector<std::pair<uint64_t, uint64_t>>{{0, 0},
                                                  {1, 1},
                                                  {0xFFFFFFFF, 5},
                                                  {uint64_t{1} << 32, 3},
                                                  {PageSpan::OffsetLimit - 1, PageSpan::LengthLimit - 1}}) {
    const PageSpan span = PageSpan::of(offset, length);
    EXPECT_EQ(span.offset(), offset);
    EXPECT_EQ(span.length(), length);
    EXPECT_FALSE(span.isLong());
  }
  // Between the 3 bytes of "<p>" and the 4 of "</p>" lie LengthLimit + 3 bytes of text, too long
  // for a span to hold itself. The end tag after it checks that what follows a long text is still
  // found.
  std::string page(PageSpan::LengthLimit + 10, 'x');
  page.replace(0, 3, "<p>");
  page.replace(page.size() - 4, 4, "</p>");
  const HtmlDocument document = parse(page);
  const ElementRef p = document.elements().first();
  EXPECT_EQ(document.text(document.children(p).first()).size(), PageSpan::LengthLimit + 3);
  EXPECT_EQ(document.endTagRaw(p), "</p>");
}

}  // namespace
}  // namespace normaliser
