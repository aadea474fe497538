// The session box's tool bar and what its buttons open: picture and file
// dialogs, burn after reading, finger-guessing, emoticons and stickers,
// voice recording, the screenshot, calls and the whiteboard, the side
// windows, the header (team information) and inviting into a new
// discussion group; and the custom messages these send.
#include "gui/session/session_box.h"

#include <cstdlib>
#include <map>

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "app/modal_wnd/file_dialog_ex.h"
#include "base/file/file_util.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/time/time.h"
#include "base/util/unicode_conversion.h"
#include "capture/capture_manager.h"
#include "gui/broad/broad_form.h"
#include "gui/contact_select/contact_select_form.h"
#include "gui/session/control/audio_capture_view.h"
#include "gui/session/custom_msg_form.h"
#include "gui/session/emoji/emoji_form.h"
#include "gui/session/richedit/rich_edit_emoji.h"
#include "gui/session/session_form.h"
#include "gui/session/session_manager.h"
#include "gui/team_info/team_info_form.h"
#include "module/emoji/emoji_info.h"
#include "module/rts/rts_manager.h"
#include "module/service/callback/team_callback.h"
#include "module/service/session_util.h"
#include "module/service/user_service.h"
#include "module/video/video_manager.h"
#include "sdk/talk.h"
#include "sdk/team.h"
#include "sdk/vos.h"
#include "ui/control/check_box.h"
#include "ui/core/window.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {

namespace {

const int kThreadUI = 0;
// ClassifyMessage in session_bubbles.cpp keeps its own copies of 2 and 100, so a change on one
// side would give a sent message the wrong kind of bubble.
const int kMsgTypeAudio = 2;
const int kMsgTypeCustom = 100;
const int kRtsChannelTypes = 5;
const int64_t kClipDelayUs = 500000;
const int kResOk = 200;

// An empty indentation makes jsoncpp write one line without a trailing newline, such as
// {"data":{"value":2},"type":1}. Keys come out sorted by name.
std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

// False for a missing path, an empty one and a directory, so one test is enough before a file is
// used.
bool IsPlainFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// dynamic_cast gives null for a null control as well as for one that is not a check box, so
// callers need no test.
void SetCheckedQuietly(ui::Control* control, bool checked) {
  if (auto* check = dynamic_cast<ui::CheckBox*>(control)) check->Selected(checked, false);
}

}  // namespace

// handled tells OnClicked whether the name belongs to the tool bar. If it does, the return value
// becomes the event's result; if not, OnClicked goes on to its own names.
bool SessionBox::OnToolBarClicked(const std::wstring& name, bool& handled) {
  handled = true;
  if (name == L"btn_image") {
    OnBtnImage(false);
  } else if (name == L"btn_snapchat") {
    OnBtnImage(true);
  } else if (name == L"btn_file") {
    OnBtnFile();
  } else if (name == L"btn_jsb") {
    OnBtnJsb();
  } else if (name == L"btn_audio") {
    OnBtnAudio();
  } else if (name == L"btn_video") {
    OnBtnVideo();
  } else if (name == L"btn_rts") {
    OnBtnRts();
  } else if (name == L"btn_clip") {
    // A click during a running capture is swallowed: handled is still true, so OnClicked returns
    // this false without trying other names.
    if (CaptureManager::GetInstance()->IsCapturing()) return false;
    // DoClip runs half a second after the click. The box may be closed in the meantime, so the
    // lambda holding this goes through ToWeakCallback.
    vbase::ThreadManager::PostDelayedTask(kThreadUI, ToWeakCallback([this] { DoClip(); }),
                                          vbase::TimeDelta::FromMicroseconds(kClipDelayUs));
  } else if (name == L"btn_custom_msg") {
    OnBtnCustomMsg();
  } else if (name == L"btn_new_broad") {
    BroadForm::ShowBroadForm(session_id_);
  } else {
    handled = false;
  }
  return true;
}

// Serves two buttons. The dialog answers after this function has returned, so the callback
// captures the flag and hands it to OnImageSelected.
void SessionBox::OnBtnImage(bool burn_after_reading) {
  const std::wstring pattern = L"*.jpg;*.jpeg;*.png;*.bmp";
  const std::wstring title = SessionLangText(L"STRING_PIC_FILE", L"图片文件") + L"(" + pattern + L")";
  auto* dialog = new CFileDialogEx();
  dialog->SetFilter(std::map<std::wstring, std::wstring>{{title, pattern}});
  dialog->SetMultiSelect();
  dialog->ofn.Flags |= OFN_ALLOWMULTISELECT;
  dialog->ofn.hwndOwner = GetWindow() ? GetWindow()->GetHWND() : nullptr;
  dialog->ShowOpenDialogAsync(ToWeakCallback([this, burn_after_reading](BOOL ok, std::wstring path) {
    OnImageSelected(burn_after_reading, ok, path);
  }));
}

// A burn-after-reading picture is sent at once, while an ordinary one goes into the input and
// waits for OnBtnSend. A cancelled dialog changes nothing.
void SessionBox::OnImageSelected(bool burn_after_reading, BOOL ok, const std::wstring& path) {
  if (!ok || !IsPlainFile(path)) return;
  if (burn_after_reading) {
    SendSnapChat(path);
  } else if (input_edit_) {
    InsertImageAtSelectionEnd(input_edit_, path);
  }
}

void SessionBox::OnBtnFile() {
  auto* dialog = new CFileDialogEx();
  dialog->SetFilter(std::map<std::wstring, std::wstring>{{SessionLangText(L"STRID_SESSION_FILE_FILTER", L"文件格式(*.*)"), L"*.*"}});
  dialog->SetMultiSelect();
  dialog->ofn.Flags |= OFN_ALLOWMULTISELECT;
  dialog->ofn.hwndOwner = GetWindow() ? GetWindow()->GetHWND() : nullptr;
  dialog->ShowOpenDialogAsync(
      ToWeakCallback([this](BOOL ok, std::wstring path) { OnFileSelected(ok, path); }));
}

void SessionBox::OnBtnJsb() {
  const int r1 = std::rand();
  const int r2 = std::rand();
  const int r3 = std::rand();
  Json::Value attach;
  attach["type"] = kCustomMsgTypeFingerGuessing;
  // The remainders add up to 0 to 9, and % 3 + 1 folds that into 1, 2 or 3. With r1 = 7, r2 = 6
  // and r3 = 5 they are 2, 2 and 2, so the sum is 6 and the value 1. The draw travels in the
  // attachment, so the receiver need not draw again.
  attach["data"]["value"] = ((r1 % 5) + (r2 % 4) + (r3 % 3)) % 3 + 1;
  SendJsb(CompactJson(attach));
}

void SessionBox::OnAudioCaptureComplete(int code, const std::string& session_id, const std::string& file_path,
                                        const std::string& file_ext, long file_size, int duration) {
  if (session_id == session_id_) SetCheckedQuietly(btn_capture_audio_, false);
  if (code == kResOk) SendAudio(file_path, file_ext, file_size, duration);
}

void SessionBox::OnBtnEmoji() {
  if (!btn_face_ || !GetWindow()) return;
  const RECT rc = btn_face_->GetPos();
  // The point lies 150 left of and 350 above the button: one at (200, 500) gives (50, 150). These
  // are client coordinates, and ClientToScreen then adds the window's position.
  POINT point = {rc.left - 150, rc.top - 350};
  ::ClientToScreen(GetWindow()->GetHWND(), &point);
  auto* picker = new EmojiForm();
  picker->ShowEmoji(false, point, ToWeakCallback([this](const std::wstring& tag) { OnEmotionSelected(tag); }),
                    ToWeakCallback([this](const std::wstring& catalog, const std::wstring& name) {
                      OnEmotionSelectedSticker(catalog, name);
                    }),
                    ToWeakCallback([this] { OnEmotionClosed(); }), GetWindow()->GetHWND());
}

void SessionBox::OnEmotionSelected(const std::wstring& face_tag) {
  std::wstring file;
  if (input_edit_ && emoji::GetEmojiFileByTag(face_tag, file)) InsertFaceToEdit(input_edit_, file, face_tag);
}

// Unlike an emoticon, which goes into the input, a sticker is sent at once. The names are
// converted because the message's JSON carries UTF-8.
void SessionBox::OnEmotionSelectedSticker(const std::wstring& catalog, const std::wstring& name) {
  SendSticker(vbase::UTF16ToUTF8(catalog), vbase::UTF16ToUTF8(name));
}

void SessionBox::OnEmotionClosed() {
  // OnSelChanged opens the picker on a select event, so the button has to be unchecked here or the
  // next click would not select it again.
  SetCheckedQuietly(btn_face_, false);
  if (input_edit_) input_edit_->SetFocus();
}

// In a team this handler and the next two do nothing. The first argument tells a video call (true)
// from a voice call (false).
void SessionBox::OnBtnAudio() {
  if (!IsTeam()) VideoManager::GetInstance()->ShowVideoChatForm(false, 0, session_id_);
}

void SessionBox::OnBtnVideo() {
  if (!IsTeam()) VideoManager::GetInstance()->ShowVideoChatForm(true, 0, session_id_);
}

void SessionBox::OnBtnRts() {
  if (!IsTeam()) RtsManager::GetInstance()->StartRtsForm(kRtsChannelTypes, session_id_, std::string());
}

void SessionBox::DoClip() {
  const std::wstring folder = GetUserAppDataDir(LoginSession::GetInstance()->GetAccount());
  CaptureManager::GetInstance()->StartCapture(
      folder, L"", ToWeakCallback([this](bool ok, const std::wstring& path) { OnClipCallback(ok, path); }));
}

void SessionBox::OnClipCallback(bool ok, const std::wstring& path) {
  // SendImage keeps its own copy: the capture's file goes once this returns.
  if (ok) SendImage(path);
}

void SessionBox::OnBtnCustomMsg() { CustomMsgForm::ShowCustomMsgForm(session_id_, session_type_, GetTitleName()); }

bool SessionBox::OnBtnInvite(ui::EventArgs*) {
  if (IsTeam()) return true;
  // OnInviteSelected appends the peer itself and its list keeps duplicates, so a peer that came
  // back in accounts would be listed twice.
  ContactSelectForm::Show(session_id_, std::list<std::string>{session_id_},
                          ToWeakCallback([this](const std::list<std::string>& accounts,
                                                const std::list<std::string>& teams) {
                            OnInviteSelected(accounts, teams);
                          }),
                          false);
  return true;
}

// Names the group after at most three people. With A and B chosen and peer P, the members are A,
// B, P and the name is "A;B;P". With A alone there are two members, so the user's own name takes
// the third place: "A;P;Me". The selector's team list is not used.
void SessionBox::OnInviteSelected(const std::list<std::string>& accounts, const std::list<std::string>&) {
  std::list<std::string> members = accounts;
  members.push_back(session_id_);
  std::wstring name;
  int index = 0;
  for (const std::string& account : members) {
    if (index == 2) break;
    name += UserService::GetInstance()->GetUserName(account, false) + L";";
    ++index;
  }
  if (members.size() >= 3) {
    name += UserService::GetInstance()->GetUserName(*std::next(members.begin(), 2), false);
  } else {
    name += UserService::GetInstance()->GetUserName(LoginSession::GetInstance()->GetAccount(), false);
  }
  vel::TeamInfo info;
  info.SetName(vbase::UTF16ToUTF8(name));
  info.SetType(vel::kVELTeamTypeNormal);
  // The chat with the peer stays open until the group exists: a failed
  // creation leaves the user where they were, a made one opens the group's
  // chat in its place (the service tells the creator of the team by the
  // result alone, and no message arrives in it to open it).
  invite_pending_ = true;
  // The first result clears the flag, whether it is a success or a failure, so a further call
  // would pass the event on but open and close nothing.
  vel::Team::CreateTeamAsync(info, members, "", ToWeakCallback([this](const vel::TeamEvent& event) {
                               OnTeamEventCallback(event);
                               if (!invite_pending_) return;
                               invite_pending_ = false;
                               if (event.res_code != vel::kVELResSuccess) return;
                               SessionManager::GetInstance()->OpenSessionBox(vel::kVELSessionTypeTeam, false, event.team_id);
                               // Closing this session's box is the last step, and the callback
                               // touches no member after it. Code added here should keep to that.
                               if (session_form_) session_form_->CloseSessionBox(session_id_);
                             }));
}

// ---- custom messages of the tool bar ----

void SessionBox::SendAudio(const std::string& path, const std::string& ext, long size, int duration) {
  const std::wstring wide_path = vbase::UTF8ToUTF16(path);
  if (!IsPlainFile(wide_path)) return;
  vel::IMMessage msg;
  // Supplies the receiver, session type, client id and time that the send below reads. The row
  // shown and the message sent share this client id.
  PackageMsg(msg);
  msg.type = kMsgTypeAudio;
  msg.local_res_path = path;
  vel::AudioAttach audio;
  audio.md5 = GetFileMd5(wide_path);
  audio.size = size;
  audio.file_extension = ext;
  audio.duration = duration;
  msg.attach = audio.ToJsonString();
  AddSendingMsg(msg);
  vel::Talk::SendMsg(vel::Talk::CreateAudioMessage(msg.receiver_accid, msg.session_type, msg.client_msg_id, audio,
                                                   msg.local_res_path, vel::MessageSetting(), msg.timetag));
}

void SessionBox::SendSnapChat(const std::wstring& path) {
  vel::IMMessage msg;
  PackageMsg(msg);
  msg.msg_setting.server_history_saved = 0;
  msg.msg_setting.roaming = 0;
  msg.msg_setting.self_sync = 0;
  // Named after the client message id, which keeps two sends of one picture apart. The upload, the
  // size and the checksum refer to this copy, not to the file picked.
  const std::wstring copy = GetCurrentUserImagePath() + vbase::UTF8ToUTF16(msg.client_msg_id);
  // The folder has to exist before GenerateUploadImage writes into it.
  vbase::CreateDirectoryRecursively(GetCurrentUserImagePath().c_str());
  GenerateUploadImage(path, copy);
  msg.local_res_path = vbase::UTF16ToUTF8(copy);
  // The attachment needs the url, so the message is shown and sent after the upload. If that
  // fails, the callback returns before AddSendingMsg and no bubble appears.
  vel::Vos::Upload(msg.local_res_path,
                   ToWeakCallback([this, msg, copy](vel::VELResCode code, const std::string& url) {
                     if (code != vel::kVELResSuccess) return;
                     vel::IMMessage sent = msg;
                     Json::Value attach;
                     attach["type"] = kCustomMsgTypeBurnAfterReading;
                     attach["data"]["size"] = static_cast<int32_t>(vbase::QueryFileSize(copy));
                     attach["data"]["md5"] = GetFileMd5(copy);
                     attach["data"]["url"] = url;
                     sent.type = kMsgTypeCustom;
                     sent.content = "阅后即焚";
                     sent.attach = CompactJson(attach);
                     AddSendingMsg(sent);
                     vel::Talk::SendMsg(sent.ToJsonString(true));
                   }));
}

void SessionBox::SendJsb(const std::string& attach) {
  vel::IMMessage msg;
  PackageMsg(msg);
  msg.type = kMsgTypeCustom;
  msg.content = "这是一个猜拳";
  msg.attach = attach;
  AddSendingMsg(msg);
  vel::Talk::SendMsg(msg.ToJsonString(true));
}

void SessionBox::SendSticker(const std::string& catalog, const std::string& chartlet) {
  vel::IMMessage msg;
  PackageMsg(msg);
  msg.type = kMsgTypeCustom;
  msg.content = "贴图";
  Json::Value attach;
  // ClassifyCustom picks the bubble by this top-level type. The message carries the sticker's
  // names, not its picture.
  attach["type"] = kCustomMsgTypeSticker;
  attach["data"]["catalog"] = catalog;
  attach["data"]["chartlet"] = chartlet;
  msg.attach = CompactJson(attach);
  AddSendingMsg(msg);
  vel::Talk::SendMsg(msg.ToJsonString(true));
}

}  // namespace vel_comp
