/*
 * Turns the JSON attach of a notification into one line of localized text. GetNotifyMsg first
 * prepares the words that several texts share (operator, target, team word, call word), then picks
 * the string by notification id, with helpers for names, member lists and changed team settings. A
 * branch that lacks its data leaves the text empty, and the end of the function puts the default
 * text in its place. Names are looked up at the time of the call, so the same attach can read
 * differently later.
 */
#include "module/service/team_notify_text.h"

#include <vector>

#include "app/login/login_session.h"
#include "base/log/log.h"
#include "base/util/string_number_conversions.h"
#include "base/util/unicode_conversion.h"
#include "module/service/chat_session_links.h"
#include "module/service/lang_text.h"
#include "module/service/session_util.h"
#include "module/service/team_notification_id.h"
#include "module/service/team_service.h"
#include "module/service/user_service.h"
#include "sdk/json_util.h"

namespace {

using vel_comp::LangFill;
using vel_comp::LangText;

const size_t kMaxNamesListed = 3;

bool IsMe(const std::string& accid) { return LoginSession::GetInstance()->IsCurrentAccount(accid); }

// "You", the member's team card in the open session box, or the user name.
std::wstring DisplayName(const std::string& accid, const std::string& session_id) {
  if (IsMe(accid)) return LangText(L"STRID_TEAM_NOTIFY_YOU");
  // The team card is consulted only while the session box is open. The same member can therefore
  // appear under the card name with the box open and under the user name without it.
  if (vel_comp::SessionBoxLink* box = vel_comp::FindSessionBox(session_id)) {
    const std::string card = box->GetTeamMemberInfo(accid).GetNick();
    if (!card.empty()) return vbase::UTF8ToUTF16(card);
  }
  return vel_comp::UserService::GetInstance()->GetUserName(accid, true);
}

// Up to three names joined, followed by the total when there are more;
// empty when |ids| is not a non-empty array.
std::wstring MemberList(const Json::Value& ids, const std::string& session_id) {
  if (!ids.isArray() || ids.empty()) return std::wstring();
  std::wstring list;
  for (Json::ArrayIndex i = 0; i < ids.size() && i < kMaxNamesListed; ++i) {
    const std::wstring name = DisplayName(vel::JsonAsString(ids[i]), session_id);
    // The list grows by nesting the join string. Five ids A to E give A, then join(A, B), then
    // join of that with C. The string for longer lists then gets this text and 5, the number of
    // all members and not of the two left out.
    list = i == 0 ? name : LangFill(L"STRID_TEAM_NOTIFY_LIST_JOIN", {list, name});
  }
  if (ids.size() > kMaxNamesListed)
    list = LangFill(L"STRID_TEAM_NOTIFY_LIST_MORE", {list, vbase::UintToWString(ids.size())});
  return list;
}

// Describes one change only, the first found in the order name, announcement, join_mode, intro,
// mute_all. An update that holds both a name and an intro is reported as a new name. If none of
// these keys is there, the general text with operator and team word is used.
std::wstring TeamInfoChangeText(const Json::Value& team_info, const std::wstring& operator_name,
                                const std::wstring& team_word) {
  if (vel::JsonHas(team_info, "name")) {
    return LangFill(L"STRID_TEAM_NOTIFY_NAME",
                    {team_word, vbase::UTF8ToUTF16(vel::JsonAsString(vel::JsonMember(team_info, "name")))});
  }
  if (vel::JsonHas(team_info, "announcement")) return LangFill(L"STRID_TEAM_NOTIFY_ANNOUNCEMENT", {operator_name});
  if (vel::JsonHas(team_info, "join_mode")) {
    // The mode is compared as text. A value outside "0" to "2" still tells the reader that the
    // join mode changed, without saying to what.
    const std::string mode = vel::JsonAsString(vel::JsonMember(team_info, "join_mode"));
    if (mode == "0") return LangText(L"STRID_TEAM_NOTIFY_JOIN_MODE_ANYONE");
    if (mode == "1") return LangText(L"STRID_TEAM_NOTIFY_JOIN_MODE_VERIFY");
    if (mode == "2") return LangText(L"STRID_TEAM_NOTIFY_JOIN_MODE_NOBODY");
    return LangText(L"STRID_TEAM_NOTIFY_JOIN_MODE_UPDATED");
  }
  if (vel::JsonHas(team_info, "intro")) return LangFill(L"STRID_TEAM_NOTIFY_INTRO", {operator_name});
  if (vel::JsonHas(team_info, "mute_all")) {
    // Only 1 means muted; other values read as unmuted.
    const bool mute_all = vel::JsonAsInt32(vel::JsonMember(team_info, "mute_all")) == 1;
    return LangFill(mute_all ? L"STRID_TEAM_NOTIFY_MUTE_ALL" : L"STRID_TEAM_NOTIFY_UNMUTE_ALL", {operator_name});
  }
  return LangFill(L"STRID_TEAM_NOTIFY_INFO_UPDATED", {operator_name, team_word});
}

}  // namespace

namespace vel_comp {

// The largest unit that is not zero chooses the string, and smaller units stay even when zero.
// 3725 seconds give 1 hour, (3725 - 3600) / 60 = 2 minutes and 3725 % 60 = 5 seconds; 3600 gives
// 1, 0, 0; 45 gives the seconds form, as does 0.
std::wstring GetCallDurationText(int64_t seconds) {
  const int64_t hours = seconds / 3600;
  const int64_t minutes = (seconds - 3600 * hours) / 60;
  const int64_t rest = seconds % 60;
  if (hours > 0) {
    return LangFill(L"STRID_SESSION_DURATION_HMS", {vbase::Int64ToWString(hours), vbase::Int64ToWString(minutes),
                                                     vbase::Int64ToWString(rest)});
  }
  if (minutes > 0)
    return LangFill(L"STRID_SESSION_DURATION_MS", {vbase::Int64ToWString(minutes), vbase::Int64ToWString(rest)});
  return LangFill(L"STRID_SESSION_DURATION_S", {vbase::Int64ToWString(rest)});
}

}  // namespace vel_comp

std::wstring GetNotifyMsg(const std::string& attach, const std::string& sender, const std::string& session_id) {
  Json::Value value;
  if (!vel_comp::StringToJson(attach, value) || !value.isObject()) return LangText(L"STRID_TEAM_NOTIFY_DEFAULT");
  const int id = vel::JsonAsInt32(vel::JsonMember(value, "id"));
  const Json::Value& data = vel::JsonMember(value, "data");
  // This block only writes to the log; the free attach has no part in the text.
  if (vel::JsonHas(data, "attach")) {
    const std::string free_attach = vel::JsonAsString(vel::JsonMember(data, "attach"));
    if (id == vel_comp::kTeamNotifyKick) VLOG_APP(L"GetNotifyMsg Kick : {0}") << free_attach;
    if (id == vel_comp::kTeamNotifyInvite) VLOG_APP(L"GetNotifyMsg invite : {0}") << free_attach;
  }

  // Team type 0 is a discussion; other types use the team wording.
  const bool discussion = vel_comp::TeamService::GetInstance()->GetTeamType(session_id) == 0;
  const std::wstring team_word = LangText(discussion ? L"STRID_TEAM_WORD_DISCUSSION" : L"STRID_TEAM_WORD_TEAM");
  // Invite and kick texts use their own word for a team, while a discussion has the same word in
  // both places.
  const std::wstring list_team_word =
      LangText(discussion ? L"STRID_TEAM_WORD_DISCUSSION" : L"STRID_TEAM_WORD_TEAM_CHAT");
  const std::wstring operator_name = DisplayName(sender, session_id);
  const std::string target = vel::JsonAsString(vel::JsonMember(data, "id"));
  // Events without a target id get an empty name and skip the lookup.
  const std::wstring target_name = target.empty() ? std::wstring() : DisplayName(target, session_id);
  // Call type 1 is audio; other values are worded as video.
  const bool call_is_audio = vel::JsonAsInt32(vel::JsonMember(data, "calltype")) == 1;
  const std::wstring call_word = LangText(call_is_audio ? L"STRID_SESSION_CALL_AUDIO" : L"STRID_SESSION_CALL_VIDEO");

  std::wstring text;
  switch (id) {
    case vel_comp::kTeamNotifyInvite: {
      const std::wstring members = MemberList(vel::JsonMember(data, "ids"), session_id);
      // With no members listed the text stays empty, and the default text is returned in place of
      // a sentence with a gap.
      if (!members.empty()) text = LangFill(L"STRID_TEAM_NOTIFY_INVITE", {operator_name, members, list_team_word});
      break;
    }
    case vel_comp::kTeamNotifyKick: {
      const std::wstring members = MemberList(vel::JsonMember(data, "ids"), session_id);
      // Unlike the invite text, this one does not name the operator.
      if (!members.empty()) text = LangFill(L"STRID_TEAM_NOTIFY_KICK", {members, list_team_word});
      break;
    }
    case vel_comp::kTeamNotifyLeave:
      text = LangFill(L"STRID_TEAM_NOTIFY_LEAVE", {operator_name, team_word});
      break;
    case vel_comp::kTeamNotifyUpdate:
      text = TeamInfoChangeText(vel::JsonMember(data, "team_info"), operator_name, team_word);
      break;
    case vel_comp::kTeamNotifyDismiss:
      text = LangText(L"STRID_TEAM_NOTIFY_DISMISSED");
      break;
    case vel_comp::kTeamNotifyApplyPass:
      // When the sender is also the target, nobody else is to be named and the member is welcomed.
      // Otherwise the text names both the operator who passed the request and the member who was
      // let in.
      text = sender == target ? LangFill(L"STRID_TEAM_NOTIFY_WELCOME", {target_name})
                              : LangFill(L"STRID_TEAM_NOTIFY_APPLY_PASSED", {operator_name, target_name});
      break;
    case vel_comp::kTeamNotifyChangeOwner:
      text = LangFill(L"STRID_TEAM_NOTIFY_TRANSFER", {operator_name, target_name});
      break;
    case vel_comp::kTeamNotifyAddManager:
    // Both manager events read the same id list and differ only in the string chosen.
    case vel_comp::kTeamNotifyRemoveManager: {
      const std::wstring members = MemberList(vel::JsonMember(data, "ids"), session_id);
      if (!members.empty()) {
        text = LangFill(id == vel_comp::kTeamNotifyAddManager ? L"STRID_TEAM_NOTIFY_ADD_MANAGER"
                                                              : L"STRID_TEAM_NOTIFY_REMOVE_MANAGER",
                        {members});
      }
      break;
    }
    case vel_comp::kTeamNotifyAcceptInvitation: {
      const Json::Value& cards = vel::JsonMember(data, "name_cards");
      std::string inviter;
      // The inviter is read from the second card, so at least two are needed. With fewer cards, or
      // an empty account id in that one, the general word for a manager takes the name's place.
      if (cards.isArray() && cards.size() > 1) inviter = vel::JsonAsString(vel::JsonMember(cards[1], "accid"));
      const std::wstring inviter_name =
          inviter.empty() ? LangText(L"STRID_TEAM_NOTIFY_MANAGER") : DisplayName(inviter, session_id);
      text = LangFill(L"STRID_TEAM_NOTIFY_ACCEPT_INVITATION", {operator_name, inviter_name});
      break;
    }
    case vel_comp::kTeamNotifyMuteMember: {
      const bool mute = vel::JsonAsInt32(vel::JsonMember(data, "mute")) == 1;
      // The text names the operator only as "you" or by the general manager word, so another
      // manager's name is not shown to the members.
      const std::wstring by = IsMe(sender) ? LangText(L"STRID_TEAM_NOTIFY_YOU") : LangText(L"STRID_TEAM_NOTIFY_MANAGER");
      text = LangFill(mute ? L"STRID_TEAM_NOTIFY_MUTE" : L"STRID_TEAM_NOTIFY_UNMUTE", {target_name, by});
      break;
    }
    case vel_comp::kCallRecordMissed:
      text = LangFill(L"STRID_SESSION_CALL_MISSED", {call_word});
      break;
    case vel_comp::kCallRecordEnded:
      // The duration is taken as seconds: 125 is shown as 2 minutes and 5 seconds.
      text = LangFill(L"STRID_SESSION_CALL_DURATION",
                      {call_word, vel_comp::GetCallDurationText(vel::JsonAsInt64(vel::JsonMember(data, "duration")))});
      break;
    case vel_comp::kCallRecordRefused:
      // One id has two wordings: a record sent by the user's own account says busy, one from the
      // other side says refused.
      text = LangFill(IsMe(sender) ? L"STRID_SESSION_CALL_BUSY" : L"STRID_SESSION_CALL_REFUSED", {call_word});
      break;
    case vel_comp::kCallRecordCancelled:
      text = LangFill(L"STRID_SESSION_CALL_CANCELLED", {call_word});
      break;
    // Ids without a case, such as kTeamNotifyCreate, end with the default text.
    default:
      break;
  }
  if (text.empty()) return LangText(L"STRID_TEAM_NOTIFY_DEFAULT");
  return text;
}
