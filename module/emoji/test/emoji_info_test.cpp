/*
 * Checks the emoticon tables once with the shipped XML file and pictures, and once with a small
 * document parsed from memory. List and FileOf wrap the two getters, and LoadDocument repeats
 * LoadEmoji's walk over the groups without a file. Both tests share the process-wide tables, which
 * keep what an earlier test added, so their order matters.
 */
#include "module/emoji/emoji_info.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "app/app_paths.h"
#include "base/file/file_util.h"
#include "base/util/unicode_conversion.h"

namespace {

using vel_comp::emoji::Emoticon;

std::vector<Emoticon> List() {
  std::vector<Emoticon> list;
  vel_comp::emoji::GetEmoticon(list);
  return list;
}

std::wstring FileOf(const std::wstring& tag) {
  // GetEmojiFileByTag leaves this text alone for an unknown tag, which keeps "no entry" apart from
  // an entry with an empty file.
  std::wstring file = L"(none)";
  vel_comp::emoji::GetEmojiFileByTag(tag, file);
  return file;
}

// Loads every group of |xml|'s root the way LoadEmoji does, with only the
// first one joining the list.
void LoadDocument(const char* xml) {
  TiXmlDocument document;
  document.Parse(xml);
  // Ends the function on a parse error, before the chained call below could go through a missing
  // root.
  ASSERT_FALSE(document.Error());
  const TiXmlElement* first = document.FirstChildElement()->FirstChildElement();
  vel_comp::emoji::LoadEmoticonGroup(first, true);
  for (const TiXmlElement* group = first; group; group = group->NextSiblingElement())
    vel_comp::emoji::LoadEmoticonGroup(group, false);
}

TEST(EmojiInfoTest, TheAuthoredTableOffersItsFirstGroupAndMapsEveryTag) {
  vel_comp::emoji::LoadEmoji();
  std::vector<Emoticon> list = List();
  // The exact count needs a list that was empty before LoadEmoji, so this test must run before the
  // one below.
  ASSERT_EQ(list.size(), 40u);
  EXPECT_EQ(list[0].tag, L"[微笑]");
  EXPECT_EQ(list[0].file, L"emoji_00.png");
  EXPECT_EQ(list[0].path, GetAppDirectory() + L"res\\emoji\\emoji_00.png");
  for (const Emoticon& emoticon : list) {
    SCOPED_TRACE(vbase::UTF16ToUTF8(emoticon.tag));
    EXPECT_TRUE(vbase::FileExists(vbase::UTF16ToUTF8(emoticon.path)));
    EXPECT_EQ(FileOf(emoticon.tag), emoticon.file);
  }
  // The second group is shown but not offered.
  EXPECT_EQ(FileOf(L"[月亮]"), L"emoji_43.png");
  for (const Emoticon& emoticon : list) EXPECT_NE(emoticon.tag, L"[月亮]");
}

TEST(EmojiInfoTest, GroupsFillTheListAndTheMap) {
  // The table is process-wide: look only at what this document adds.
  const size_t before = List().size();
  LoadDocument(
      "<?xml version=\"1.0\"?><!-- faces --><root>"
      "<g><e Tag=\"[a]\" File=\"a.png\"/>text<!-- c --><e Tag=\"[b]\" File=\"b.png\"/>"
      "<e Tag=\"[a]\" File=\"a2.png\"/><e Tag=\"[nofile]\"/></g>"
      "<g><e Tag=\"[c]\" File=\"c.png\"/><e Tag=\"[d]\" File=\"d.png\"/></g></root>");
  std::vector<Emoticon> all = List();
  // The four elements of the first group join the list, the repeated [a] included; the text, the
  // comment, the second group and the repeat pass add none.
  ASSERT_EQ(all.size(), before + 4);
  std::vector<Emoticon> list(all.begin() + before, all.end());
  EXPECT_EQ(list[0].file, L"a.png");
  EXPECT_EQ(list[2].tag, L"[a]");
  EXPECT_EQ(list[2].file, L"a2.png");
  EXPECT_EQ(list[3].file, L"");
  EXPECT_EQ(list[3].path, GetAppDirectory() + L"res\\emoji\\");
  const struct {
    const wchar_t* tag;
    const wchar_t* file;
  } cases[] = {
      {L"[a]", L"a2.png"},  // a repeated tag keeps its last file
      {L"[b]", L"b.png"},   {L"[c]", L"c.png"},   {L"[d]", L"d.png"},
      {L"[nofile]", L""},   {L"[A]", L"(none)"},  {L"a", L"(none)"},
      {L"[a] ", L"(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vbase::UTF16ToUTF8(c.tag));
    EXPECT_EQ(FileOf(c.tag), c.file);
  }
}

}  // namespace
