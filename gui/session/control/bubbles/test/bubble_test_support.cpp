/*
 * Builds chat rows in a real window on the UI thread and lets tests drive them with window
 * messages and read the result back. A test opens a host, adds rows to its list, paints, then
 * clicks or samples pixels; row positions are only current after a layout, so painting comes
 * before measuring. The host gathers what rows raise in two vectors, one for bubble notices and
 * one for clicked links. Opening, closing and clicking switch to the UI thread themselves, while
 * the row builders, painting and measuring expect to be there already.
 */
#include "gui/session/control/bubbles/test/bubble_test_support.h"

#include <richedit.h>

#include <atomic>
#include <memory>

#include "app/test/app_test_support.h"
#include "app/thread_ids.h"
#include "app/worker_threads.h"
#include "base/framework/thread_manager.h"
#include "app/test/small_windows_support.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "gui/session/control/bubbles/message_link.h"
#include "ui/core/global_resources.h"

namespace bubble_test {

std::wstring ChatHost::GetSkinFile() {
  return L"<Window size=\"560,600\"><VBox bkcolor=\"bk_wnd_darkcolor\">"
         L"<VListBox name=\"msg_list\" vscrollbar=\"true\" padding=\"0,8,0,8\"/>"
         L"</VBox></Window>";
}

void ChatHost::InitWindow() {
  // The bubbles' pictures live with the session skins, as in the session window.
  SetWindowResourcePath(L"session\\");
  list = dynamic_cast<ui::ListBox*>(FindControl(L"msg_list"));
  // Attached to the list rather than to each row, so one handler hears rows added later; the
  // sender's name tells them apart, as rows are named by client message id.
  list->AttachBubbledEvent(ui::kEventNotify, [this](ui::EventArgs* args) {
    notices.push_back(Notice{args->sender ? args->sender->GetName() : L"", static_cast<int>(args->wparam)});
    return true;
  });
}

LRESULT ChatHost::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // The session window's link handling.
  if (message == WM_NOTIFY && wparam == EN_LINK && lparam) {
    const std::wstring url = reinterpret_cast<const wchar_t*>(lparam);
    // Recorded before the link is judged, so a refused address is counted here too.
    links.push_back(url);
    if (vel_comp::HandleMessageLinkClick(url)) return 0;
  }
  return vel_comp::WindowEx::HandleMessage(message, wparam, lparam);
}

vel::IMMessage MakeMessage(int type, bool own, const std::string& id, const std::string& body) {
  vel::IMMessage msg;
  msg.session_type = vel::kVELSessionTypeP2P;
  msg.type = type;
  msg.sender_accid = own ? kSelf : kPeer;
  msg.receiver_accid = own ? kPeer : kSelf;
  msg.local_talk_id = kPeer;
  msg.client_msg_id = id;
  msg.content = body;
  msg.timetag = 1765700000000LL;
  // Neither 6 nor 0 shows a status mark, so a new row starts bare unless the test sets another
  // status.
  msg.status = own ? 6 : 0;
  return msg;
}

vel_comp::MsgBubbleItem* AddBubbleOf(ChatHost* host, vel_comp::MsgBubbleItem* bubble,
                                     const vel::IMMessage& msg, bool on_right, bool show_time) {
  // The skin is filled in first because InitControl and InitInfo work on the row's child controls.
  ui::GlobalResources::FillBoxFromCachedXml(
      bubble, on_right ? L"session/bubble_right.xml" : L"session/bubble_left.xml");
  host->list->Add(bubble);
  bubble->InitControl(on_right);
  bubble->InitInfo(msg);
  bubble->session_id_ = kPeer;
  bubble->session_type_ = 0;
  bubble->ShowTimeLabel(show_time);
  if (ui::Control* name = vel_comp::FindSubControlByName(bubble, L"sender_name")) name->SetVisible(false);
  return bubble;
}

vel_comp::MsgBubbleNotice* AddNotice(ChatHost* host, const vel::IMMessage& msg, bool fixed_text) {
  auto* cell = new vel_comp::MsgBubbleNotice();
  ui::GlobalResources::FillBoxFromCachedXml(cell, L"session/cell_notice.xml");
  host->list->Add(cell);
  cell->InitControl();
  cell->InitInfo(msg, kPeer, fixed_text);
  return cell;
}

ChatHost* OpenHost(int width, int height) {
  ChatHost* host = nullptr;
  app_test::RunOnUiThread([&] {
    host = new ChatHost();
    host->Create(nullptr, L"bubbles", WS_POPUP, 0, true, RECT{100, 100, 100 + width, 100 + height});
    ::ShowWindow(host->GetHWND(), SW_SHOWNOACTIVATE);
  });
  return host;
}

void CloseHost(ChatHost* host) {
  app_test::RunOnUiThread([host] {
    if (::IsWindow(host->GetHWND())) ::DestroyWindow(host->GetHWND());
  });
  app_test::FlushUiThread();
}

void PaintNow(ChatHost* host) {
  host->SetArrange(true);
  ::RedrawWindow(host->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // The layered window paints on its posted WM_PAINT.
  ::SendMessageW(host->GetHWND(), WM_PAINT, 0, 0);
}

RECT OnScreen(ChatHost* host, ui::Control* control) {
  RECT rc = control->GetPos();
  // Layout positions ignore scrolling: a control laid out at top 700 in a list scrolled by 200 is
  // seen at 500.
  const SIZE scroll = host->list->GetScrollPos();
  ::OffsetRect(&rc, -scroll.cx, -scroll.cy);
  return rc;
}

void ClickOn(ChatHost* host, ui::Control* control) {
  app_test::RunOnUiThread([&] {
    // Lays out first, so that a row added just before has its final rectangle when the middle is
    // taken.
    PaintNow(host);
    const RECT rc = OnScreen(host, control);
    const LPARAM point = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    HWND hwnd = host->GetHWND();
    ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, point);
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, point);
    // Handling the press may destroy the window, so the handle is tested again before the release.
    if (::IsWindow(hwnd)) ::SendMessageW(hwnd, WM_LBUTTONUP, 0, point);
  });
}

std::vector<std::wstring> VisibleOf(ui::Control* row, const std::vector<std::wstring>& names) {
  std::vector<std::wstring> visible;
  for (const std::wstring& name : names) {
    ui::Control* control = vel_comp::FindSubControlByName(row, name);
    if (control && control->IsVisible()) visible.push_back(name);
  }
  return visible;
}

DWORD PixelAt(ChatHost* host, int x, int y) {
  // No 0xRRGGBB colour has the top byte set, so a value left unread cannot pass for white,
  // 0xFFFFFF.
  DWORD rgb = 0xFFFFFFFF;
  app_test::ReadClientPixel(host, x, y, &rgb);
  return rgb;
}

DWORD EnsureMiscThread() {
  // A static initializer runs once, even with concurrent callers; later calls return the stored
  // id.
  static DWORD id = [] {
    auto* misc = new MiscThread(kThreadGlobalMisc, "Global Misc Thread");  // lives until the end
    misc->StartWithLoop(vbase::kDefaultMessageLoop);
    auto seen = std::make_shared<std::atomic<DWORD>>(0);
    // Posting is retried every 10 ms until the new thread accepts tasks. The task then stores its
    // thread id, and zero, never a valid id, means it has not run yet.
    while (!vbase::ThreadManager::PostTask(kThreadGlobalMisc, [seen] { *seen = ::GetCurrentThreadId(); })) {
      ::Sleep(10);
    }
    while (*seen == 0) ::Sleep(10);
    return seen->load();
  }();
  return id;
}

const std::vector<std::wstring>& StatusMarkNames() {
  static const std::vector<std::wstring> names = {
      L"status_sending", L"status_resend",     L"status_send_failed", L"status_loading",
      L"status_reload",  L"status_load_failed", L"status_receipt"};
  return names;
}

}  // namespace bubble_test
