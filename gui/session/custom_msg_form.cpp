/*
 * Runs the single composer window and turns its text into a custom notification. ShowCustomMsgForm
 * finds or creates the window and then calls SetSession, which stores the receiver and session
 * type that a later click on send reads. The click handler normalises line ends, wraps the text as
 * JSON and passes it to the SDK together with the offline choice. InitWindow has to run before
 * SetSession, because it looks up the controls that SetSession updates.
 */
#include "gui/session/custom_msg_form.h"

#include <json/json.h>

#include "app/app_paths.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "module/service/lang_text.h"
#include "sdk/sysmsg.h"
#include "ui/control/check_box.h"
#include "ui/control/label.h"
#include "ui/core/event_args.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {

namespace {

const int kSessionTeam = 1;
const int kCustomP2P = 100;
// Notification types are numbered apart from session types, so a session type of 1 is sent as 101
// and others as 100.
const int kCustomTeam = 101;
const DWORD kComposerStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// The application's icon resource.
const int kAppIconId = 101;

}  // namespace

const wchar_t CustomMsgForm::kClassName[] = L"CustomMsgForm";

std::string CustomNotificationAttach(const std::string& text) {
  Json::Value attach(Json::objectValue);
  attach["id"] = "2";
  attach["content"] = text;
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, attach);
}

CustomMsgForm* CustomMsgForm::ShowCustomMsgForm(const std::string& receiver, int session_type,
                                                const std::wstring& name) {
  WindowsManager* manager = WindowsManager::GetInstance();
  // The class name doubles as the window id, which is what lets this lookup find the one composer.
  auto* form = dynamic_cast<CustomMsgForm*>(manager->GetWindow(kClassName, kClassName));
  if (form) {
    form->ActiveWindow();
  } else {
    // Once the manager takes no more windows, none is created and the caller gets null.
    if (manager->IsRegistrationClosed()) return nullptr;
    form = new CustomMsgForm();
    if (!form->Create(nullptr, L"", kComposerStyle, 0)) {
      delete form;  // refused before a native window existed
      return nullptr;
    }
    form->CenterWindow();
    ::ShowWindow(form->GetHWND(), SW_SHOWNORMAL);
  }
  form->SetSession(receiver, session_type, name);
  return form;
}

void CustomMsgForm::InitWindow() {
  if (HICON icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAppIconId))) {
    ::SendMessageW(GetHWND(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    ::SendMessageW(GetHWND(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
  SetTaskbarTitle(LangText(L"STRID_CUSTOM_MSG_TITLE"));
  GetRoot()->AttachBubbledEvent(ui::kEventClick,
                                vbase::BindWeakMember(&CustomMsgForm::OnClicked, this, std::placeholders::_1));
  re_apns_ = dynamic_cast<ui::RichEdit*>(FindControl(L"re_apns"));
  re_msg_ = dynamic_cast<ui::RichEdit*>(FindControl(L"re_msg"));
  re_attach_ = dynamic_cast<ui::RichEdit*>(FindControl(L"re_attach"));
  receiver_label_ = dynamic_cast<ui::Label*>(FindControl(L"receiver"));
  msg_mode_ = dynamic_cast<ui::CheckBox*>(FindControl(L"msg_mode"));
}

void CustomMsgForm::SetSession(const std::string& receiver, int session_type, const std::wstring& name) {
  if (msg_mode_) {
    if (session_type == kSessionTeam) {
      // For a team the box is ticked and locked, so its notifications go out online only.
      msg_mode_->SetEnabled(false);
      msg_mode_->Selected(true, false);
    } else {
      msg_mode_->SetEnabled(true);
    }
  }
  receiver_ = receiver;
  session_type_ = session_type;
  if (receiver_label_) receiver_label_->SetText(LangFill(L"STRID_CUSTOM_MSG_RECEIVER", {name}));
}

bool CustomMsgForm::OnClicked(ui::EventArgs* event) {
  if (!event || !event->sender) return true;
  if (event->sender->GetName() == L"close") {
    Close(1);
    return true;
  }
  if (event->sender->GetName() != L"btn_send" || !re_attach_) return true;
  std::wstring typed = re_attach_->GetText();
  std::wstring crlf;
  for (size_t i = 0; i < typed.size(); ++i) {
    crlf += typed[i];
    // A lone carriage return gets a line feed: "a\rb" becomes "a\r\nb", while an existing "\r\n"
    // stays as it is.
    if (typed[i] == L'\r' && (i + 1 == typed.size() || typed[i + 1] != L'\n')) crlf += L'\n';
  }
  const std::string text = vbase::UTF16ToUTF8(crlf);
  // Returns before the box is cleared, so text typed without a receiver is kept.
  if (text.empty() || receiver_.empty()) return true;
  re_attach_->SetText(L"");
  vel::SysMessageSetting setting;
  // A ticked box means online only, hence 0. Without the box in the skin, offline delivery stays
  // on.
  setting.need_offline = msg_mode_ && msg_mode_->IsSelected() ? 0 : 1;
  const std::string msg = vel::SysMsg::CreateCustomNotificationMsg(
      receiver_, session_type_ == kSessionTeam ? kCustomTeam : kCustomP2P, GenerateUuid(),
      CustomNotificationAttach(text), setting);
  vel::SysMsg::SendCustomNotification(msg);
  return true;
}

}  // namespace vel_comp
