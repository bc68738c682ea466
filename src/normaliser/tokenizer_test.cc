#include "normaliser/tokenizer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace normaliser {
namespace {

using namespace std::string_literals;
using K = tokenKind;

struct token {
  K kind;
  std::string raw;
  std::string name = {};
};

std::string describe(K kind, std::string_view raw, std::string_view name) {
  static constexpr const char* kinds[] = {"text", "start", "selfClosing", "end", "comment", "doctype", "eos"};
  std::string s = kinds[static_cast<int>(kind)];
  s.append(" [").append(raw).append("]");
  if (!name.empty()) s.append(" ").append(name);
  return s;
}

std::vector<std::string> tokensOf(std::string page) {
  std::vector<std::string> out;
  tokenizer tz(page);
  for (K kind = tz.next(); kind != K::endOfStream; kind = tz.next()) {
    out.push_back(describe(kind, tz.raw(), tz.tagName()));
  }
  return out;
}

struct streamCase {
  std::string page;
  std::vector<token> expected;
};

void expectStreams(const std::vector<streamCase>& cases) {
  for (const streamCase& c : cases) {
    std::vector<std::string> expected;
    for (const token& t : c.expected) expected.push_back(describe(t.kind, t.raw, t.name));
    EXPECT_EQ(tokensOf(c.page), expected) << "page: " << c.page;
  }
}

TEST(Tokenizer, TextRunsAndTheLessThanThatStaysText) {
  expectStreams({
      {"", {}},
      {"plain text\r\n", {{K::text, "plain text\r\n"}}},
      {"a < b <3 <<=", {{K::text, "a < b <3 <<="}}},
      {"abc<", {{K::text, "abc<"}}},
      {"<", {{K::text, "<"}}},
      {"abc</", {{K::text, "abc"}, {K::text, "</"}}},
      {"</", {{K::text, "</"}}},
      {"x<b>y", {{K::text, "x"}, {K::startTag, "<b>", "b"}, {K::text, "y"}}},
      {"&amp;\0\xff<i>"s, {{K::text, "&amp;\0\xff"s}, {K::startTag, "<i>", "i"}}},
  });
}

TEST(Tokenizer, TagsAndAttributes) {
  expectStreams({
      {"<DIV Class=A>", {{K::startTag, "<div Class=A>", "div"}}},
      {"<a href='x>y' title=\"a'b\">z", {{K::startTag, "<a href='x>y' title=\"a'b\">", "a"}, {K::text, "z"}}},
      {"<a b = c d=e>", {{K::startTag, "<a b = c d=e>", "a"}}},
      {"<a\tb\nc\fd\re >", {{K::startTag, "<a\tb\nc\fd\re >", "a"}}},
      {"<a\vb>", {{K::startTag, "<a\vb>", "a\vb"}}},
      {"<a\"B'>", {{K::startTag, "<a\"b'>", "a\"b'"}}},
      {"<D\xC3\x8DV>", {{K::startTag, "<d\xC3\x8Dv>", "d\xC3\x8Dv"}}},
      {"<a/b>", {{K::startTag, "<a/b>", "a"}}},
      {"<a b='c'd>", {{K::startTag, "<a b='c'd>", "a"}}},
      // An empty attribute name: "=" opens the value at once.
      {"<a ='>'>x", {{K::startTag, "<a ='>'>", "a"}, {K::text, "x"}}},
      {"<a b=>x", {{K::startTag, "<a b=>", "a"}, {K::text, "x"}}},
      {"<a b= >x", {{K::startTag, "<a b= >", "a"}, {K::text, "x"}}},
      {"<a b=c\"d'>x", {{K::startTag, "<a b=c\"d'>", "a"}, {K::text, "x"}}},
      {"</DIV>", {{K::endTag, "</div>", "div"}}},
      {"</b >", {{K::endTag, "</b >", "b"}}},
      {"</A x='>'>y", {{K::endTag, "</a x='>'>", "a"}, {K::text, "y"}}},
      {"</br/>", {{K::endTag, "</br/>", "br"}}},
  });
}

TEST(Tokenizer, TagCutOffByTheEndYieldsNothingMore) {
  expectStreams({
      {"<div", {}},
      {"x<div class='y", {{K::text, "x"}}},
      {"<a b", {}},
      {"<a b=", {}},
      {"<a b='>", {}},
      {"<a b='x>y <i>", {}},
      {"<p>x</p", {{K::startTag, "<p>", "p"}, {K::text, "x"}}},
      {"</div x='>", {}},
      {"<a href='", {}},
  });
}

TEST(Tokenizer, SelfClosingIsTheSlashBeforeTheClosingBracket) {
  expectStreams({
      {"<br/>", {{K::selfClosingTag, "<br/>", "br"}}},
      {"<BR />", {{K::selfClosingTag, "<br />", "br"}}},
      {"<a href=/>", {{K::selfClosingTag, "<a href=/>", "a"}}},
      {"<a b=\"x\"/>", {{K::selfClosingTag, "<a b=\"x\"/>", "a"}}},
      {"<img src='a.png'/>", {{K::selfClosingTag, "<img src='a.png'/>", "img"}}},
      {"<br / >", {{K::startTag, "<br / >", "br"}}},
      {"<a b='/'>", {{K::startTag, "<a b='/'>", "a"}}},
      {"</a/>", {{K::endTag, "</a/>", "a"}}},
  });
}

TEST(Tokenizer, RawTextRuns) {
  expectStreams({
      {"<style>p{}</STYLE >", {{K::startTag, "<style>", "style"}, {K::text, "p{}"}, {K::endTag, "</style >", "style"}}},
      {"<title>a<b>c</title>", {{K::startTag, "<title>", "title"}, {K::text, "a<b>c"}, {K::endTag, "</title>", "title"}}},
      {"<textarea></textarea>", {{K::startTag, "<textarea>", "textarea"}, {K::endTag, "</textarea>", "textarea"}}},
      {"<xmp>a</xmpx>b</xmp/>", {{K::startTag, "<xmp>", "xmp"}, {K::text, "a</xmpx>b"}, {K::endTag, "</xmp/>", "xmp"}}},
      {"<title>A</title", {{K::startTag, "<title>", "title"}, {K::text, "A</title"}}},
      {"<title>A</title  x", {{K::startTag, "<title>", "title"}, {K::text, "A"}}},
      {"<noscript><img src=x></noscript>",
       {{K::startTag, "<noscript>", "noscript"}, {K::text, "<img src=x>"}, {K::endTag, "</noscript>", "noscript"}}},
      {"<iframe/>x</IFRAME>", {{K::selfClosingTag, "<iframe/>", "iframe"}, {K::text, "x"}, {K::endTag, "</iframe>", "iframe"}}},
      {"<svg><style>a<b></style>",
       {{K::startTag, "<svg>", "svg"}, {K::startTag, "<style>", "style"}, {K::text, "a<b>"}, {K::endTag, "</style>", "style"}}},
      {"<noembed><!--</noembed>-->",
       {{K::startTag, "<noembed>", "noembed"}, {K::text, "<!--"}, {K::endTag, "</noembed>", "noembed"}, {K::text, "-->"}}},
      {"<noframes>\n</noframes\t>", {{K::startTag, "<noframes>", "noframes"}, {K::text, "\n"}, {K::endTag, "</noframes\t>", "noframes"}}},
      {"<plaintext></plaintext><b>", {{K::startTag, "<plaintext>", "plaintext"}, {K::text, "</plaintext><b>"}}},
      {"<PlainText/>x", {{K::selfClosingTag, "<plaintext/>", "plaintext"}, {K::text, "x"}}},
      {"<plaintext>", {{K::startTag, "<plaintext>", "plaintext"}}},
  });
}

TEST(Tokenizer, ScriptRunsFollowTheScriptDataStates) {
  // "<script>", body as one text, the end tag, then a text "x".
  auto script = [](const std::string& body, const std::string& end) {
    streamCase c{"<script>" + body + end + "x", {{K::startTag, "<script>", "script"}}};
    if (!body.empty()) c.expected.push_back({K::text, body});
    c.expected.push_back({K::endTag, end, "script"});
    c.expected.push_back({K::text, "x"});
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
      {"<SCRIPT>a</ScRiPt>", {{K::startTag, "<script>", "script"}, {K::text, "a"}, {K::endTag, "</script>", "script"}}},
      {"<script>a</script", {{K::startTag, "<script>", "script"}, {K::text, "a</script"}}},
      {"<script><!--<script>x</script>y",
       {{K::startTag, "<script>", "script"}, {K::text, "<!--<script>x</script>y"}}},
      {"<script><!--<script>-- ></script>",
       {{K::startTag, "<script>", "script"}, {K::text, "<!--<script>-- ></script>"}}},
      {"<script src=x />a</script>",
       {{K::selfClosingTag, "<script src=x />", "script"}, {K::text, "a"}, {K::endTag, "</script>", "script"}}},
  });
}

TEST(Tokenizer, CommentsCountDashes) {
  expectStreams({
      {"<!-->x", {{K::comment, "<!-->"}, {K::text, "x"}}},
      {"<!--->x", {{K::comment, "<!--->"}, {K::text, "x"}}},
      {"<!---->x", {{K::comment, "<!---->"}, {K::text, "x"}}},
      {"<!--!>x", {{K::comment, "<!--!>"}, {K::text, "x"}}},
      {"<!---!>x", {{K::comment, "<!---!>"}, {K::text, "x"}}},
      {"<!-- a -- b -->x", {{K::comment, "<!-- a -- b -->"}, {K::text, "x"}}},
      {"<!-- a --!-->b-->x", {{K::comment, "<!-- a --!-->b-->"}, {K::text, "x"}}},
      {"<!-- -!>x-->y", {{K::comment, "<!-- -!>x-->"}, {K::text, "y"}}},
      {"<!-- <p> -> -->y", {{K::comment, "<!-- <p> -> -->"}, {K::text, "y"}}},
      // The byte after "!" is never examined, so this comment never closes.
      {"<!--!-->x", {{K::comment, "<!--!-->x"}}},
      {"x<!-- open", {{K::text, "x"}, {K::comment, "<!-- open"}}},
      {"<!--a--!", {{K::comment, "<!--a--!"}}},
      {"<!--", {{K::comment, "<!--"}}},
  });
}

TEST(Tokenizer, DoctypesAndOtherComments) {
  expectStreams({
      {"<!DOCTYPE html>\n", {{K::doctype, "<!DOCTYPE html>"}, {K::text, "\n"}}},
      {"<!doctype html>", {{K::doctype, "<!doctype html>"}}},
      {"<!DocType html PUBLIC \"a>b\">", {{K::doctype, "<!DocType html PUBLIC \"a>"}, {K::text, "b\">"}}},
      {"<!DOCTYPE>", {{K::doctype, "<!DOCTYPE>"}}},
      {"<!DOCTYPE", {{K::doctype, "<!DOCTYPE"}}},
      {"<!DOCTY", {{K::comment, "<!DOCTY"}}},
      {"<!DOCT>x", {{K::comment, "<!DOCT>"}, {K::text, "x"}}},
      {"<![CDATA[a>b]]>", {{K::comment, "<![CDATA[a>"}, {K::text, "b]]>"}}},
      {"<?xml version='1.0'?>", {{K::comment, "<?xml version='1.0'?>"}}},
      {"<? a", {{K::comment, "<? a"}}},
      {"</ x>y", {{K::comment, "</ x>"}, {K::text, "y"}}},
      {"</1", {{K::comment, "</1"}}},
      {"<!>x", {{K::comment, "<!>"}, {K::text, "x"}}},
      {"<!-x>y", {{K::comment, "<!-x>"}, {K::text, "y"}}},
      {"<!", {{K::comment, "<!"}}},
      {"<!-", {{K::comment, "<!-"}}},
      {"<!x", {{K::comment, "<!x"}}},
      {"a</>b", {{K::text, "a"}, {K::comment, "</>"}, {K::text, "b"}}},
  });
}

TEST(Tokenizer, EndOfStreamRepeats) {
  std::string page = "<p";
  tokenizer tz(page);
  EXPECT_EQ(tz.next(), K::endOfStream);
  EXPECT_EQ(tz.next(), K::endOfStream);
  EXPECT_TRUE(tz.raw().empty());
}

// Token bytes must follow one another without gap or overlap; only a cut-off
// tag at the end is left out. Names are lowered, so compare ignoring case.
TEST(Tokenizer, TokensCoverRandomMarkupWithoutGaps) {
  const std::vector<std::string> pieces = {
      "<",  "</", ">",  "/",  "!",  "-",  "?",      "=",       "'",     "\"",      " ",   "\n",
      "a",  "B",  "<a", "<!--", "-->", "<script>", "</script>", "<!DOCTYPE", "<style>", "</STYLE", "x=y"};
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    std::string page;
    const int length = static_cast<int>(rng() % 12);
    for (int k = 0; k < length; ++k) page += pieces[rng() % pieces.size()];
    std::string joined;
    tokenizer tz(page);
    for (K kind = tz.next(); kind != K::endOfStream; kind = tz.next()) {
      ASSERT_FALSE(tz.raw().empty()) << page;
      joined += tz.raw();
    }
    ASSERT_LE(joined.size(), page.size());
    for (size_t k = 0; k < joined.size(); ++k) {
      ASSERT_EQ(std::tolower(static_cast<unsigned char>(joined[k])), std::tolower(static_cast<unsigned char>(page[k])))
          << page;
    }
    if (joined.size() < page.size()) {
      ASSERT_EQ(page[joined.size()], '<') << page;
    }
  }
}

}  // namespace
}  // namespace normaliser
