// SPDX-License-Identifier: MIT
#include "normaliser/tokenizer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace normaliser {
namespace {

using namespace std::string_literals;
using K = TokenKind;

// A token as a case table writes it down. Both this and the token actually read go through
// describe, so a case compares two lists of strings and a failure prints readable tokens. raw is
// written with the tag's name already lowered. name stays empty for kinds other than tags, and a
// name wrongly set on a text or comment then shows up as an extra word.
struct ExpectedToken {
  K kind;
  std::string raw;
  std::string name = {};
};

// Gives, for example, "start [<b>] b". The brackets keep white space at either end of the bytes
// visible. kinds is indexed by the enumerator's value, so its order must follow TokenKind: a kind
// inserted there without a string here would shift the labels or read past the array.
std::string describe(K kind, std::string_view raw, std::string_view name) {
  static constexpr const char* kinds[] = {"text", "start", "selfClosing", "end", "comment", "doctype", "eos"};
  std::string text = kinds[static_cast<int>(kind)];
  text.append(" [").append(raw).append("]");
  if (!name.empty()) text.append(" ").append(name);
  return text;
}

// Takes the page by value because the tokenizer lowers names in place: the caller's copy keeps its
// capitals for the failure message. The tokens are views into this local page, so describe copies
// their bytes before it goes away.
std::vector<std::string> tokensOf(std::string page) {
  std::vector<std::string> out;
  Tokenizer tokens(page);
  // The end of the stream is not recorded, so a page that yields no token gives an empty list.
  for (K kind = tokens.next(); kind != K::EndOfStream; kind = tokens.next()) {
    out.push_back(describe(kind, tokens.raw(), tokens.tagName()));
  }
  return out;
}

struct StreamCase {
  std::string page;
  std::vector<ExpectedToken> expected;
};

// EXPECT_EQ lets the remaining cases run after a mismatch. All of them fail on this same line, so
// the page is printed to tell which one it was.
void expectStreams(const std::vector<StreamCase>& cases) {
  for (const StreamCase& c : cases) {
    std::vector<std::string> expected;
    for (const ExpectedToken& token : c.expected) {
      expected.push_back(describe(token.kind, token.raw, token.name));
    }
    EXPECT_EQ(tokensOf(c.page), expected) << "page: " << c.page;
  }
}

// In "a < b <3 <<=" no "<" is followed by a byte that opens markup, so the whole stays one token.
// The last case needs the s suffix: without it the string would end at the NUL byte and the tag
// after it would never be tested.
TEST(Tokenizer, TextRunsAndTheLessThanThatStaysText) {
  expectStreams({
      {"", {}},
      {"plain text\r\n", {{K::Text, "plain text\r\n"}}},
      {"a < b <3 <<=", {{K::Text, "a < b <3 <<="}}},
      {"abc<", {{K::Text, "abc<"}}},
      {"<", {{K::Text, "<"}}},
      {"abc</", {{K::Text, "abc"}, {K::Text, "</"}}},
      {"</", {{K::Text, "</"}}},
      {"x<b>y", {{K::Text, "x"}, {K::StartTag, "<b>", "b"}, {K::Text, "y"}}},
      {"&amp;\0\xff<i>"s, {{K::Text, "&amp;\0\xff"s}, {K::StartTag, "<i>", "i"}}},
  });
}

// Lowering stops at the end of the name: "Class=A" keeps its capitals, and so do bytes outside
// ASCII. A vertical tab is not white space here, so "<a\vb>" has a name of three bytes and no
// attribute. In "<a b='c'd>" the closing quote alone ends the value, and d begins another
// attribute.
TEST(Tokenizer, TagsAndAttributes) {
  expectStreams({
      {"<DIV Class=A>", {{K::StartTag, "<div Class=A>", "div"}}},
      {"<a href='x>y' title=\"a'b\">z", {{K::StartTag, "<a href='x>y' title=\"a'b\">", "a"}, {K::Text, "z"}}},
      {"<a b = c d=e>", {{K::StartTag, "<a b = c d=e>", "a"}}},
      {"<a\tb\nc\fd\re >", {{K::StartTag, "<a\tb\nc\fd\re >", "a"}}},
      {"<a\vb>", {{K::StartTag, "<a\vb>", "a\vb"}}},
      {"<a\"B'>", {{K::StartTag, "<a\"b'>", "a\"b'"}}},
      {"<D\xC3\x8DV>", {{K::StartTag, "<d\xC3\x8Dv>", "d\xC3\x8Dv"}}},
      {"<a/b>", {{K::StartTag, "<a/b>", "a"}}},
      {"<a b='c'd>", {{K::StartTag, "<a b='c'd>", "a"}}},
      // An empty attribute name: "=" opens the value at once.
      {"<a ='>'>x", {{K::StartTag, "<a ='>'>", "a"}, {K::Text, "x"}}},
      {"<a b=>x", {{K::StartTag, "<a b=>", "a"}, {K::Text, "x"}}},
      {"<a b= >x", {{K::StartTag, "<a b= >", "a"}, {K::Text, "x"}}},
      {"<a b=c\"d'>x", {{K::StartTag, "<a b=c\"d'>", "a"}, {K::Text, "x"}}},
      {"</DIV>", {{K::EndTag, "</div>", "div"}}},
      {"</b >", {{K::EndTag, "</b >", "b"}}},
      {"</A x='>'>y", {{K::EndTag, "</a x='>'>", "a"}, {K::Text, "y"}}},
      {"</br/>", {{K::EndTag, "</br/>", "br"}}},
  });
}

// An open quote hides each later ">", so "<a b='x>y <i>" loses the "<i>" as well. Tokens before
// the cut-off tag are still delivered, as the x in "<p>x</p" shows.
TEST(Tokenizer, TagCutOffByTheEndYieldsNothingMore) {
  expectStreams({
      {"<div", {}},
      {"x<div class='y", {{K::Text, "x"}}},
      {"<a b", {}},
      {"<a b=", {}},
      {"<a b='>", {}},
      {"<a b='x>y <i>", {}},
      {"<p>x</p", {{K::StartTag, "<p>", "p"}, {K::Text, "x"}}},
      {"</div x='>", {}},
      {"<a href='", {}},
  });
}

// Only a "/" directly before the ">" counts: the space in "<br / >" and the closing quote in "<a
// b='/'>" both leave a start tag. An end tag stays an end tag even with the slash.
TEST(Tokenizer, SelfClosingIsTheSlashBeforeTheClosingBracket) {
  expectStreams({
      {"<br/>", {{K::SelfClosingTag, "<br/>", "br"}}},
      {"<BR />", {{K::SelfClosingTag, "<br />", "br"}}},
      {"<a href=/>", {{K::SelfClosingTag, "<a href=/>", "a"}}},
      {"<a b=\"x\"/>", {{K::SelfClosingTag, "<a b=\"x\"/>", "a"}}},
      {"<img src='a.png'/>", {{K::SelfClosingTag, "<img src='a.png'/>", "img"}}},
      {"<br / >", {{K::StartTag, "<br / >", "br"}}},
      {"<a b='/'>", {{K::StartTag, "<a b='/'>", "a"}}},
      {"</a/>", {{K::EndTag, "</a/>", "a"}}},
  });
}

// "<title>A</title" and "<title>A</title  x" differ on purpose. In the first nothing follows the
// name, so it is no end tag and belongs to the text. In the second the space ends the text at A,
// and the end tag is then cut off and yields no token. The noembed case shows that "<!--" hides an
// end tag only in script.
TEST(Tokenizer, RawTextRuns) {
  expectStreams({
      {"<style>p{}</STYLE >", {{K::StartTag, "<style>", "style"}, {K::Text, "p{}"}, {K::EndTag, "</style >", "style"}}},
      {"<title>a<b>c</title>",
       {{K::StartTag, "<title>", "title"}, {K::Text, "a<b>c"}, {K::EndTag, "</title>", "title"}}},
      {"<textarea></textarea>", {{K::StartTag, "<textarea>", "textarea"}, {K::EndTag, "</textarea>", "textarea"}}},
      {"<xmp>a</xmpx>b</xmp/>", {{K::StartTag, "<xmp>", "xmp"}, {K::Text, "a</xmpx>b"}, {K::EndTag, "</xmp/>", "xmp"}}},
      {"<title>A</title", {{K::StartTag, "<title>", "title"}, {K::Text, "A</title"}}},
      {"<title>A</title  x", {{K::StartTag, "<title>", "title"}, {K::Text, "A"}}},
      {"<noscript><img src=x></noscript>",
       {{K::StartTag, "<noscript>", "noscript"}, {K::Text, "<img src=x>"}, {K::EndTag, "</noscript>", "noscript"}}},
      {"<iframe/>x</IFRAME>",
       {{K::SelfClosingTag, "<iframe/>", "iframe"}, {K::Text, "x"}, {K::EndTag, "</iframe>", "iframe"}}},
      {"<svg><style>a<b></style>",
       {{K::StartTag, "<svg>", "svg"},
        {K::StartTag, "<style>", "style"},
        {K::Text, "a<b>"},
        {K::EndTag, "</style>", "style"}}},
      {"<noembed><!--</noembed>-->",
       {{K::StartTag, "<noembed>", "noembed"},
        {K::Text, "<!--"},
        {K::EndTag, "</noembed>", "noembed"},
        {K::Text, "-->"}}},
      {"<noframes>\n</noframes\t>",
       {{K::StartTag, "<noframes>", "noframes"}, {K::Text, "\n"}, {K::EndTag, "</noframes\t>", "noframes"}}},
      {"<plaintext></plaintext><b>", {{K::StartTag, "<plaintext>", "plaintext"}, {K::Text, "</plaintext><b>"}}},
      {"<PlainText/>x", {{K::SelfClosingTag, "<plaintext/>", "plaintext"}, {K::Text, "x"}}},
      {"<plaintext>", {{K::StartTag, "<plaintext>", "plaintext"}}},
  });
}

// In "<!--<script></script>-->" the "<!--" enters the escaped mode and "<script>" the
// double-escaped one. The first "</script>" only leads back to escaped, "-->" leaves that too, and
// the next "</script>" ends the run. Without the "-->", as in "<!--<script>x</script>y", no end is
// found and the rest of the page is text.
TEST(Tokenizer, ScriptRunsFollowTheScriptDataStates) {
  // "<script>", body as one text, the end tag, then a text "x".
  auto script = [](const std::string& body, const std::string& end) {
    // The end tag is expected exactly as passed in, so end must have its name in lower case; the
    // case with capitals is written out by hand below. The "x" after it shows that ordinary text
    // resumes once the run has ended.
    StreamCase c{"<script>" + body + end + "x", {{K::StartTag, "<script>", "script"}}};
    // An empty run yields no token at all, not an empty text.
    if (!body.empty()) c.expected.push_back({K::Text, body});
    c.expected.push_back({K::EndTag, end, "script"});
    c.expected.push_back({K::Text, "x"});
    return c;
  };
  expectStreams({
      script("if (a<b) {}", "</script>"),
      script("x='</scr'+'ipt>';", "</script>"),
      script("", "</script >"),
      script("a</scriptx>b</scrip</script1", "</script\t>"),
      script("<!--", "</script>"),
      script("<!--<script></script>-->", "</script>"),
      script("<!--<script>-->", "</script>"),
      script("<!--<scripts>", "</script>"),
      script("<!--<SCRIPT/></script>x", "</script>"),
      script("<!--<script>--!></script>--><script>", "</script>"),
      script("<!-x", "</script>"),
      script("<!--->", "</script>"),
      script("<!-- -> <", "</script>"),
      {"<SCRIPT>a</ScRiPt>", {{K::StartTag, "<script>", "script"}, {K::Text, "a"}, {K::EndTag, "</script>", "script"}}},
      {"<script>a</script", {{K::StartTag, "<script>", "script"}, {K::Text, "a</script"}}},
      {"<script><!--<script>x</script>y", {{K::StartTag, "<script>", "script"}, {K::Text, "<!--<script>x</script>y"}}},
      {"<script><!--<script>-- ></script>",
       {{K::StartTag, "<script>", "script"}, {K::Text, "<!--<script>-- ></script>"}}},
      {"<script src=x />a</script>",
       {{K::SelfClosingTag, "<script src=x />", "script"}, {K::Text, "a"}, {K::EndTag, "</script>", "script"}}},
  });
}

// The opening dashes count towards the closing ones, so "<!-->" is complete. In "<!-- a
// --!-->b-->" the "!" swallows the dash after it and resets the count; one dash is left before the
// ">", too few to close, and the comment runs on to the last "-->".
TEST(Tokenizer, CommentsCountDashes) {
  expectStreams({
      {"<!-->x", {{K::Comment, "<!-->"}, {K::Text, "x"}}},
      {"<!--->x", {{K::Comment, "<!--->"}, {K::Text, "x"}}},
      {"<!---->x", {{K::Comment, "<!---->"}, {K::Text, "x"}}},
      {"<!--!>x", {{K::Comment, "<!--!>"}, {K::Text, "x"}}},
      {"<!---!>x", {{K::Comment, "<!---!>"}, {K::Text, "x"}}},
      {"<!-- a -- b -->x", {{K::Comment, "<!-- a -- b -->"}, {K::Text, "x"}}},
      {"<!-- a --!-->b-->x", {{K::Comment, "<!-- a --!-->b-->"}, {K::Text, "x"}}},
      {"<!-- -!>x-->y", {{K::Comment, "<!-- -!>x-->"}, {K::Text, "y"}}},
      {"<!-- <p> -> -->y", {{K::Comment, "<!-- <p> -> -->"}, {K::Text, "y"}}},
      // The byte after "!" is never examined, so this comment never closes.
      {"<!--!-->x", {{K::Comment, "<!--!-->x"}}},
      {"x<!-- open", {{K::Text, "x"}, {K::Comment, "<!-- open"}}},
      {"<!--a--!", {{K::Comment, "<!--a--!"}}},
      {"<!--", {{K::Comment, "<!--"}}},
  });
}

// Quotes do not protect a ">" here as they do in a tag, so the doctype with "a>b" ends inside its
// quoted string. A keyword cut short, as in "<!DOCTY", makes a comment, and so does "<!-" with a
// single dash.
TEST(Tokenizer, DoctypesAndOtherComments) {
  expectStreams({
      {"<!DOCTYPE html>\n", {{K::Doctype, "<!DOCTYPE html>"}, {K::Text, "\n"}}},
      {"<!doctype html>", {{K::Doctype, "<!doctype html>"}}},
      {"<!DocType html PUBLIC \"a>b\">", {{K::Doctype, "<!DocType html PUBLIC \"a>"}, {K::Text, "b\">"}}},
      {"<!DOCTYPE>", {{K::Doctype, "<!DOCTYPE>"}}},
      {"<!DOCTYPE", {{K::Doctype, "<!DOCTYPE"}}},
      {"<!DOCTY", {{K::Comment, "<!DOCTY"}}},
      {"<!DOCT>x", {{K::Comment, "<!DOCT>"}, {K::Text, "x"}}},
      {"<![CDATA[a>b]]>", {{K::Comment, "<![CDATA[a>"}, {K::Text, "b]]>"}}},
      {"<?xml version='1.0'?>", {{K::Comment, "<?xml version='1.0'?>"}}},
      {"<? a", {{K::Comment, "<? a"}}},
      {"</ x>y", {{K::Comment, "</ x>"}, {K::Text, "y"}}},
      {"</1", {{K::Comment, "</1"}}},
      {"<!>x", {{K::Comment, "<!>"}, {K::Text, "x"}}},
      {"<!-x>y", {{K::Comment, "<!-x>"}, {K::Text, "y"}}},
      {"<!", {{K::Comment, "<!"}}},
      {"<!-", {{K::Comment, "<!-"}}},
      {"<!x", {{K::Comment, "<!x"}}},
      {"a</>b", {{K::Text, "a"}, {K::Comment, "</>"}, {K::Text, "b"}}},
  });
}

// The second call must not read the cut-off tag again, and raw() must not still show bytes of it.
TEST(Tokenizer, EndOfStreamRepeats) {
  std::string page = "<p";
  Tokenizer tokens(page);
  EXPECT_EQ(tokens.next(), K::EndOfStream);
  EXPECT_EQ(tokens.next(), K::EndOfStream);
  EXPECT_TRUE(tokens.raw().empty());
}

// Token bytes must follow one another without gap or overlap; only a cut-off
// tag at the end is left out. Names are lowered, so compare ignoring case.
TEST(Tokenizer, TokensCoverRandomMarkupWithoutGaps) {
  // Pieces such as "<a" and "</STYLE" are left open so that the pieces drawn after them complete
  // the tag, extend its name or leave it cut off.
  const std::vector<std::string> pieces = {
      "<", "</", ">",  "/",    "!",   "-",        "?",         "=",         "'",       "\"",      " ",  "\n",
      "a", "B",  "<a", "<!--", "-->", "<script>", "</script>", "<!DOCTYPE", "<style>", "</STYLE", "x=y"};
  // The fixed seed makes every run draw the same pages, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    std::string page;
    const int length = static_cast<int>(rng() % 12);
    for (int k = 0; k < length; ++k) page += pieces[rng() % pieces.size()];
    std::string joined;
    Tokenizer tokens(page);
    for (K kind = tokens.next(); kind != K::EndOfStream; kind = tokens.next()) {
      // Checked inside the loop because an empty token might mean that the tokenizer no longer
      // advances, and the loop would then never end.
      ASSERT_FALSE(tokens.raw().empty()) << page;
      joined += tokens.raw();
    }
    // Must come before the comparison below, which indexes page by positions in joined.
    ASSERT_LE(joined.size(), page.size());
    for (size_t k = 0; k < joined.size(); ++k) {
      ASSERT_EQ(std::tolower(static_cast<unsigned char>(joined[k])), std::tolower(static_cast<unsigned char>(page[k])))
          << page;
    }
    // For "a<a" the tokens cover just the "a", and the byte at position 1 must be the "<" of the
    // tag left out.
    if (joined.size() < page.size()) {
      ASSERT_EQ(page[joined.size()], '<') << page;
    }
  }
}

}  // namespace
}  // namespace normaliser
