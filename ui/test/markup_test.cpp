// The skin parser: error texts for broken files, size limits, attributes,
// entities, comments and the structure of elements.
#include <gtest/gtest.h>

#include <string>

#include "ui/core/global_resources.h"
#include "ui/core/markup.h"
#include "ui/test/test_util.h"

namespace {

// Feeds skin texts to the parser and checks either the exact error message or the resulting node
// tree. String tests need no toolkit and call LoadFromString directly, while the file test first
// sets the toolkit up and writes its inputs through WriteSkin. A parser object may be loaded
// repeatedly, and several tests rely on each load replacing the outcome of the one before. Nodes
// are reached from GetRoot through GetChild and GetSibling, and the end of a chain is an invalid
// node rather than an error.
struct BrokenCase {
  const wchar_t* xml;
  const wchar_t* error;
};

TEST(XmlMarkup, BrokenDocumentsGiveTheirErrorTexts) {
  // Single quotes do not delimit a value, hence the error for x='1'. Text is accepted ahead of an
  // element's first child, but text following a child or the root is reported as a missing start
  // tag.
  const BrokenCase kCases[] = {
      {L"<a><b></a>", L"Unmatched closing tag"},
      {L"<a></b>", L"Unmatched closing tag"},
      {L"<a></a x>", L"Unmatched closing tag"},
      {L"<a x='1'/>", L"Expected attribute value"},
      {L"<a x/>", L"Error while parsing attributes"},
      {L"<a x=\"1/>", L"Error while parsing attribute string"},
      {L"<a x=\"1\"", L"Expected start-tag closing"},
      {L"<a>text</a> tail", L"Expected start tag"},
      {L"<a", L"Error parsing element name"},
      {L"<a><c", L"Error parsing element name"},
      {L"<a><b><c>text", L"Expected end-tag start"},
      {L"<a><b>text</b>x</a>", L"Expected start tag"},
      // A comment ends at the first "->"; the rest is not markup.
      {L"<a><!-- x -> y --><b/></a>", L"Expected start tag"},
  };
  for (const BrokenCase& c : kCases) {
    // A new parser for each case keeps an earlier message from satisfying a later check.
    ui::XmlMarkup markup;
    EXPECT_FALSE(markup.LoadFromString(c.xml)) << c.xml;
    EXPECT_EQ(markup.GetLastErrorMessage(), c.error) << c.xml;
    EXPECT_FALSE(markup.IsValid());
  }
}

TEST(XmlMarkup, ToleratedForms) {
  const wchar_t* kCases[] = {
      L"<a>",                                 // the root's end tag may be missing
      L"<a><b>",
      L"<a><b/></a>",                         // empty element right after its name
      L"<a><b /></a>",
      L"<?xml version=\"1.0\"?><!-- c --><a/>",
      L"  <a >text</a >  ",
  };
  for (const wchar_t* xml : kCases) {
    ui::XmlMarkup markup;
    EXPECT_TRUE(markup.LoadFromString(xml)) << xml << " " << testing::PrintToString(
        markup.GetLastErrorMessage());
  }
}

TEST(XmlMarkup, AttributesEntitiesAndStructure) {
  ui::XmlMarkup markup;
  ASSERT_TRUE(markup.LoadFromString(
      L"<Window size=\"1,2\" text=\"a &lt;b&gt; &amp; &quot;q&quot; &apos; &#65; & x\">"
      L"<!-- a comment --><VBox name=\"v\">  inner <Label/></VBox>"
      L"<HBox/></Window>"));
  ui::XmlMarkupNode root = markup.GetRoot();
  ASSERT_TRUE(root.IsValid());
  EXPECT_STREQ(root.GetName(), L"Window");
  EXPECT_EQ(root.GetAttributeCount(), 2);
  EXPECT_STREQ(root.GetAttributeName(0), L"size");
  EXPECT_STREQ(root.GetAttributeValue(0), L"1,2");
  // The five named entities are decoded, while the numeric reference &#65; and a lone ampersand
  // stay as written.
  EXPECT_STREQ(root.GetAttributeValue(1), L"a <b> & \"q\" ' &#65; & x");
  // An index past the last attribute gives an empty string on a valid node, whereas an invalid
  // node gives null, as checked at the end of this test.
  EXPECT_STREQ(root.GetAttributeName(5), L"");
  wchar_t buffer[500];
  EXPECT_TRUE(root.GetAttributeValue(L"size", buffer, 500));
  EXPECT_STREQ(buffer, L"1,2");
  // Attribute names are matched with case, so "Size" does not find "size".
  EXPECT_FALSE(root.GetAttributeValue(L"Size", buffer, 500));

  // The comment in front of VBox leaves no node behind, so VBox is the root's first child.
  ui::XmlMarkupNode vbox = root.GetChild();
  ASSERT_TRUE(vbox.IsValid());
  EXPECT_STREQ(vbox.GetName(), L"VBox");
  // The text " inner " makes no node either; the first child is the Label.
  EXPECT_STREQ(vbox.GetChild().GetName(), L"Label");
  EXPECT_FALSE(vbox.GetChild().HasAttributes());
  ui::XmlMarkupNode hbox = vbox.GetSibling();
  EXPECT_STREQ(hbox.GetName(), L"HBox");
  EXPECT_FALSE(hbox.GetSibling().IsValid());
  EXPECT_FALSE(hbox.GetChild().IsValid());

  ui::XmlMarkupNode empty;
  EXPECT_EQ(empty.GetName(), nullptr);
  EXPECT_EQ(empty.GetAttributeName(0), nullptr);
  EXPECT_EQ(empty.GetAttributeCount(), 0);
}

TEST(XmlMarkup, OnlyTheFirst64AttributesAreVisible) {
  std::wstring xml = L"<a";
  // Writes k0 to k69, each valued with its own number, so the last name within the limit is k63.
  for (int i = 0; i < 70; ++i) xml += L" k" + std::to_wstring(i) + L"=\"" + std::to_wstring(i) + L"\"";
  xml += L"/>";
  ui::XmlMarkup markup;
  ASSERT_TRUE(markup.LoadFromString(xml));
  ui::XmlMarkupNode node = markup.GetRoot();
  // The surplus attributes do not make the load fail; they just cannot be counted or looked up.
  EXPECT_EQ(node.GetAttributeCount(), 64);
  wchar_t buffer[500];
  EXPECT_TRUE(node.GetAttributeValue(L"k63", buffer, 500));
  EXPECT_FALSE(node.GetAttributeValue(L"k64", buffer, 500));
}

// Each level of nesting costs the parser a level of recursion: a file of
// nothing but start tags (a 4 MiB skin holds over a million) must fail
// cleanly instead of overflowing the stack.
TEST(XmlMarkup, NestingDepthIsBounded) {
  // With closed false only start tags are produced. An unclosed document can otherwise be
  // tolerated, so the depth message shows that the limit was what stopped the parser.
  auto nested = [](int levels, bool closed) {
    std::wstring xml;
    for (int i = 0; i < levels; ++i) xml += L"<a>";
    for (int i = 0; closed && i < levels; ++i) xml += L"</a>";
    return xml;
  };
  ui::XmlMarkup markup;
  // The root counts as a level: 256 nested elements pass and the 257th is refused.
  EXPECT_TRUE(markup.LoadFromString(nested(256, true)));
  EXPECT_FALSE(markup.LoadFromString(nested(257, true)));
  EXPECT_EQ(markup.GetLastErrorMessage(), L"Elements nested too deeply");
  EXPECT_FALSE(markup.LoadFromString(nested(1000000, false)));
  EXPECT_EQ(markup.GetLastErrorMessage(), L"Elements nested too deeply");
}

class MarkupFileTest : public testing::Test {
 protected:
  void SetUp() override { ui_test::EnsureToolkit(); }
};

TEST_F(MarkupFileTest, FileSizeLimitsAndByteOrderMark) {
  ui::XmlMarkup markup;
  EXPECT_FALSE(markup.LoadFromFile(L"ui_test\\missing.xml"));
  EXPECT_EQ(markup.GetLastErrorMessage(), L"Error opening file");
  EXPECT_EQ(markup.GetLastErrorLocation(), L"");

  ui_test::WriteSkin(L"ui_test", L"empty.xml", "");
  EXPECT_FALSE(markup.LoadFromFile(L"ui_test\\empty.xml"));
  EXPECT_EQ(markup.GetLastErrorMessage(), L"File is empty");

  // Exactly 4 MiB is accepted, one byte more is refused.
  std::string big = "<a>";
  // The start tag takes 3 bytes and the end tag 4, so 7 bytes fewer of text bring the file to
  // exactly 4 MiB.
  big.append(4 * 1024 * 1024 - 7, 'x');
  big += "</a>";
  ASSERT_EQ(big.size(), 4u * 1024 * 1024);
  ui_test::WriteSkin(L"ui_test", L"big.xml", big);
  EXPECT_TRUE(markup.LoadFromFile(L"ui_test\\big.xml"));
  // White space after the root is legal, so the added blank can only fail the load through its
  // size.
  ui_test::WriteSkin(L"ui_test", L"big.xml", big + " ");
  EXPECT_FALSE(markup.LoadFromFile(L"ui_test\\big.xml"));
  EXPECT_EQ(markup.GetLastErrorMessage(), L"File too large");

  // The first three bytes are the UTF-8 byte order mark, which must not be taken for text before
  // the root. The value's bytes E4 BD A0 are the UTF-8 form of U+4F60.
  ui_test::WriteSkin(L"ui_test", L"bom.xml", "\xEF\xBB\xBF<Window name=\"\xE4\xBD\xA0\"/>");
  ASSERT_TRUE(markup.LoadFromFile(L"ui_test\\bom.xml"));
  EXPECT_STREQ(markup.GetRoot().GetName(), L"Window");
  EXPECT_STREQ(markup.GetRoot().GetAttributeValue(0), L"\x4F60");
}

}  // namespace
