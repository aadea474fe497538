/*
 * Drives this process's chat client for tests: signs it in against the local service, reads what
 * its session windows show and feeds them input. The calls that start asynchronous work or close
 * windows hand it to the UI thread, then wait until a callback or the window state shows it is
 * finished. The window readers and input senders switch no threads themselves, so callers wrap
 * them in RunOnUiThread where needed. Sign-in comes first, since the windows, message callbacks
 * and local history depend on it.
 */
#include "gui/session/test/session_test_support.h"

#include <windows.h>

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "app/modal_wnd/msgbox.h"
#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/callback/session_callback.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/session_manager.h"
#include "module/audio/audio_manager.h"
#include "module/emoji/emoji_info.h"
#include "sdk/client.h"
#include "sdk/msglog.h"
#include "sdk/talk.h"
#include "ui/control/label.h"
#include "ui/core/window.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {
namespace session_test {

using app_test::RunOnUiThread;
using localcloud::testing::Service;

std::string SignInForChat(const std::string& account, const std::string& lesson) {
  app_test::EnsureProductToolkit();
  vel::SDKConfig config;
  config.use_private_server = true;
  config.default_link_address = {Service().link};
  if (!vel::Client::Init(Service().app_key, "Velmora", "", config)) return "";
  const Json::Value login = localcloud::testing::LessonLogin(account, "velmora01", lesson);
  if (!login["RST"].asBool()) return "";
  const std::string me = login["ACCID"].asString();
  // 0 stands for "no answer yet", which works because the success code is not 0. A wait that ends
  // with it still 0 takes the failure return below.
  int result = 0;
  RunOnUiThread([&] {
    LoginSession::GetInstance()->SetLoginInfo(me, "", "");
    LoginSession::GetInstance()->SetLinked(true);
    // Registered before Login, so messages delivered right after sign-in already find their
    // handlers.
    vel::Talk::RegAckCb(&TalkCallback::OnSendMsgCallback);
    vel::Talk::RegReceiveCb(&TalkCallback::OnReceiveMsgCallback);
    vel::Talk::RegRecallMsgCb(&TalkCallback::OnReceiveRecallMsgCallback);
    vel::Talk::RegReceiveMsgsCb(&TalkCallback::OnReceiveMsgsCallback);
    vel::MsgLog::RegStatusChangedCb(&TalkCallback::OnMsgStatusChangedCallback);
    SessionManager::InstallLinks();
    emoji::LoadEmoji();  // as the program's start-up does
    vel::Client::Login(Service().app_key, me, login["TOKEN"].asString(), [&](const vel::LoginRes& res) {
      // Successful intermediate steps are ignored: step 2 with success leaves result at 0, while
      // an error at any step ends the wait at once.
      if (res.login_step == 3 || res.res_code != vel::kVELResSuccess) result = res.res_code;
    });
  });
  app_test::WaitOnUiThreadUntil([&] { return result != 0; });
  if (result != vel::kVELResSuccess) return "";
  // As the login window does once signed in.
  RunOnUiThread([] { AudioManager::GetInstance()->InitAudio(vbase::UTF16ToUTF8(GetCurrentUserDataDir())); });
  return me;
}

void SignOut(const std::string& account) {
  // An empty account, as SignInForChat returns on failure, skips the removal; the client is still
  // cleaned up, and before its folder goes.
  const std::wstring folder = account.empty() ? L"" : GetUserAppDataDir(account);
  vel::Client::Cleanup();
  if (!folder.empty()) app_test::RemoveFolder(folder);
}

void CloseSessionWindows() {
  RunOnUiThread([] {
    // The search returns a list made beforehand, so destroying windows does not disturb the loop.
    for (HWND hwnd : app_test::FindUiThreadWindows(MsgBox::kClassName)) ::DestroyWindow(hwnd);
    for (HWND hwnd : app_test::FindUiThreadWindows(SessionForm::kClassName)) ::SendMessageW(hwnd, WM_CLOSE, 1, 0);
  });
  app_test::WaitOnUiThreadUntil(
      [] { return SessionManager::GetInstance()->box_count() == 0 && Form() == nullptr; });
}

SessionForm* Form() {
  for (HWND hwnd : app_test::FindUiThreadWindows(SessionForm::kClassName)) {
    // The cast skips a window whose toolkit object is not a SessionForm; the first match wins.
    if (auto* form = dynamic_cast<SessionForm*>(app_test::ToolkitWindow(hwnd))) return form;
  }
  return nullptr;
}

SessionBox* Box(const std::string& session_id) { return SessionManager::GetInstance()->FindSessionBox(session_id); }

std::string MarkOf(MsgBubbleItem* bubble) {
  if (!bubble || !bubble->GetWindow()) return "gone";
  // Order decides when several marks are visible: "sending" hides a visible "receipt". A missing
  // control counts like a hidden one.
  for (const char* mark : {"sending", "resend", "send_failed", "receipt"}) {
    ui::Control* control = bubble->GetWindow()->FindSubControl(bubble, L"status_" + vbase::UTF8ToUTF16(mark));
    if (control && control->IsVisible()) return mark;
  }
  return "";
}

std::wstring MsgBoxText() {
  const std::vector<HWND> boxes = app_test::FindUiThreadWindows(MsgBox::kClassName);
  if (boxes.empty()) return L"";
  auto* label = dynamic_cast<ui::Label*>(app_test::ToolkitWindow(boxes.front())->FindControl(L"content"));
  // A box without a content label reads like no box at all.
  return label ? label->GetText() : L"";
}

void AnswerMsgBox(const wchar_t* button) {
  const std::vector<HWND> boxes = app_test::FindUiThreadWindows(MsgBox::kClassName);
  if (boxes.empty()) return;
  ui::Window* window = app_test::ToolkitWindow(boxes.front());
  // Raises the click event directly, without mouse input, on the same front box that MsgBoxText
  // reads.
  window->SendNotify(window->FindControl(button), ui::kEventClick);
}

std::string TextOf(MsgBubbleItem* bubble) { return bubble ? bubble->GetMessageRecord().content : ""; }

std::wstring LabelOf(ui::Control* root, const wchar_t* name) {
  auto* label = dynamic_cast<ui::Label*>(FindSubControlByName(root, name));
  return label ? label->GetText() : L"<none>";
}

std::vector<std::wstring> Rows(SessionBox* box) {
  std::vector<std::wstring> rows;
  for (int i = 0; box && i < box->msg_list()->GetCount(); ++i) rows.push_back(box->msg_list()->GetItemAt(i)->GetName());
  return rows;
}

void TypeAndReturn(SessionForm* form, const std::wstring& text) {
  // The keys go to the form's window, so the focus decides which control receives them.
  form->active_box()->input_edit()->SetFocus();
  // One message per UTF-16 unit; each is handled before the next, so the text is complete when
  // Return arrives.
  for (wchar_t c : text) ::SendMessageW(form->GetHWND(), WM_CHAR, c, 0);
  ::SendMessageW(form->GetHWND(), WM_KEYDOWN, VK_RETURN, 0);
  ::SendMessageW(form->GetHWND(), WM_KEYUP, VK_RETURN, 0);
}

std::vector<vel::IMMessage> LocalHistory(const std::string& id, int session_type) {
  std::vector<vel::IMMessage> page;
  // A flag of its own, because an empty page is a valid answer. It is set after the copy, so the
  // wait cannot end before the page is filled.
  bool answered = false;
  RunOnUiThread([&] {
    vel::MsgLog::QueryMsgAsync(id, static_cast<vel::VELSessionType>(session_type), 0,
                               [&](vel::VELResCode, const std::string&, vel::VELSessionType,
                                   const vel::QueryMsglogResult& result) {
                                 page.assign(result.msglogs.begin(), result.msglogs.end());
                                 answered = true;
                               });
  });
  app_test::WaitOnUiThreadUntil([&] { return answered; });
  return page;
}

void DragIn(HWND hwnd, POINT from, POINT to) {
  ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(from.x, from.y));
  ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  // Multiplying before dividing makes the last move land exactly on the end point: from x 130 to
  // 220 the steps are 152, 175, 197, 220, whereas dividing first would stop at 218.
  for (int i = 1; i <= 4; ++i) {
    ::SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON,
                   MAKELPARAM(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4));
  }
  ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
}

}  // namespace session_test
}  // namespace vel_comp
