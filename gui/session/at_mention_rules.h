// The text rules of @-mentions in a team chat's input, apart from any
// window: which accounts a sent text mentions, what Backspace does next to
// an "@", and which text after the last "@" filters the member list.
#ifndef GUI_SESSION_AT_MENTION_RULES_H_
#define GUI_SESSION_AT_MENTION_RULES_H_

#include <list>
#include <map>
#include <string>

#include "sdk/msg_records.h"

namespace vel_comp {

// Chosen members of the text being typed: shown name (UTF-8) -> account.
typedef std::map<std::string, std::string> MentionMap;

// A text longer than the input's limit cannot mention more members than
// this; the push list of one message never grows beyond it.
const size_t kMaxMentionsPerMessage = 100;

// Accounts of the entries whose "@", name and one blank still occur in
// |text|, in the map's order, each once, at most kMaxMentionsPerMessage.
std::list<std::string> MentionedAccounts(const std::string& text, const MentionMap& mentions);

// Marks a team text for forced push to the members it still mentions and
// empties the map; without any (an empty map, or every mention deleted from
// the text) the setting stays as it is: an empty list would mean everybody.
void ApplyMentions(const std::string& text, MentionMap& mentions, vel::MessageSetting& setting);

// What Backspace does, given the input's text from its start to the caret
// (the character to delete still in it).
struct AtBackspace {
  enum Action {
    kHideList,       // no "@" to work on
    kShowAll,        // a bare "@" remains: the list with the recent speakers
    kFilter,         // filter all rows with |filter|
    kRemoveMention,  // the "@", name and blank from |at| go at once
    kNothing,        // leave the input and the list as they are
  };
  Action action = kHideList;
  long at = -1;
  std::wstring filter;
};
AtBackspace DecideAtBackspace(const std::wstring& before_caret, const MentionMap& mentions);

// The text after the last "@" before the caret: false when there is no "@"
// (the list hides); |tail| may be empty right after the "@".
bool AtFilterText(const std::wstring& before_caret, std::wstring* tail);

}  // namespace vel_comp

#endif  // GUI_SESSION_AT_MENTION_RULES_H_
