/*
 * Reads the emoticon XML into two process-wide tables and answers look-ups from them. LoadEmoji
 * walks the root's groups and hands each to LoadEmoticonGroup, which turns child elements into
 * Emoticon records for the list and the tag map. Nothing here clears either table, so a second
 * LoadEmoji would list the first group's faces twice. There is no lock: loading has to finish
 * before other threads look anything up.
 */
#include "module/emoji/emoji_info.h"

#include <stdio.h>
#include <tinyxml.h>

#include <map>

#include "app/app_paths.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"

namespace vel_comp {
namespace emoji {

namespace {

std::vector<Emoticon> g_emoticons;
std::map<std::wstring, std::wstring> g_tag_to_file;

std::wstring AttributeText(const TiXmlElement* element, const char* name) {
  const char* value = element->Attribute(name);
  // A missing attribute becomes empty text, so its element is still stored.
  return value ? vbase::UTF8ToUTF16(value) : std::wstring();
}

// Closes the file on every way out of LoadEmoji.
struct FileCloser {
  FILE* file;
  ~FileCloser() { fclose(file); }
};

}  // namespace

void ReadEmoticon(const TiXmlElement* element, Emoticon& emoticon) {
  emoticon.tag = AttributeText(element, "Tag");
  emoticon.file = AttributeText(element, "File");
  emoticon.path = GetAppDirectory() + L"res\\emoji\\" + emoticon.file;
}

void LoadEmoticonGroup(const TiXmlElement* group, bool add_to_list) {
  for (const TiXmlElement* element = group->FirstChildElement(); element;
       element = element->NextSiblingElement()) {
    Emoticon emoticon;
    ReadEmoticon(element, emoticon);
    if (add_to_list)
      g_emoticons.push_back(emoticon);
    // A repeated tag overwrites its earlier file here, while the list keeps both entries.
    g_tag_to_file[emoticon.tag] = emoticon.file;
  }
}

void LoadEmoji() {
  std::wstring path = GetAppDirectory() + L"res\\emoji.xml";
  FILE* file = nullptr;
  errno_t error = _wfopen_s(&file, path.c_str(), L"rb");
  if (!file) {
    VLOG_ERR(L"open xml file fail: {0}") << static_cast<int64_t>(error);
    return;
  }
  FileCloser closer{file};
  TiXmlDocument document;
  if (!document.LoadFile(file)) {
    VLOG_ERR(L"load xml fail: {0}") << path;
    return;
  }
  const TiXmlElement* root = document.FirstChildElement();
  if (!root)
    return;
  const TiXmlElement* group = root->FirstChildElement();
  if (!group)
    return;
  LoadEmoticonGroup(group, true);
  // Starts at the first group again; with false this only writes the same tags once more, so the
  // list does not grow.
  for (const TiXmlElement* element = group; element; element = element->NextSiblingElement())
    LoadEmoticonGroup(element, false);
}

bool GetEmojiFileByTag(std::wstring tag, std::wstring& file) {
  auto found = g_tag_to_file.find(tag);
  if (found == g_tag_to_file.end())
    return false;
  file = found->second;
  return true;
}

void GetEmoticon(std::vector<Emoticon>& emoticons) { emoticons = g_emoticons; }

}  // namespace emoji
}  // namespace vel_comp
