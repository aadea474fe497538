/*
 * Answers questions about chat messages from their fields and JSON attaches, and prepares local
 * picture files. The classifying functions compare accounts with the login session, so their
 * answers hold for the account logged in at that moment. Custom and notification attaches are
 * parsed through StringToJson, and text that does not parse leads to false or to a general preview
 * text. Nothing is remembered between calls.
 */
#include "module/service/session_util.h"

#include <algorithm>
#include <cctype>

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "base/file/file_util.h"
#include "base/util/unicode_conversion.h"
#include "capture/zoom_image.h"
#include "module/service/lang_text.h"
#include "module/service/team_notification_id.h"
#include "module/service/user_service.h"
#include "sdk/json_util.h"
#include "sdk/talk.h"
#include "sdk/team.h"
#include "sdk/tool.h"

namespace vel_comp {
namespace {

const int kMsgTypeText = 0;
const int kMsgTypeNotification = 5;
const int kMsgTypeTip = 10;
const int kMsgTypeCustom = 100;
// The same number as kMsgTypeCustom but from another numbering: this one is compared with
// SysMessage::type, the other with IMMessage::type.
const int kSysMsgTypeCustomP2P = 100;
// Client types whose messages to oneself stay on the own side: 0 and 4 (PC).
const int kClientTypeDefault = 0;
const int kClientTypePC = 4;

bool IsMe(const std::string& accid) { return LoginSession::GetInstance()->IsCurrentAccount(accid); }

}  // namespace

std::string GetSessionIdFromMsg(const vel::IMMessage& msg) {
  if (msg.session_type != vel::kVELSessionTypeP2P) return msg.receiver_accid;
  // Both directions of a talk must give the same session. With A logged in, a message from A to B
  // yields the receiver B, and one from B to A yields the sender B.
  return IsMe(msg.sender_accid) ? msg.receiver_accid : msg.sender_accid;
}

bool IsBubbleRight(const vel::IMMessage& msg) {
  if (!IsMe(msg.sender_accid)) return false;
  // From here on the message is one to oneself, where the accounts cannot tell the sides apart and
  // the sending client decides. A client type other than 0 or 4 puts it on the left, like a
  // message from a peer.
  if (msg.receiver_accid != msg.sender_accid) return true;
  const int client_type = msg.readonly_sender_client_type;
  return client_type == kClientTypePC || client_type == kClientTypeDefault;
}

bool IsAtMeMsg(const vel::IMMessage& msg) {
  if (msg.session_type != vel::kVELSessionTypeTeam || msg.type != kMsgTypeText) return false;
  if (IsMe(msg.sender_accid) || msg.msg_setting.is_force_push != 1) return false;
  const std::list<std::string>& ids = msg.msg_setting.force_push_ids_list;
  // An empty list together with the force flag means that the whole team is addressed.
  if (ids.empty()) return true;
  return std::any_of(ids.begin(), ids.end(), [](const std::string& id) { return IsMe(id); });
}

bool IsNoticeMsg(const vel::IMMessage& msg) {
  if (msg.type == kMsgTypeNotification || msg.type == kMsgTypeTip) return true;
  if (msg.type != kMsgTypeCustom) return false;
  Json::Value attach;
  // The attach is parsed only for type 100, and one that does not parse is no notice.
  return StringToJson(msg.attach, attach) &&
         vel::JsonAsInt32(vel::JsonMember(attach, "type")) == kCustomMsgTypeWhiteboard;
}

bool IsSpecialNotifyMsg(const std::string& attach) {
  Json::Value value;
  if (!StringToJson(attach, value) || !value.isObject()) return false;
  // The id alone is not enough: {"id":101,"data":{}} is a call record, {"id":101,"data":[]} is
  // not.
  if (!vel::JsonMember(value, "data").isObject()) return false;
  const int id = vel::JsonAsInt32(vel::JsonMember(value, "id"));
  return id == kCallRecordMissed || id == kCallRecordEnded || id == kCallRecordRefused || id == kCallRecordCancelled;
}

std::wstring GetCustomMsgText(const std::string& attach) {
  Json::Value value;
  if (!StringToJson(attach, value)) return LangText(L"STRID_SESSION_CUSTOM_MSG");
  switch (vel::JsonAsInt32(vel::JsonMember(value, "type"))) {
    case kCustomMsgTypeFingerGuessing:
      return LangText(L"STRID_SESSION_CUSTOM_FINGER_GUESSING");
    case kCustomMsgTypeBurnAfterReading:
      return LangText(L"STRID_SESSION_CUSTOM_BURN_AFTER_READING");
    case kCustomMsgTypeSticker:
      return LangText(L"STRID_SESSION_CUSTOM_STICKER");
    case kCustomMsgTypeWhiteboard: {
      const Json::Value& data = vel::JsonMember(value, "data");
      // Presence is tested before the value, so a missing flag is not mistaken for flag 0, the
      // start. A flag of 2, or none, gives the general whiteboard text.
      if (data.isObject() && vel::JsonHas(data, "flag")) {
        const int flag = vel::JsonAsInt32(vel::JsonMember(data, "flag"));
        if (flag == 0) return LangText(L"STRID_SESSION_WHITEBOARD_STARTED");
        if (flag == 1) return LangText(L"STRID_SESSION_WHITEBOARD_ENDED");
      }
      return LangText(L"STRID_SESSION_CUSTOM_WHITEBOARD");
    }
    default:
      return LangText(L"STRID_SESSION_CUSTOM_MSG");
  }
}

// Only the fields assigned here change. The others, msg.type among them, keep what the caller had
// in |msg|, so a reused message carries old values along.
void CustomSysMsgToIMMsg(const vel::SysMessage& sys_msg, vel::IMMessage& msg) {
  msg.receiver_accid = sys_msg.receiver_accid;
  msg.sender_accid = sys_msg.sender_accid;
  msg.timetag = sys_msg.timetag;
  msg.content = sys_msg.content;
  msg.attach = sys_msg.attach;
  msg.readonly_server_id = sys_msg.id;
  msg.msg_setting.server_history_saved = sys_msg.msg_setting.need_offline;
  msg.rescode = sys_msg.rescode;
  msg.feature = sys_msg.feature;
  // Type 100 gives a one-to-one session; 101 and other values count as team.
  msg.session_type =
      sys_msg.type == kSysMsgTypeCustomP2P ? vel::kVELSessionTypeP2P : vel::kVELSessionTypeTeam;
}

bool StringToJson(const std::string& text, Json::Value& value) { return vel::ParseJsonText(text, value); }

std::wstring RemoveBlankChars(const std::wstring& text) {
  std::wstring result;
  result.reserve(text.size());
  for (wchar_t c : text) {
    // Only the ASCII blank is removed; a full-width or no-break space stays, so text made of those
    // does not become empty.
    if (c == L'\r' || c == L'\n' || c == L'\t' || c == L'\v' || c == L'\f' || c == L' ') continue;
    result += c;
  }
  return result;
}

std::string GetFileMd5(const std::wstring& file_path) {
  return vel::Tool::GetFileMd5(vbase::UTF16ToUTF8(file_path));
}

bool IsMd5Text(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    // isxdigit is undefined for negative values other than EOF, and bytes above 0x7F are negative
    // where char is signed, hence the cast.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool IsImageResourceExist(const vel::IMMessage& msg) {
  // The local path is tried first; the attach is parsed only when that path is empty or its file
  // is gone.
  if (!msg.local_res_path.empty() && vbase::FileExists(msg.local_res_path)) return true;
  vel::ImageAttach image;
  // Anything but an MD5 text from the network never becomes a path.
  if (!vel::Talk::ParseImageMessageAttach(msg, image) || !IsMd5Text(image.md5)) return false;
  // The MD5 text is appended directly, so the folder path has to end in a separator.
  return vbase::FileExists(vbase::UTF16ToUTF8(GetCurrentUserImagePath()) + image.md5);
}

void GenerateUploadImage(const std::wstring& source, const std::wstring& destination) {
  const std::wstring mime = ZoomImage::GetMimeType(source);
  if (mime.empty())
    return;
  if (mime == L"image/gif") {
    // Scaling would lose the animation.
    if (source.size() < MAX_PATH && destination.size() < MAX_PATH)
      ::CopyFileW(source.c_str(), destination.c_str(), FALSE);
    // A GIF never reaches the scaling below, whether or not it was copied. The function reports no
    // result, so a caller that needs the file has to look for it at |destination|.
    return;
  }
  ZoomImage zoom;
  zoom.zoom_type_ = ZoomImage::kZoomFitMax;
  zoom.area_flag_ = true;
  zoom.max_width_ = 1280;
  zoom.max_height_ = 1280;
  zoom.output_path_ = destination;
  const std::wstring type = mime == L"image/png" ? L"image/png" : L"image/jpeg";
  // The order matters: ConvertFormat runs only when Zoom returns false, and the plain copy only
  // when both do. After that copy the file still has the format of the source, not |type|.
  if (!zoom.Zoom(source, type) && !zoom.ConvertFormat(source, type))
    vbase::CopyFileTo(source, destination);
}

}  // namespace vel_comp

std::wstring GetRecallNotifyText(const std::string& session_id, bool is_team, const std::string& accid,
                                 const std::string& nick) {
  if (LoginSession::GetInstance()->IsCurrentAccount(accid))
    return vel_comp::LangText(L"STRID_SESSION_RECALL_SELF");
  if (!is_team) return vel_comp::LangText(L"STRID_SESSION_RECALL_PEER");
  // Each source is asked only while the name is still empty, so a given nick saves both lookups.
  // The account id comes last and keeps the notice from lacking a name.
  std::string name = nick;
  if (name.empty()) name = vel::Team::QueryTeamMemberBlock(session_id, accid).GetNick();
  if (name.empty()) {
    vel::UserNameCard card;
    if (vel_comp::UserService::GetInstance()->GetUserInfo(accid, card)) name = card.GetName();
  }
  if (name.empty()) name = accid;
  return vel_comp::LangFill(L"STRID_SESSION_RECALL_MEMBER", {vbase::UTF8ToUTF16(name)});
}
