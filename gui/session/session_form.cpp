/*
 * Runs a chat window that keeps two sets of children in step: the entries of merge_list_ and the
 * session boxes in session_box_tab_, both looked up by session id as the control name.
 * CreateSessionBox adds to both, SetActiveSessionBox shows a page and records it in active_box_,
 * and CloseSessionBox removes a session and closes the window with the last one. HandleMessage
 * deals with a few messages itself and offers the rest to the active box before the base class.
 * Handling a message can end the window, so HandleMessage and the close-all loop test a weak flag
 * before they touch members again.
 */
#include "gui/session/session_form.h"

#include <gdiplus.h>
#include <richedit.h>

#include <algorithm>
#include <cwctype>

#include "app/modal_wnd/msgbox.h"
#include "base/framework/thread_manager.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/control/bubbles/message_link.h"
#include "gui/session/custom_layout.h"
#include "gui/session/merge_item.h"
#include "gui/session/session_box.h"
#include "gui/session/session_manager.h"
#include "gui/session/taskbar/taskbar_tab_item.h"
#include "ui/box/list_box.h"
#include "ui/box/tab_box.h"
#include "ui/core/global_resources.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_comp {

// The class name carries three s, as the windows manager has always known it.
const wchar_t SessionForm::kClassName[] = L"SesssionForm";

namespace {

// Sent by the shell once the window's taskbar button exists (and again
// when Explorer restarts).
UINT TaskbarButtonCreatedMessage() {
  // The shell's message has no fixed number; registering the same string yields the same value for
  // the whole Windows session, so asking once is enough.
  static const UINT message = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
  return message;
}

ui::Control* ChildNamed(ui::Box* box, const std::wstring& name) {
  if (!box) return nullptr;
  for (int i = 0; i < box->GetCount(); ++i) {
    if (box->GetItemAt(i)->GetName() == name) return box->GetItemAt(i);
  }
  return nullptr;
}

std::wstring LangText(const wchar_t* id, const wchar_t* fallback) {
  std::wstring text = ui::MutiLanSupport::GetInstance()->GetStringById(id);
  return text.empty() ? fallback : text;
}

}  // namespace

SessionForm::~SessionForm() {
  // WM_SETICON only lends the icon to the window, so the form still owns it and frees it here.
  if (icon_) ::DestroyIcon(icon_);
}

ui::Control* SessionForm::CreateControl(const std::wstring& tag) {
  if (tag == L"CustomTabBox") return new ui::TabBox(new CustomLayout());
  return nullptr;
}

void SessionForm::InitWindow() {
  GetRoot()->AttachBubbledEvent(ui::kEventAll, [](ui::EventArgs*) { return true; });
  GetRoot()->AttachBubbledEvent(ui::kEventClick,
                                vbase::BindWeakMember(&SessionForm::OnClicked, this, std::placeholders::_1));
  // Either cast gives null if the skin lacks the control or has another type under that name,
  // which is why later methods test these pointers.
  merge_list_ = dynamic_cast<ui::ListBox*>(FindControl(L"merge_list"));
  session_box_tab_ = dynamic_cast<ui::TabBox*>(FindControl(L"session_box_tab"));
  if (merge_list_) {
    merge_list_->AttachEvent(ui::kEventSelect,
                             vbase::BindWeakMember(&SessionForm::OnSelectMergeItem, this, std::placeholders::_1));
  }
  TaskbarButtonCreatedMessage();
  InitDragDrop();
}

bool SessionForm::OnClicked(ui::EventArgs* event) {
  if (!event->sender) return true;
  const std::wstring name = event->sender->GetName();
  if (name == L"btn_max_restore") {
    ::ShowWindow(GetHWND(), (::GetWindowLongW(GetHWND(), GWL_STYLE) & WS_MAXIMIZE) ? SW_RESTORE : SW_MAXIMIZE);
  } else if (name == L"btn_close") {
    // The button closes only the shown session. The question about closing all of them belongs to
    // WM_CLOSE, in OnClose.
    if (active_box_) CloseSessionBox(active_box_->GetSessionId());
  } else if (name == L"btn_min") {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  }
  return true;
}

bool SessionForm::OnSelectMergeItem(ui::EventArgs* event) {
  if (!merge_list_ || event->sender != merge_list_) return true;
  if (ui::Control* item = merge_list_->GetItemAt(merge_list_->GetCurSel())) SetActiveSessionBox(item->GetName());
  return true;
}

int SessionForm::GetBoxCount() const { return merge_list_ ? merge_list_->GetCount() : 0; }

// Tabs and boxes are looked up among the direct children only: a team
// chat's member rows bear their members' accounts as names, which are also
// the session ids of the one-to-one chats with them.
MergeItem* SessionForm::FindMergeItem(const std::wstring& session_id) const {
  return dynamic_cast<MergeItem*>(ChildNamed(merge_list_, session_id));
}

SessionBox* SessionForm::FindSessionBox(const std::wstring& session_id) const {
  return dynamic_cast<SessionBox*>(ChildNamed(session_box_tab_, session_id));
}

// Needs a non-null merge_list_ and an id that has no entry yet; CreateSessionBox checks both
// before calling.
MergeItem* SessionForm::AddMergeItem(const std::string& session_id, bool is_team) {
  auto* item = new MergeItem();
  ui::GlobalResources::FillBoxFromCachedXml(item, L"session/merge_item.xml");
  merge_list_->Add(item);
  item->AttachEvent(ui::kEventAll, vbase::BindWeakMember(&SessionForm::OnMergeItemEvent, this, std::placeholders::_1));
  item->InitControl(is_team, session_id);
  if (ui::Control* close = FindSubControl(item, L"merge_item_close")) {
    close->AttachEvent(ui::kEventClick, vbase::BindWeakMember(&SessionForm::OnMergeItemClose, this,
                                                              std::placeholders::_1, session_id));
  }
  return item;
}

// Moves only the highlight; ActiveSessionBox then switches the page itself. Ctrl+Tab in
// HandleMessage instead passes true as the last argument and leaves the switch to
// OnSelectMergeItem.
void SessionForm::SelectMergeItemQuietly(const std::wstring& session_id) {
  if (!merge_list_) return;
  if (MergeItem* item = FindMergeItem(session_id)) merge_list_->SelectItem(merge_list_->GetItemIndex(item), false, false);
}

// Returns null if a container is missing or the id already has an entry or a page, so a session
// appears at most once in the window. A session type of 1 makes a team entry.
SessionBox* SessionForm::CreateSessionBox(const std::string& session_id, int session_type) {
  const std::wstring id = vbase::UTF8ToUTF16(session_id);
  if (!merge_list_ || !session_box_tab_ || FindMergeItem(id) || FindSessionBox(id)) return nullptr;
  AddMergeItem(session_id, session_type == 1);
  auto* box = new SessionBox(session_id, session_type);
  session_box_tab_->Add(box);
  ui::GlobalResources::FillBoxFromCachedXml(box, L"session/session_box.xml");
  // FindSessionBox can find the page only once it bears this name, so it is set before OnBoxAdded
  // makes the box the shown one.
  box->SetName(id);
  box->InitSessionBox();
  OnBoxAdded(box);
  return box;
}

// An unknown or empty id returns false and leaves the shown page as it was. The highlight in
// merge_list_ is not moved here; callers that do not come from the list see to it.
bool SessionForm::SetActiveSessionBox(const std::wstring& session_id) {
  if (session_id.empty()) return false;
  SessionBox* box = FindSessionBox(session_id);
  if (!box) return false;
  session_box_tab_->SelectItem(session_box_tab_->GetItemIndex(box));
  active_box_ = box;
  // Selecting a tab reads what it holds.
  SetMergeItemUnread(box->GetSessionId(), 0);
  if (box->taskbar_item()) taskbar_manager_.SetTabActive(*box->taskbar_item());
  box->OnActivate();
  return true;
}

void SessionForm::ActiveSessionBox(const std::string& session_id) {
  if (session_id.empty()) return;
  ActiveWindow();
  const std::wstring id = vbase::UTF8ToUTF16(session_id);
  SelectMergeItemQuietly(id);
  SetActiveSessionBox(id);
}

void SessionForm::CloseSessionBox(const std::string& session_id) {
  if (session_id.empty() || !merge_list_) return;
  const std::wstring id = vbase::UTF8ToUTF16(session_id);
  if (MergeItem* item = FindMergeItem(id)) merge_list_->Remove(item);
  if (SessionBox* box = FindSessionBox(id)) {
    UnregisterTaskbarTab(box);
    box->UninitSessionBox();
    // Cleared before Remove, so active_box_ never points at a page that has left the container.
    if (active_box_ == box) active_box_ = nullptr;
    // The last page stays in the container and goes with the window. OnFinalMessage then visits it
    // again, so UnregisterTaskbarTab and UninitSessionBox must bear a second call for the same
    // box.
    if (session_box_tab_->GetCount() > 1) session_box_tab_->Remove(box);
  }
  // Going from two entries to one hides the list, and the code below carries on with the remaining
  // session. Going from one to none closes the window, where the argument 1 matches the value that
  // OnClose lets through without asking.
  if (merge_list_->GetCount() == 1) ShowMergeList(false);
  if (merge_list_->GetCount() == 0) {
    Close(1);
    return;
  }
  if (!active_box_) {
    // After the removal the list's selection may be missing or past the end; the first entry is
    // taken then.
    int selected = merge_list_->GetCurSel();
    if (selected < 0 || selected >= merge_list_->GetCount()) selected = 0;
    merge_list_->SelectItem(selected, false, false);
    if (ui::Control* item = merge_list_->GetItemAt(selected)) SetActiveSessionBox(item->GetName());
  }
  // The closed session may have been the one that needed the wide body or the list, so the size is
  // worked out anew.
  AdjustFormSize();
}

bool SessionForm::OnMergeItemClose(ui::EventArgs* event, const std::string& session_id) {
  if (event->sender && event->sender->GetName() == L"merge_item_close") CloseSessionBox(session_id);
  return false;
}

// Leaving |handled| false lets the close go ahead: for wparam 1, for an empty or missing list, and
// when no box is active. Otherwise the close is held back, and the window ends through
// CloseSessionBox once its last session is gone.
LRESULT SessionForm::OnClose(UINT, WPARAM wparam, LPARAM, bool& handled) {
  handled = false;
  if (wparam == 1 || !merge_list_ || merge_list_->GetCount() == 0 || !active_box_) return 0;
  handled = true;
  if (merge_list_->GetCount() == 1) {
    CloseSessionBox(active_box_->GetSessionId());
    return 0;
  }
  // The answer arrives through a weak callback, so it is dropped if the window has gone by then.
  // Until it comes, |handled| keeps the window open.
  ShowMsgBox(GetHWND(), LangText(L"STRID_SESSION_CLOSE_ALL", L"当前窗口包含多个会话，确定要关闭窗口吗？"),
             LangText(L"STRID_SESSION_TIP", L"提示"), LangText(L"STRID_SESSION_OK", L"确定"),
             LangText(L"STRID_SESSION_CANCEL", L"取消"),
             ToWeakCallback([this](MsgBoxRet ret) { OnCloseAllConfirmed(ret); }));
  return 0;
}

void SessionForm::OnCloseAllConfirmed(int result) {
  if (result != kMsgBoxYes) return;
  // Closing the last entry closes the window; stop reading members then.
  auto alive = GetWeakFlag();
  // Always takes the first entry, since each close shortens the list. The flag is a local and can
  // be tested even after the form is destroyed, but it must be tested first.
  while (!alive.expired() && merge_list_ && merge_list_->GetCount() > 0) {
    CloseSessionBox(vbase::UTF16ToUTF8(merge_list_->GetItemAt(0)->GetName()));
  }
}

LRESULT SessionForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == TaskbarButtonCreatedMessage()) {
    taskbar_manager_.Init(this);
    if (session_box_tab_) {
      for (int i = 0; i < session_box_tab_->GetCount(); ++i) {
        auto* box = dynamic_cast<SessionBox*>(session_box_tab_->GetItemAt(i));
        // A box can be added before the taskbar button exists, so its item has no manager yet.
        // Boxes that have one are skipped and not registered twice.
        if (box && box->taskbar_item() && !box->taskbar_item()->taskbar_manager()) RegisterTaskbarTab(box);
      }
    }
    return 1;
  }
  if (message == WM_ACTIVATE && LOWORD(wparam) != WA_INACTIVE && active_box_) {
    // The window came to the front: its shown tab is read.
    SetMergeItemUnread(active_box_->GetSessionId(), 0);
  }
  if (message == WM_KEYDOWN && wparam == VK_TAB && ::GetKeyState(VK_CONTROL) < 0) {
    if (merge_list_ && merge_list_->GetCount() > 0) {
      // Wraps around: with three entries 2 becomes (2 + 1) % 3 = 0, and a selection of -1 also
      // leads to 0.
      const int next = (merge_list_->GetCurSel() + 1) % merge_list_->GetCount();
      merge_list_->SelectItem(next, false, true);
    }
    return 0;
  }
  if (message == WM_KEYDOWN && wparam == VK_ESCAPE) {
    // Escape first closes the @-list the user is typing with.
    if (active_box_ && active_box_->HideAtListForm()) return 0;
    // During a drag in merge mode Escape is swallowed here without closing a session; the same key
    // makes SdkDropSource cancel the drag.
    if (!(SessionManager::GetInstance()->IsMergeMode() && SessionManager::GetInstance()->dragged_box())) {
      if (active_box_) {
        int cancel = 0;
        active_box_->CheckInputBeforeClose(cancel);
        // A nonzero |cancel| keeps the session open. active_box_ is tested again because the check
        // may have changed which box is active.
        if (cancel == 0 && active_box_) CloseSessionBox(active_box_->GetSessionId());
      }
    }
    return 0;
  }
  // Not laid out like the standard EN_LINK notification: wparam carries the code and lparam points
  // to the null-terminated address itself, not to an ENLINK structure. Senders must keep to this
  // form.
  if (message == WM_NOTIFY && wparam == EN_LINK && lparam) {
    if (OnLinkClick(reinterpret_cast<const wchar_t*>(lparam))) return 0;
  }
  if (active_box_ && message != WM_CLOSE && message != WM_DESTROY && message != WM_NCDESTROY) {
    bool handled = false;
    // The box may close its session, and the window with it, while handling the message. The local
    // flag reveals that, and the result is returned without touching members.
    auto alive = GetWeakFlag();
    const LRESULT result = active_box_->HandleMessage(message, wparam, lparam, handled);
    if (handled || alive.expired()) return result;
  }
  return WindowEx::HandleMessage(message, wparam, lparam);
}

bool SessionForm::OnLinkClick(const std::wstring& url) {
  // Only web and mail addresses leave the program (the bubbles' rule).
  return HandleMessageLinkClick(url);
}

void SessionForm::AdjustFormSize() {
  if (::IsZoomed(GetHWND())) return;
  bool wide = false;
  if (session_box_tab_) {
    for (int i = 0; i < session_box_tab_->GetCount(); ++i) {
      auto* box = dynamic_cast<SessionBox*>(session_box_tab_->GetItemAt(i));
      // One advanced team among the pages is enough, shown or not, so switching pages does not
      // change the width.
      if (box && box->IsAdvancedTeam()) wide = true;
    }
  }
  // For example, a wide body without the list and with a shadow of 10 on each side gives a window
  // of 740 + 20 = 760 by 600 + 20 = 620.
  const int body_width = wide ? kWideBodyWidth : kBodyWidth;
  const int list_width = merge_list_ && merge_list_->IsVisible() ? merge_list_->GetFixedWidth() : 0;
  const RECT shadow = GetShadowMargin();
  SetMinInfo(body_width, kBodyHeight);
  ::SetWindowPos(GetHWND(), nullptr, 0, 0, list_width + body_width + shadow.left + shadow.right,
                 kBodyHeight + shadow.top + shadow.bottom, SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
}

void SessionForm::SetMergeItemName(const std::string& session_id, const std::wstring& name) {
  if (MergeItem* item = FindMergeItem(vbase::UTF8ToUTF16(session_id))) item->SetTitle(name);
}

void SessionForm::SetMergeItemUnread(const std::string& session_id, int count) {
  if (MergeItem* item = FindMergeItem(vbase::UTF8ToUTF16(session_id))) item->SetUnread(count);
}

void SessionForm::OnNewMsg(SessionBox* box, bool create, bool notify, bool unread) {
  HWND hwnd = GetHWND();
  // In view means all of this at once: not just created, not minimised, the shown page, and a
  // visible window in the foreground. A message for a background page therefore counts as unread
  // even while the user works in this window.
  const bool in_view = !create && !::IsIconic(hwnd) && box == active_box_ && ::GetForegroundWindow() == hwnd &&
                       ::IsWindowVisible(hwnd);
  // A message the user does not see counts on its tab until the tab is
  // selected (or its window comes to the front with it shown).
  if (!in_view && unread) {
    if (MergeItem* item = FindMergeItem(vbase::UTF8ToUTF16(box->GetSessionId()))) item->SetUnread(item->unread() + 1);
  }
  if (create) {
    WINDOWPLACEMENT placement = {};
    // The current rectangle becomes the normal position, so restoring the minimised window brings
    // it back there. SW_SHOWMINNOACTIVE leaves the focus where the user is working. This path
    // returns before |notify| is looked at, so a new window flashes in either case.
    placement.length = sizeof(placement);
    ::GetWindowPlacement(hwnd, &placement);
    ::GetWindowRect(hwnd, &placement.rcNormalPosition);
    placement.showCmd = SW_SHOWMINNOACTIVE;
    ::SetWindowPlacement(hwnd, &placement);
    SessionManager::GetInstance()->FlashForNewMsg(box->GetSessionId());
    return;
  }
  if (!notify) return;
  if (!in_view) SessionManager::GetInstance()->FlashForNewMsg(box->GetSessionId());
}

void SessionForm::FlashTaskbar(SessionBox* box) {
  if (box && box->taskbar_item()) taskbar_manager_.SetTabActive(*box->taskbar_item());
  FLASHWINFO flash = {};
  flash.cbSize = sizeof(flash);
  flash.hwnd = GetHWND();
  // FLASHW_TRAY flashes the taskbar button only and does not bring the window forward.
  flash.dwFlags = FLASHW_TRAY;
  flash.uCount = 3;
  ::FlashWindowEx(&flash);
}

// Returns 0 when the icon is set or already made from this path, and -1 when the file is missing
// or cannot be decoded; the former icon then stays. GDI+ must have been started before.
int SessionForm::SetTaskbarIcon(const std::wstring& path) {
  // Each activation of the window sets it again: the picture is decoded
  // only when it is another one (a new photo comes under a new file name).
  if (icon_ && path == icon_path_) return 0;
  if (path.empty() || ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return -1;
  Gdiplus::GpBitmap* bitmap = nullptr;
  if (Gdiplus::DllExports::GdipCreateBitmapFromFile(path.c_str(), &bitmap) != Gdiplus::Ok || !bitmap) return -1;
  HICON icon = nullptr;
  Gdiplus::DllExports::GdipCreateHICONFromBitmap(bitmap, &icon);
  // The icon does not depend on the bitmap. GDI+ keeps the file locked until the bitmap is
  // disposed, so this comes before the check that may return early.
  Gdiplus::DllExports::GdipDisposeImage(bitmap);
  if (!icon) return -1;
  if (icon_) ::DestroyIcon(icon_);
  icon_ = icon;
  icon_path_ = path;
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  return 0;
}

void SessionForm::OnFinalMessage(HWND hwnd) {
  // Takes down the pages still held, including the last one that CloseSessionBox leaves in place.
  // The base call comes after everything that touches members.
  if (session_box_tab_) {
    for (int i = 0; i < session_box_tab_->GetCount(); ++i) {
      if (auto* box = dynamic_cast<SessionBox*>(session_box_tab_->GetItemAt(i))) {
        UnregisterTaskbarTab(box);
        box->UninitSessionBox();
      }
    }
  }
  active_box_ = nullptr;
  UninitDragDrop(hwnd);
  WindowEx::OnFinalMessage(hwnd);
}

}  // namespace vel_comp
