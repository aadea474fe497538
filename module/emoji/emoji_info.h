// The emoticon table: the faces the chat input offers and the map from a
// face tag (such as "[smile]") to its picture, read once at start-up from
// "res\emoji.xml" beside the program. Filled on the UI thread, read-only
// afterwards.
#ifndef MODULE_EMOJI_EMOJI_INFO_H_
#define MODULE_EMOJI_EMOJI_INFO_H_

#include <string>
#include <vector>

class TiXmlElement;

namespace vel_comp {
namespace emoji {

struct Emoticon {
  std::wstring tag;   // the "Tag" attribute
  std::wstring file;  // the "File" attribute, a bare file name
  std::wstring path;  // program folder + "res\emoji\" + file
};

// Reads "res\emoji.xml": the first group fills the picker's list, every
// group the tag map. A missing or malformed file leaves both empty.
void LoadEmoji();
// Exact, case-sensitive lookup; |file| is left alone when the tag is unknown.
bool GetEmojiFileByTag(std::wstring tag, std::wstring& file);
// Replaces |emoticons| with a copy of the picker's list.
void GetEmoticon(std::vector<Emoticon>& emoticons);

void ReadEmoticon(const TiXmlElement* element, Emoticon& emoticon);
void LoadEmoticonGroup(const TiXmlElement* group, bool add_to_list);

}  // namespace emoji
}  // namespace vel_comp

#endif  // MODULE_EMOJI_EMOJI_INFO_H_
