// The session box's side facing its user: keys and window messages of the
// active box, the send button and Return, Escape with unsent input, the
// typing notice, the notices that bubbles raise (resend, download, delete,
// recall), the tip bars and the load-more cell, activation.
#include "gui/session/session_box.h"

#include <windows.h>

#include <vector>

#include "app/app_paths.h"
#include "app/link/link_form.h"
#include "app/login/login_session.h"
#include "app/modal_wnd/msgbox.h"
#include "base/log/log.h"
#include "base/time/time.h"
#include "base/util/string_util.h"
#include "base/util/unicode_conversion.h"
#include "gui/profile_form/profile_form.h"
#include "gui/session/callback/session_callback.h"
#include "gui/session/control/audio_capture_view.h"
#include "gui/session/msg_record.h"
#include "gui/session/richedit/rich_edit_emoji.h"
#include "gui/session/richedit/rich_edit_util.h"
#include "gui/session/session_bubbles.h"
#include "gui/session/session_form.h"
#include "gui/session/session_manager.h"
#include "module/service/session_list_manager.h"
#include "module/service/session_util.h"
#include "sdk/msglog.h"
#include "sdk/sysmsg.h"
#include "sdk/talk.h"
#include "sdk/tool.h"
#include "sdk/vos.h"
#include "ui/control/button.h"
#include "ui/core/global_resources.h"
#include "ui/core/window.h"
#include "ui/richedit/rich_edit.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_comp {

namespace {

// Notices raised by bubbles (wParam of a notify event).
enum BubbleNoticeCode {
  // The bubbles raise these numbers as the event's wparam, so both sides agree by value and have
  // to be renumbered together.
  kNoticeResend = 0,
  kNoticeDownload = 1,
  kNoticeDelete = 2,
  kNoticeAudioToText = 3,
  kNoticeProfile = 4,
  kNoticeRetweet = 5,
  kNoticeRecall = 6,
};

const int64_t kTypingNoticeGapSeconds = 5;

// An id without a text falls back to the built-in wording, so a dialog is not left blank.
std::wstring LangText(const wchar_t* id, const wchar_t* fallback) {
  std::wstring text = ui::MutiLanSupport::GetInstance()->GetStringById(id);
  return text.empty() ? fallback : text;
}

}  // namespace

std::wstring SessionLangText(const wchar_t* id, const wchar_t* fallback) { return LangText(id, fallback); }

// Times are whole seconds, and last is 0 until the first notice. The gap must be exceeded: after a
// notice at 100, typing at 105 sends nothing, and at 106 a notice is due.
bool TypingNoticeDue(int64_t last, int64_t now) {
  if (last == 0) return true;
  // A clock set back behind the last notice must not silence typing until
  // it catches up again.
  if (now < last) return true;
  return now - last > kTypingNoticeGapSeconds;
}

std::wstring FileSizeRefusalText(int limit_mb) {
  std::wstring format = LangText(L"STRID_SESSION_FILE_TOO_LARGE", L"暂时只支持小于%dMB的非空文件");
  // The number is put in by search and replace, so a translation that lacks the %d comes back
  // unchanged. A limit of 15 turns the fallback's 小于%dMB into 小于15MB.
  const size_t at = format.find(L"%d");
  if (at != std::wstring::npos) format.replace(at, 2, std::to_wstring(limit_mb));
  return format;
}

// Being the form's active box is not enough: the form must also be the foreground window, visible
// and not minimized. OnActivate relies on this before it clears the unread count.
bool SessionBox::IsActiveInFront() const {
  if (!session_form_ || session_form_->active_box() != this) return false;
  HWND hwnd = session_form_->GetHWND();
  return ::GetForegroundWindow() == hwnd && !::IsIconic(hwnd) && ::IsWindowVisible(hwnd);
}

LRESULT SessionBox::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  // HandleAtMessage has the first say, so a message it takes does not reach the switch. Cases that
  // break return 0 and leave handled as it is, so the message is not claimed here.
  const LRESULT at_result = HandleAtMessage(message, wparam, lparam, handled);
  if (handled) return at_result;
  switch (message) {
    case WM_KEYDOWN:
      // GetKeyState is negative while the key is down. Ctrl+V is taken over when the input has the
      // focus; elsewhere it passes through unclaimed.
      if (wparam == 'V' && ::GetKeyState(VK_CONTROL) < 0 && input_edit_ && input_edit_->IsFocused()) {
        PasteClipboard();
        handled = true;
        return 1;
      }
      break;
    case WM_SIZE:
      if (wparam == SIZE_RESTORED) OnWndSizeMax(false);
      if (wparam == SIZE_MAXIMIZED) OnWndSizeMax(true);
      break;
    case WM_SETFOCUS:
      if (input_edit_) input_edit_->SetFocus();
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) OnActivate();
      break;
    default:
      break;
  }
  return 0;
}

// With an empty or blank input cancel is left alone and the close goes on. Otherwise the close is
// stopped at once, because the answer comes through the callback, which closes the session itself
// on Yes.
void SessionBox::CheckInputBeforeClose(int& cancel) {
  if (!input_edit_) return;
  std::wstring text = GetRichEditText(input_edit_);
  vbase::StringTrim(text);
  if (text.empty()) return;
  cancel = 1;
  ShowMsgBox(GetWindow()->GetHWND(), LangText(L"STRID_SESSION_CLOSE_WITH_INPUT", L"输入框有未发送内容，确定要关闭窗口吗？"),
             LangText(L"STRID_SESSION_TIP", L"提示"), LangText(L"STRID_SESSION_OK", L"确定"),
             LangText(L"STRID_SESSION_CANCEL", L"取消"), ToWeakCallback([this](MsgBoxRet ret) {
               if (ret == kMsgBoxYes && session_form_) session_form_->CloseSessionBox(session_id_);
             }));
}

// The input is split into text, picture and file items, which are sent one by one in their order.
// Without a link the function returns before the input is touched, so what was typed stays there.
void SessionBox::OnBtnSend() {
  if (!LoginSession::GetInstance()->IsLinked()) {
    AddTip(0);
    LinkForm::ShowLinkForm();
    return;
  }
  if (!input_edit_ || !input_edit_->GetTextServices()) {
    VLOG_ERR(L"DoBtnSend occur error. text service null.");
    return;
  }
  std::vector<RichEditContentItem> items;
  GetRichEditContentItems(input_edit_->GetTextServices(), items);
  bool nothing = items.empty();
  const int limit = LoginSession::GetInstance()->GetLimitFileSize();
  std::vector<std::wstring> refused;
  for (const RichEditContentItem& item : items) {
    switch (item.type) {
      case RE_OLE_TYPE_TEXT:
        // Blank text is dropped, and it leads to the prompt below when it is the sole item; beside
        // a picture, just the picture is sent. Other text goes out as typed, since the stripped
        // form serves the test alone.
        if (RemoveBlankChars(item.text).empty()) {
          if (items.size() == 1) nothing = true;
        } else {
          SendText(vbase::UTF16ToUTF8(item.text));
        }
        break;
      case RE_OLE_TYPE_IMAGE:
        if (::GetFileAttributesW(item.image_path.c_str()) != INVALID_FILE_ATTRIBUTES) SendImage(item.image_path);
        break;
      case RE_OLE_TYPE_FILE: {
        const std::wstring path = item.text.empty() ? item.image_path : item.text;
        if (CheckFileSize(path, limit)) {
          SendFile(path);
        } else {
          // Held back until the input has been cleared, since clearing would wipe a file put back
          // now.
          refused.push_back(path);
        }
        break;
      }
      default:
        break;
    }
  }
  input_edit_->SetText(L"");
  // A refused file stays in the input, so the user can see which one it was
  // and take it out or replace it.
  for (const std::wstring& path : refused) {
    InsertFileToEdit(input_edit_->GetTextServices(), path, vbase::StdClosure());
    ShowMsgBox(GetWindow()->GetHWND(), FileSizeRefusalText(limit), LangText(L"STRID_SESSION_TIP", L"提示"),
               LangText(L"STRID_SESSION_OK", L"确定"), L"", MsgBoxCallback());
  }
  if (nothing) {
    ShowMsgBox(GetWindow()->GetHWND(), LangText(L"STRID_SESSION_INPUT_EMPTY", L"请输入内容后再发送哦"),
               LangText(L"STRID_SESSION_TIP", L"提示"), LangText(L"STRID_SESSION_OK", L"确定"), L"",
               MsgBoxCallback());
  } else {
    input_edit_->SetFocus();
  }
}

bool SessionBox::OnInputEditEnter(ui::EventArgs*) {
  OnBtnSend();
  return true;
}

bool SessionBox::OnClicked(ui::EventArgs* event) {
  if (!event->sender) return true;
  const std::wstring name = event->sender->GetName();
  bool tool = false;
  // The tool bar is asked first. Its result counts if it claimed the name; otherwise the names
  // below are tried.
  const bool result = OnToolBarClicked(name, tool);
  if (tool) return result;
  if (name == L"btn_send") {
    OnBtnSend();
  } else if (name == kCellLoadMoreButton) {
    // Hiding leaves the row in the list. AddTip with kind 3 finds it by name and removes it before
    // adding a fresh one.
    if (ui::Control* cell = FindListRow(kCellLoadMore)) cell->SetVisible(false);
    QueryHistoryMsgs(false);
  } else if (name == L"btn_header") {
    // The partner's card; a team's header opens nothing here.
    if (!IsTeam()) ShowProfileOf(session_id_);
  } else if (name == L"btn_msg_record") {
    MsgRecordForm::ShowMsgRecord(session_id_, session_type_);
  } else if (name == L"btn_refresh_member") {
    QueryTeamMembers();
  } else if (name == L"btn_max_restore" || name == L"btn_min" || name == L"btn_close") {
    // The window's own buttons; the window handles them.
  }
  return true;
}

bool SessionBox::OnSelChanged(ui::EventArgs* event) {
  // Deselecting is ignored, so unchecking the face button in OnEmotionClosed does not open the
  // picker again.
  if (!event->sender || event->type != ui::kEventSelect) return true;
  const std::wstring name = event->sender->GetName();
  if (name == L"btn_face") {
    OnBtnEmoji();
  } else if (name == L"btn_capture_audio" && audio_capture_) {
    audio_capture_->ShowControl();
  }
  return true;
}

void SessionBox::ShowProfileOf(const std::string& accid) {
  if (accid.empty()) return;
  if (!IsTeam()) {
    ProfileForm::ShowProfileForm(accid);
    return;
  }
  const int my_type = static_cast<int>(GetTeamMemberInfo(LoginSession::GetInstance()->GetAccount()).GetType());
  ProfileForm::ShowTeamMemberProfileForm(session_id_, accid, my_type);
}

void SessionBox::SendTypingNotice() {
  const int64_t now = vbase::Time::Now().ToTimeT();
  if (!TypingNoticeDue(last_typing_notice_, now)) return;
  last_typing_notice_ = now;
  vel::SysMessage notice;
  notice.type = 100;
  notice.receiver_accid = session_id_;
  notice.sender_accid = LoginSession::GetInstance()->GetAccount();
  notice.client_msg_id = GenerateUuid();
  Json::Value attach(Json::objectValue);
  attach["id"] = "1";
  notice.attach = Json::FastWriter().write(attach);
  // FastWriter ends its output with a newline, which is taken off so that the attachment is bare
  // JSON.
  if (!notice.attach.empty() && notice.attach.back() == '\n') notice.attach.pop_back();
  vel::SysMsg::SendCustomNotification(notice.ToJsonString());
}

// Teams and a chat with oneself get no typing notice. The test for empty text also covers the
// clearing done by OnBtnSend, which is not typing.
void SessionBox::OnTextChanged() {
  if (IsTeam() || IsSelfSession() || !input_edit_) return;
  if (input_edit_->GetText().empty()) return;
  SendTypingNotice();
}

bool SessionBox::OnNotify(ui::EventArgs* event) {
  if (!event->sender) return true;
  const std::wstring name = event->sender->GetName();
  switch (event->type) {
    case ui::kEventScrollChange:
      if (name == L"msg_list" && receipt_pending_) SendReceipt(true);
      break;
    case ui::kEventNotify:
      // AsBubble gives null for a control that is not a message bubble, so its notify events are
      // ignored.
      if (MsgBubbleItem* bubble = AsBubble(event->sender)) OnBubbleNotice(bubble, static_cast<int>(event->wparam));
      break;
    case ui::kEventTextChange:
      if (name == L"input_edit") OnTextChanged();
      break;
    default:
      break;
  }
  return true;
}

void SessionBox::OnBubbleNotice(MsgBubbleItem* bubble, int code) {
  // A copy by value, needed because a resend removes the bubble's row before ReSendMsg uses the
  // message.
  vel::IMMessage msg = GetBubbleMessage(bubble);
  switch (code) {
    case kNoticeResend:
      RemoveMsgItem(msg.client_msg_id);
      ReSendMsg(msg);
      break;
    case kNoticeDownload:
      ShowBubbleLoading(bubble);
      // The callback is empty, so the outcome has to reach the bubble by another way, such as
      // SetBubbleDownloaded.
      vel::Vos::DownloadMedia(msg, vel::Vos::DownloadMediaCallback());
      break;
    case kNoticeDelete:
      DeleteMsg(msg);
      break;
    case kNoticeProfile:
      ShowProfileOf(msg.sender_accid);
      break;
    case kNoticeRetweet:
      OnRetweetMessage(msg);
      break;
    case kNoticeAudioToText:
      RequestAudioText(msg);
      break;
    case kNoticeRecall:
      // The result handler is bound to the session and message ids rather than to the bubble,
      // which may be gone when the answer comes.
      vel::Talk::RecallMsg(msg, vbase::UTF16ToUTF8(LangText(L"STRID_SESSION_RECALL_NOTIFY", L"撤回了一条消息")),
                           TalkCallback::RecallResultOf(session_id_, msg.client_msg_id));
      break;
    default:
      break;
  }
}

void SessionBox::RequestAudioText(const vel::IMMessage& msg) {
  vel::AudioAttach attach;
  vel::Talk::ParseAudioMessageAttach(msg, attach);
  vel::AudioToTextInfo info;
  info.mime_type = attach.file_extension;
  info.sample_rate = "16000";
  info.url = attach.url;
  // The target is unsigned: a duration of -1 would turn into a huge number, so values below 1
  // become 0.
  info.duration = attach.duration > 0 ? static_cast<uint64_t>(attach.duration) : 0;
  vel::Tool::GetAudioTextAsync(info, ToWeakCallback([this](int code, const std::string& text) {
                                 OnAudioToTextResult(code, text);
                               }));
}

// The answer comes late, so a missing window is allowed for and the message box then gets no
// owner. The error code goes to the log, while the user sees a plain sentence.
void SessionBox::OnAudioToTextResult(int code, const std::string& text) {
  const std::wstring title = LangText(L"STRID_SESSION_MENU_TRANSFORM", L"转文字");
  std::wstring content;
  if (code == vel::kVELResSuccess) {
    content = vbase::UTF8ToUTF16(text);
  } else {
    VLOG_ERR(L"audio convert to text failed errorcode={0}") << code;
    content = LangText(L"STRID_SESSION_AUDIO_TO_TEXT_FAILED", L"语音转化失败");
  }
  ShowMsgBox(GetWindow() ? GetWindow()->GetHWND() : nullptr, content, title, LangText(L"STRID_SESSION_OK", L"确定"),
             L"", MsgBoxCallback());
}

// Kinds 0 and 1 are bars in msg_content_, and kind 3 is the first row of the message list; other
// numbers, 2 included, add nothing. An earlier tip of the same name is removed first, so sending
// twice without a link does not stack two bars.
void SessionBox::AddTip(int kind) {
  const wchar_t* name = nullptr;
  const wchar_t* skin = nullptr;
  switch (kind) {
    case 0:
      name = kTipLink;
      skin = L"session/tip_link.xml";
      break;
    case 1:
      name = kTipLeave;
      skin = L"session/tip_leave.xml";
      break;
    case 3:
      name = kCellLoadMore;
      skin = L"session/cell_more_msg.xml";
      break;
    default:
      return;
  }
  if (!GetWindow()) return;
  if (kind == 3) {
    if (!msg_list_) return;
    if (ui::Control* old = FindListRow(name)) msg_list_->Remove(old);
    auto* cell = new ui::ListContainerElement();
    ui::GlobalResources::FillBoxFromCachedXml(cell, skin);
    cell->SetName(name);
    msg_list_->AddAt(cell, 0);
    return;
  }
  if (!msg_content_) return;
  if (ui::Control* old = GetWindow()->FindSubControl(msg_content_, name)) msg_content_->Remove(old);
  auto* tip = new ui::HBox();
  ui::GlobalResources::FillBoxFromCachedXml(tip, skin);
  tip->SetName(name);
  msg_content_->Add(tip);
}

// The mention flag, unread count and receipt are dealt with when the box is really in front of the
// user. The taskbar icon and title follow the active box even while the form is in the background.
void SessionBox::OnActivate() {
  if (!session_form_ || session_form_->active_box() != this) return;
  if (IsActiveInFront()) {
    SessionManager::GetInstance()->GetMentionFlag(session_id_) = false;
    if (SessionListView* list = vel_ui::SessionListManager::GetInstance()->session_list())
      list->ResetUnreadCount(session_id_);
    SendReceipt(false);
    if (input_edit_) input_edit_->SetFocus();
  }
  session_form_->SetTaskbarIcon(GetHeaderPhoto());
  session_form_->SetTaskbarTitle(GetTitleName());
}

void SessionBox::OnWndSizeMax(bool maximized) {
  // The button shows what a click would do next, so a maximized window gets the restore look.
  if (btn_max_restore_) btn_max_restore_->SetClass(maximized ? L"btn_wnd_restore" : L"btn_wnd_max");
}

}  // namespace vel_comp
