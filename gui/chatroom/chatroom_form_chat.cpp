// The room chat: messages, the room's notices, the rock-paper-scissors
// throw, emoticons, sending and the history read page by page.
#include "gui/chatroom/chatroom_form.h"

#include <richedit.h>

#include <cstdlib>

#include <json/json.h>

#include "app/app_paths.h"
#include "app/command_line.h"
#include "app/login/login_session.h"
#include "app/thread_ids.h"
#include "app/toast/toast.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/util/string_util.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/emoji/emoji_form.h"
#include "gui/session/richedit/rich_edit_emoji.h"
#include "gui/session/richedit/rich_edit_util.h"
#include "module/emoji/emoji_info.h"
#include "module/service/user_service.h"
#include "ui/utils/multi_lang_support.h"
#include "ui/utils/string_util.h"

namespace vel_chatroom {

namespace {

// Shows a room's conversation in one rich edit and applies its events to the member state. Live
// messages enter through OnReceiveMsg and old ones through ShowHistory; both reach AddMsgItem,
// which sorts them by type into text, notices, throws and commands. The |history| flag travels
// along: live items go to the end and scroll, old ones go in at the top. Items the user sends are
// shown at once, while pending_sends_ holds their ids until OnSendMsgAck hears the outcome.
// history_end_time_ marks where the next history query starts.
const int kMsgTypeText = 0;
const int kMsgTypeNotification = 5;
const int kMsgTypeCustom = 100;
const int kEnvelopeJsb = 1;
const int kEnvelopeCommand = 10;
const int kHistoryPageSize = 10;
// In twips, twentieths of a point: content under a name is set in by 7.5 points.
const int kIndentTwips = 150;
const int kJsbPictureSize = 150;

bool IsEnglish() { return GetCommandLineValue(kSwitchLanguage) == L"enus"; }

std::wstring Text(const wchar_t* id) { return ui::MutiLanSupport::GetInstance()->GetStringById(id); }

// Returns false on malformed text. A true result may still be an array or a bare number, so
// callers test isObject() before looking up keys.
bool ParseJson(const std::string& text, Json::Value& value) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

// A notice text with the name ("%s") and, where it has one, the seconds
// ("%lld") filled in order.
std::wstring FillNotice(const std::wstring& text, const std::wstring& name, int64_t seconds) {
  return ui::StringUtil::FillByPosition(text, {name, std::to_wstring(seconds)});
}

// The notice of one notification id for one target; empty for ids without one.
std::wstring NoticeText(int id, const std::wstring& name, int64_t seconds, bool english) {
  // An empty result is normal: 309 and 310, for example, change a member without a line in the
  // chat, because ShowNotice ignores empty text.
  switch (id) {
    case 301: return FillNotice(english ? L"Welcome %s" : L"欢迎%s进入房间", name, seconds);
    case 302: return FillNotice(english ? L"%s leave" : L"%s退出房间", name, seconds);
    case 303: return FillNotice(english ? L"%s been blocked" : L"%s被管理员拉入黑名单", name, seconds);
    case 304: return FillNotice(L"%s被管理员解除拉黑", name, seconds);
    case 305: return FillNotice(L"%s被管理员禁言", name, seconds);
    case 306: return FillNotice(L"%s被管理员解除禁言", name, seconds);
    case 307: return FillNotice(L"%s被任命管理员身份", name, seconds);
    case 308: return FillNotice(L"%s被解除管理员身份", name, seconds);
    case 313: return FillNotice(L"%s被管理员移出房间", name, seconds);
    case 314: return FillNotice(L"%s被管理员临时禁言%lld秒", name, seconds);
    case 315:
      return FillNotice(L"%s被管理员解除临时禁言，此时离自动解除还有%lld秒", name, seconds);
    default: return std::wstring();
  }
}

// Counts UTF-16 units (code page 1200), with a paragraph break as one. These are the positions
// SetCaret takes, so the result serves as the insertion point at the end.
LONG ChatLength(ui::RichEdit* edit) {
  GETTEXTLENGTHEX length = {GTL_DEFAULT, 1200};
  LRESULT result = 0;
  edit->TxSendMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0, &result);
  return static_cast<LONG>(result);
}

void SetCaret(ui::RichEdit* edit, LONG start, LONG end) {
  CHARRANGE range = {start, end};
  edit->TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range), nullptr);
}

// Inserts |text| at |at| and returns where it ends.
LONG InsertAt(ui::RichEdit* edit, LONG at, const std::wstring& text) {
  SetCaret(edit, at, at);
  edit->TxSendMessage(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()), nullptr);
  return at + static_cast<LONG>(text.size());
}

// Both formats act on the selection, so the range is selected first and stays selected. With
// |chars| null only the paragraph changes, which ShowJsb uses for its picture.
void FormatRange(ui::RichEdit* edit, LONG start, LONG end, CHARFORMAT2W* chars, LONG indent) {
  SetCaret(edit, start, end);
  if (chars)
    edit->TxSendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(chars), nullptr);
  PARAFORMAT2 para = {};
  para.cbSize = sizeof(para);
  para.dwMask = PFM_STARTINDENT | PFM_LINESPACING;
  para.dxStartIndent = indent;
  // Under rule 5 this counts twentieths of a line: 24 / 20 gives a spacing of 1.2 lines.
  para.dyLineSpacing = 24;
  para.bLineSpacingRule = 5;
  edit->SetParaFormat(para);
}

// Reads the control's default and not the format at the caret, which may stand in a sender's link.
// cbSize must be set first: the control tells the structure's version by it.
CHARFORMAT2W DefaultFormat(ui::RichEdit* edit) {
  CHARFORMAT2W format = {};
  format.cbSize = sizeof(format);
  edit->TxSendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format), nullptr);
  return format;
}

void ScrollToBottom(ui::RichEdit* edit) {
  edit->TxSendMessage(WM_VSCROLL, SB_BOTTOM, 0, nullptr);
}

// The position an item starts at, after the separating line break.
LONG BeginItem(ui::RichEdit* edit, bool history) {
  const bool empty = ChatLength(edit) == 0;
  // For history the break goes in first and the item is then written before it: a chat holding B
  // becomes "\rB", and A inserted at 0 makes it "A\rB".
  if (history) {
    if (!empty)
      InsertAt(edit, 0, L"\r");
    return 0;
  }
  LONG at = ChatLength(edit);
  if (!empty)
    at = InsertAt(edit, at, L"\r");
  return at;
}

// The sender's name as a link on a line of its own; returns where the
// content goes.
LONG InsertSenderLine(ui::RichEdit* edit, LONG at, const std::wstring& sender, CHARFORMAT2W link) {
  // |link| is a copy, so the caller can reuse its format for the content. Assigning CFE_LINK alone
  // also drops CFE_AUTOCOLOR, which would make the control ignore crTextColor.
  link.dwMask = CFM_COLOR | CFM_FACE | CFM_LINK;
  link.dwEffects = CFE_LINK;
  const LONG end = InsertAt(edit, at, sender);
  FormatRange(edit, at, end, &link, 0);
  // The break stays outside the link: a three-letter name at 10 fills 10 to 13, and the content
  // starts at 14.
  return InsertAt(edit, end, L"\r");
}

}  // namespace

void ChatroomForm::ShowText(const std::wstring& text, const std::wstring& sender, bool history) {
  if (text.empty() || !intercommunicate_list_)
    return;
  ui::RichEdit* chat = intercommunicate_list_;
  LONG at = BeginItem(chat, history);
  CHARFORMAT2W format = DefaultFormat(chat);
  at = InsertSenderLine(chat, at, sender, format);
  SetCaret(chat, at, at);
  // Measured before and after the insert, since a face can take a different number of positions
  // than its tag; text.size() could then format the wrong range.
  const LONG before_text = ChatLength(chat);
  vel_comp::InsertTextWithEmoji(chat, text);
  const LONG inserted = ChatLength(chat) - before_text;
  format.dwMask = CFM_COLOR | CFM_FACE | CFM_LINK;
  // CFM_LINK stays in the mask, so the cleared bit actively removes a link format that the text
  // may have taken from a neighbouring name.
  format.dwEffects &= ~CFE_LINK;
  FormatRange(chat, at, at + inserted, &format, kIndentTwips);
  if (!history)
    ScrollToBottom(chat);
  if (input_edit_)
    input_edit_->SetFocus();
}

void ChatroomForm::ShowNotice(const std::wstring& text, bool history) {
  if (text.empty() || !intercommunicate_list_)
    return;
  ui::RichEdit* chat = intercommunicate_list_;
  const LONG at = BeginItem(chat, history);
  const LONG end = InsertAt(chat, at, text);
  CHARFORMAT2W format = DefaultFormat(chat);
  // A notice read from history is inserted before a sender's name and takes
  // its link format: the notice is never a link.
  format.dwMask = CFM_COLOR | CFM_LINK | CFM_UNDERLINE;
  // With this mask, zero effects clear link, underline and automatic colour at once; automatic
  // colour would override crTextColor.
  format.dwEffects = 0;
  format.crTextColor = 0xBEB6B1;
  FormatRange(chat, at, end, &format, kIndentTwips);
  if (!history)
    ScrollToBottom(chat);
}

// Shows a throw as a picture under the sender's name. |value| can come from another client and
// indexes kPictures: 1 picks jsb_s.png, 3 picks jsb_b.png, while 0 or 4 adds nothing.
void ChatroomForm::ShowJsb(int value, const std::wstring& sender, bool history) {
  static const wchar_t* const kPictures[] = {L"jsb_s.png", L"jsb_j.png", L"jsb_b.png"};
  if (value < 1 || value > 3 || !intercommunicate_list_)
    return;
  ui::RichEdit* chat = intercommunicate_list_;
  LONG at = BeginItem(chat, history);
  // Black like a zeroed format, but in the chat's own face: an empty face
  // name leaves a Chinese nick without glyphs.
  CHARFORMAT2W link = DefaultFormat(chat);
  link.crTextColor = 0;
  at = InsertSenderLine(chat, at, sender, link);
  const std::wstring file = kPictures[value - 1];
  const std::wstring path = GetAppDirectory() + L"themes\\default\\session\\" + file;
  if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    VLOG_ERR(L"jsb {0} miss") << path;
  } else {
    SetCaret(chat, at, at);
    ITextServices* services = chat->GetTextServices();
    if (!services ||
        !vel_comp::InsertCustomItemToRichEdit(services, path, file, 1, 0, false, kJsbPictureSize,
                                              kJsbPictureSize, -1, nullptr)) {
      VLOG_ERR(L"insert jsb {0} fail") << path;
    }
    // GetTextServices hands out a reference, to be released whether or not the insert worked.
    if (services)
      services->Release();
  }
  // An embedded picture takes one position, hence the range of one; the null leaves its character
  // format alone and sets only paragraph properties.
  FormatRange(chat, at, at + 1, nullptr, kIndentTwips);
  if (!history)
    ScrollToBottom(chat);
  if (input_edit_)
    input_edit_->SetFocus();
}

// Entry for live messages. A notification only sets history_end_time_, and only while that is 0: a
// timetag of 5000 makes the first history query start at 4999, just before the event.
void ChatroomForm::OnReceiveMsg(const ChatRoomMessage& message) {
  if (message.msg_type == kMsgTypeNotification) {
    // The same notification comes through the notification callback too.
    if (history_end_time_ == 0)
      history_end_time_ = std::max<int64_t>(0, message.timetag - 1);
    return;
  }
  AddMsgItem(message, false);
}

void ChatroomForm::AddMsgItem(const ChatRoomMessage& message, bool history) {
  const std::wstring nick = vbase::UTF8ToUTF16(message.from_nick);
  if (message.msg_type == kMsgTypeText) {
    ShowText(vbase::UTF8ToUTF16(message.msg_attach), nick, history);
  } else if (message.msg_type == kMsgTypeNotification) {
    // OnReceiveMsg holds live notifications back, so this branch handles those that a history page
    // brings.
    Json::Value value;
    if (ParseJson(message.msg_attach, value) && value.isObject()) {
      ChatRoomNotification notification;
      notification.ParseFromJsonValue(value);
      OnRoomNotification(notification, history);
    }
  } else if (message.msg_type == kMsgTypeCustom) {
    Json::Value value;
    if (ParseJson(message.msg_attach, value) && value.isObject()) {
      VLOG_PRO(L"AddMsgItem kVELChatRoomMsgTypeCustom: {0}") << message.msg_attach;
      const Json::Value& type = value["type"];
      const Json::Value& data = value["data"];
      // A missing or non-numeric type becomes -1, which matches neither envelope.
      const int kind = type.isIntegral() ? type.asInt() : -1;
      if (kind == kEnvelopeJsb && data.isObject()) {
        const Json::Value& throw_value = data["value"];
        if (throw_value.isIntegral())
          ShowJsb(throw_value.asInt(), nick, history);
      } else if (!history && kind == kEnvelopeCommand && data.isObject()) {
        // Live only: a grant or stop read from history belongs to a past moment and must not
        // change who speaks now.
        OnRoomCommand(message.from_id, message.msg_attach);
      }
    }
  }
  if (!message.from_nick.empty()) {
    // Nicks are not unique: nick_names_ keeps the account handled last, while nick_accounts_
    // gathers the accounts seen under that nick.
    nick_names_[message.from_nick] = message.from_id;
    nick_accounts_[message.from_nick].insert(message.from_id);
  }
}

void ChatroomForm::OnRoomNotification(const ChatRoomNotification& notification, bool history) {
  const bool english = IsEnglish();
  const std::string me = LoginSession::GetInstance()->GetAccount();
  // Nicks run parallel to the ids but may be fewer: with ids a and b and the one nick Ann, b is
  // shown by its account.
  auto nick = notification.target_nick.begin();
  for (const std::string& target : notification.target_ids) {
    std::wstring name = nick != notification.target_nick.end() ? vbase::UTF8ToUTF16(*nick)
                                                               : vbase::UTF8ToUTF16(target);
    if (nick != notification.target_nick.end())
      ++nick;
    if (target == me)
      name = english ? L"you" : L"你";
    const std::wstring text =
        NoticeText(notification.id, name, notification.mute_duration, english);
    switch (notification.id) {
      case 302: case 313: RemoveMember(target); break;
      case 303: SetMemberBlacklisted(target, true); break;
      case 304: SetMemberBlacklisted(target, false); break;
      case 305: SetMemberMuted(target, true); break;
      case 306: SetMemberMuted(target, false); break;
      case 307: SetMemberManager(target, true); break;
      case 308: SetMemberManager(target, false); break;
      case 309: SetMemberFixed(target, true); break;
      case 310: SetMemberFixed(target, false); break;
      case 314: SetMemberTempMuted(target, true, notification.mute_duration); break;
      case 315: SetMemberTempMuted(target, false, notification.mute_duration); break;
      default: break;
    }
    ShowNotice(text, history);
    if (notification.id == 301 && !history) {
      // The newcomer gets a row, and its list of speakers from the teacher.
      QueryMembers();
      if (is_creator_ && target != me)
        SendSpeakerList(target);
      else if (target == creator_id_)
        UpdateOwnSpeakState(true);
      // The teacher arrived: its board follows at once.
      if (!is_creator_ && target == creator_id_ && meeting_inited_ && !board_joined_)
        JoinBoard();
      if (target != me)
        OnMemberEnteredForVChat();
    }
  }
  if (notification.id == 318 || notification.id == 319) {
    ShowNotice(FillNotice(L"聊天室%s", notification.id == 318 ? L"全员禁言" : L"解除全员禁言", 0),
               history);
    room_muted_ = notification.id == 318;
  }
  if (notification.id == 312) {
    bool video = false;
    // A readable mode ends the handling here, even from history, where it is not applied. An
    // unreadable one goes on to the log.
    if (ParseMainScreenMode(notification.ext, &video)) {
      if (!history)
        ApplyMainScreenMode(video);  // the main-screen mode follows the room's extension
      return;
    }
  }
  if (!notification.ext.empty()) {
    // A diagnostic for developers, never shown to users.
    VLOG_APP(L"notification_id:{0}, from_nick:{1}({2}), notify_ext:{3}")
        << notification.id << notification.operator_nick << notification.operator_id
        << notification.ext;
  }
}

void ChatroomForm::ShowEmojiPicker() {
  if (!btn_face_)
    return;
  // Only a member who may speak picks a face; the button goes back at once
  // otherwise.
  auto own = members_.find(LoginSession::GetInstance()->GetAccount());
  if (own == members_.end() || room_muted_ || own->second.is_muted || own->second.temp_muted) {
    btn_face_->Selected(false, false);
    return;
  }
  const RECT button = btn_face_->GetPos();
  POINT point = {button.left - 150, button.top - 290};
  ::ClientToScreen(GetHWND(), &point);
  auto* picker = new vel_comp::EmojiForm();
  // The callbacks are bound weakly, as the picker is a window of its own and may report after the
  // room form is gone.
  picker->ShowEmoji(true, point,
                    vbase::BindWeakMember(&ChatroomForm::OnEmojiSelected, this, std::placeholders::_1),
                    nullptr, vbase::BindWeakMember(&ChatroomForm::OnEmojiClosed, this), GetHWND());
}

void ChatroomForm::OnEmojiSelected(const std::wstring& tag) {
  std::wstring file;
  if (input_edit_ && vel_comp::emoji::GetEmojiFileByTag(tag, file))
    vel_comp::InsertFaceToEdit(input_edit_, file, tag);
}

void ChatroomForm::OnEmojiClosed() {
  if (btn_face_)
    btn_face_->Selected(false, false);
  if (input_edit_)
    input_edit_->SetFocus();
}

void ChatroomForm::SendText() {
  if (!input_edit_)
    return;
  if (!LoginSession::GetInstance()->IsLinked()) {
    // The typed text and the chat stay; the user may send again later.
    vel_comp::Toast::ShowToast(Text(L"STRID_CHATROOM_SEND_LINK_DOWN"), GetHWND());
    return;
  }
  if (room_muted_) {
    vel_comp::Toast::ShowToast(Text(L"STRID_CHATROOM_ROOM_MUTED"), GetHWND());
    return;
  }
  auto own = members_.find(LoginSession::GetInstance()->GetAccount());
  if (own == members_.end())
    return;
  if (own->second.is_muted) {
    vel_comp::Toast::ShowToast(Text(L"STRID_CHATROOM_YOU_MUTED"), GetHWND());
    return;
  }
  if (own->second.temp_muted) {
    vel_comp::Toast::ShowToast(Text(L"STRID_CHATROOM_YOU_TEMP_MUTED"), GetHWND());
    return;
  }
  std::wstring text;
  // Faces come back as their tags, so plain text is sent and ShowText can draw the faces again
  // from the tags.
  if (ITextServices* services = input_edit_->GetTextServices()) {
    vel_comp::GetRichEditTextWithFaceTags(services, text);
    services->Release();
  }
  // Trims blanks and control characters at both ends. Two spaces, "hi", a space and a line break
  // give first = 2 and last = 4, leaving "hi". With blanks alone the two meet, and nothing is sent
  // or cleared.
  size_t first = 0;
  while (first < text.size() && static_cast<unsigned>(text[first]) <= L' ')
    ++first;
  size_t last = text.size();
  while (last > first && static_cast<unsigned>(text[last - 1]) <= L' ')
    --last;
  text = text.substr(first, last - first);
  if (text.empty())
    return;
  input_edit_->SetText(L"");
  SendRoomMessage(kMsgTypeText, vbase::UTF16ToUTF8(text));
  // Shown without waiting for the server; if the send fails, the item stays and OnSendMsgAck adds
  // a notice.
  ShowText(text, vel_ui::UserHelper::GetUserName(own->first), false);
}

void ChatroomForm::SendJsb() {
  if (!LoginSession::GetInstance()->IsLinked()) {
    vel_comp::Toast::ShowToast(Text(L"STRID_CHATROOM_SEND_LINK_DOWN"), GetHWND());
    return;
  }
  auto own = members_.find(LoginSession::GetInstance()->GetAccount());
  if (own == members_.end() || room_muted_ || own->second.is_muted || own->second.temp_muted)
    return;
  const int r1 = std::rand();
  const int r2 = std::rand();
  const int r3 = std::rand();
  // The remainders add up to 0..9, and the last two steps bring that into 1..3, the range ShowJsb
  // accepts: 4 + 3 + 2 is 9, which gives 0 and then 1.
  const int value = (r1 % 5 + r2 % 4 + r3 % 3) % 3 + 1;
  Json::Value envelope(Json::objectValue);
  envelope["type"] = kEnvelopeJsb;
  envelope["data"]["value"] = value;
  Json::FastWriter writer;
  std::string json = writer.write(envelope);
  if (!json.empty() && json.back() == '\n')
    json.pop_back();
  SendRoomMessage(kMsgTypeCustom, json);
  ShowJsb(value, vel_ui::UserHelper::GetUserName(own->first), false);
}

void ChatroomForm::SendRoomMessage(int msg_type, const std::string& attach) {
  const std::string client_msg_id = GenerateUuid();
  // Commands are not shown, so only chat items wait for their outcome.
  if (msg_type == kMsgTypeText || msg_type == kMsgTypeCustom)
    pending_sends_.insert(client_msg_id);
  // The id is registered before the send, so that even a quick answer finds it.
  ChatRoom::SendMsg(room_id_, ChatRoom::CreateRoomMessage(msg_type, client_msg_id, attach,
                                                          ChatRoomMessageSetting()));
}

// Erasing settles the id on success too. Unknown ids, such as those of SendRoomCommand, which
// registers none, are ignored, so a failed item gives one notice.
void ChatroomForm::OnSendMsgAck(int code, const std::string& client_msg_id) {
  if (pending_sends_.erase(client_msg_id) == 0 || code == 200)
    return;
  VLOG_ERR(L"room message {0} failed: {1}") << client_msg_id << code;
  ShowNotice(Text(L"STRID_CHATROOM_SEND_FAILED"), false);
}

void ChatroomForm::QueryHistory() {
  const int64_t room_id = room_id_;
  MsgHistoryQuery query;
  query.start = history_end_time_;
  query.limit = kHistoryPageSize;
  query.reverse = false;
  auto show = ToWeakCallback([this](const std::list<ChatRoomMessage>& messages) {
    ShowHistory(messages);
  });
  ChatRoom::GetMsgHistoryOnlineAsync(
      room_id, query,
      [room_id, show](int64_t result_room, int code, const std::list<ChatRoomMessage>& messages) {
        if (code != 200 || result_room != room_id)
          return;
        // |messages| is captured by value because the reference need not outlive this callback;
        // the page is then inserted on the UI thread, which owns the controls.
        vbase::ThreadManager::PostTask(kThreadUI, [show, messages] { show(messages); });
      });
}

// Relies on a page that runs from newest to oldest: each message goes in at the top, so the last
// one handled stands first.
void ChatroomForm::ShowHistory(const std::list<ChatRoomMessage>& messages) {
  history_loading_ = false;
  for (const ChatRoomMessage& message : messages) {
    AddMsgItem(message, true);
    // After the loop the mark lies one below the last message's time, so the next page starts
    // before it. max keeps it from going negative, and an empty page leaves it unchanged.
    history_end_time_ = std::max<int64_t>(0, message.timetag - 1);
  }
}

}  // namespace vel_chatroom
