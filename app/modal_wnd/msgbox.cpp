/*
 * Builds a message box window, disables its parent and delivers one answer as a posted task. A
 * button click goes through OnClicked and EndMsgBox, which closes the box and posts the answer;
 * any other way of closing arrives in OnClose, which answers no. Both paths share answered_, so
 * that the callback is not posted twice, and both give the owner back its input. The setters need
 * the controls that InitWindow looks up.
 */
#include "app/modal_wnd/msgbox.h"

#include "app/thread_ids.h"
#include "base/framework/thread_manager.h"
#include "ui/core/box.h"
#include "ui/core/control.h"
#include "ui/core/event_args.h"

const wchar_t MsgBox::kClassName[] = L"MsgBox";

void ShowMsgBox(HWND parent, const std::wstring& content, const std::wstring& title,
                const std::wstring& yes, const std::wstring& no,
                const MsgBoxCallback& callback) {
  MsgBox* box = new MsgBox();
  HWND hwnd = box->Create(parent, L"", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
                          0, true);
  // Without a window the callback is never called; the parent stays usable, as only ShowModal
  // disables it.
  if (!hwnd)
    return;
  box->SetTitle(title);
  box->SetContent(content);
  box->SetButtons(yes, no);
  box->ShowModal(parent, callback);
}

void MsgBox::InitWindow() {
  title_ = FindControl(L"title");
  content_ = FindControl(L"content");
  btn_yes_ = FindControl(L"btn_yes");
  btn_no_ = FindControl(L"btn_no");
  // Attached to the root, so one handler receives the clicks that bubble up from the controls and
  // tells them apart by name.
  GetRoot()->AttachBubbledEvent(ui::kEventClick,
                                vbase::BindWeakMember(&MsgBox::OnClicked, this,
                                                      std::placeholders::_1));
}

void MsgBox::SetTitle(const std::wstring& title) {
  if (title_)
    title_->SetAttribute(L"text", title);
}

void MsgBox::SetContent(const std::wstring& content) {
  if (!content_)
    return;
  content_->SetAttribute(L"text", content);
  // The content grows to its natural height at its fixed width, so that the
  // whole text is laid out.
  SIZE natural = content_->EstimateSize(SIZE{content_->GetFixedWidth(), 0});
  content_->SetFixedHeight(natural.cy);
}

// The yes button takes the focus whenever it has a text; the no button gets it only when it stands
// alone.
void MsgBox::SetButtons(const std::wstring& yes, const std::wstring& no) {
  if (btn_yes_) {
    if (!yes.empty()) {
      btn_yes_->SetAttribute(L"text", yes);
      btn_yes_->SetFadeVisible(true);
      btn_yes_->SetFocus();
    } else {
      btn_yes_->SetFadeVisible(false);
    }
  }
  if (btn_no_) {
    if (!no.empty()) {
      btn_no_->SetAttribute(L"text", no);
      btn_no_->SetFadeVisible(true);
      if (yes.empty())
        btn_no_->SetFocus();
    } else {
      btn_no_->SetFadeVisible(false);
    }
  }
}

void MsgBox::ShowModal(HWND parent, const MsgBoxCallback& callback) {
  callback_ = callback;
  // Disabling the parent is what makes the box modal: no message loop runs here, and the call
  // returns while the box is still open.
  if (parent)
    ::EnableWindow(parent, FALSE);
  CenterWindow();
  if (::IsWindow(hwnd_))
    ::ShowWindow(hwnd_, SW_SHOWNORMAL);
}

bool MsgBox::OnClicked(ui::EventArgs* event) {
  // An event without a sender gets an empty name, which matches no button.
  std::wstring name = event->sender ? event->sender->GetName() : std::wstring();
  if (name == L"btn_yes")
    EndMsgBox(kMsgBoxYes);
  else if (name == L"btn_no" || name == L"closebtn")
    EndMsgBox(kMsgBoxNo);
  return true;
}

void MsgBox::EndMsgBox(MsgBoxRet result) {
  // Ignores a further click that arrives after the box has been answered.
  if (answered_)
    return;
  Close(0);
  PostAnswer(result);
}

void MsgBox::PostAnswer(MsgBoxRet result) {
  // Set before the callback is checked, so a box without a callback counts as answered too.
  answered_ = true;
  if (!callback_)
    return;
  MsgBoxCallback callback = callback_;
  // Runs after the current message, never inside this call.
  vbase::ThreadManager::PostTask(kThreadUI, [callback, result]() { callback(result); });
}

void MsgBox::EnableOwner() {
  // The owner is looked up through hwnd_, so this has to run while the box's window still exists.
  // Enabling the owner before the box goes also lets Windows activate it instead of another
  // program's window.
  HWND owner = ::GetWindow(hwnd_, GW_OWNER);
  if (owner) {
    ::EnableWindow(owner, TRUE);
    ::SetFocus(owner);
  }
}

void MsgBox::Close(UINT code) {
  EnableOwner();
  ui::WindowImplBase::Close(code);
}

LRESULT MsgBox::OnClose(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  // Closed some other way than its buttons (the system's close key, for
  // example): the owner comes back and the answer is that of the close
  // button.
  EnableOwner();
  // After a button click the answer is already posted, and only the owner's state is restored
  // again.
  if (!answered_)
    PostAnswer(kMsgBoxNo);
  // Leaves the message unhandled, so that the normal closing goes on.
  handled = false;
  return 0;
}

LRESULT MsgBox::OnKeyDown(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  // Only the buttons end a message box; Escape does nothing.
  handled = wparam == VK_ESCAPE;
  return 0;
}
