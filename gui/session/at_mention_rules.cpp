/*
 * Works on plain text and the map of chosen names, with no state of its own. While typing, the
 * text after the last "@" decides what the list does; on sending, the names still in the text
 * become the push list and the map is emptied.
 */
#include "gui/session/at_mention_rules.h"

#include <algorithm>
#include <utility>

#include "base/util/unicode_conversion.h"

namespace vel_comp {

std::list<std::string> MentionedAccounts(const std::string& text, const MentionMap& mentions) {
  std::list<std::string> accounts;
  for (const auto& entry : mentions) {
    if (accounts.size() >= kMaxMentionsPerMessage) break;
    if (entry.first.empty() || entry.second.empty()) continue;
    // The closing blank keeps "@Ann " from being found in "@Anna ".
    if (text.find("@" + entry.first + " ") == std::string::npos) continue;
    // Two shown names may lead to the same account.
    if (std::find(accounts.begin(), accounts.end(), entry.second) != accounts.end()) continue;
    accounts.push_back(entry.second);
  }
  return accounts;
}

void ApplyMentions(const std::string& text, MentionMap& mentions, vel::MessageSetting& setting) {
  if (mentions.empty()) return;
  std::list<std::string> accounts = MentionedAccounts(text, mentions);
  // Emptied only after the accounts are collected, and also when none is left, so no choice
  // carries over to the next text.
  mentions.clear();
  // An empty list would push to everybody: with every mention deleted from
  // the text, the message is an ordinary one.
  if (accounts.empty()) return;
  setting.is_force_push = 1;
  setting.force_push_content = text;
  setting.force_push_ids_list = std::move(accounts);
}

AtBackspace DecideAtBackspace(const std::wstring& before_caret, const MentionMap& mentions) {
  AtBackspace result;
  const size_t at = before_caret.rfind(L'@');
  if (before_caret.empty() || at == std::wstring::npos) return result;
  const std::wstring tail = before_caret.substr(at + 1);
  // Backspace is about to delete the "@" itself, so the list hides.
  if (tail.empty()) return result;
  result.at = static_cast<long>(at);
  if (tail.size() == 1) {
    result.action = AtBackspace::kShowAll;
    return result;
  }
  const wchar_t last = tail.back();
  const std::wstring rest = tail.substr(0, tail.size() - 1);
  if (last == L' ') {
    // For "@Ann " the rest is "Ann": a chosen name goes whole, an unknown one changes nothing.
    result.action = mentions.count(vbase::UTF16ToUTF8(rest)) ? AtBackspace::kRemoveMention : AtBackspace::kNothing;
    return result;
  }
  // One character typed after a finished mention and its blank: Backspace
  // only takes that character back; the list stays closed.
  if (rest.back() == L' ' && mentions.count(vbase::UTF16ToUTF8(rest.substr(0, rest.size() - 1)))) {
    result.action = AtBackspace::kNothing;
    return result;
  }
  // "@abc" filters with "ab", the text as it will be after the deletion.
  result.action = AtBackspace::kFilter;
  result.filter = rest;
  return result;
}

bool AtFilterText(const std::wstring& before_caret, std::wstring* tail) {
  const size_t at = before_caret.rfind(L'@');
  if (at == std::wstring::npos) return false;
  *tail = before_caret.substr(at + 1);
  return true;
}

}  // namespace vel_comp
