/*
 * Lookup and state helpers that accept a null control, and message boxes whose answer callbacks
 * allow for a parent or owner that is gone by then.
 */
#include "gui/team_info/team_ui_util.h"

#include "app/modal_wnd/msgbox.h"
#include "module/service/lang_text.h"
#include "ui/core/box.h"
#include "ui/core/control.h"

namespace vel_comp {

ui::Control* FindNamedControl(ui::Control* root, const std::wstring& name) {
  if (!root) return nullptr;
  if (root->GetName() == name) return root;
  // Only a box has children to search; any other control that did not match ends this branch.
  auto* box = dynamic_cast<ui::Box*>(root);
  if (!box) return nullptr;
  for (int i = 0; i < box->GetCount(); ++i) {
    if (ui::Control* found = FindNamedControl(box->GetItemAt(i), name)) return found;
  }
  return nullptr;
}

void SetFadeVisible(ui::Control* control, bool visible) {
  if (control) control->SetFadeVisible(visible);
}

void SetEnabled(ui::Control* control, bool enabled) {
  if (control) control->SetEnabled(enabled);
}

void ShowTip(HWND parent, const std::wstring& content) {
  ShowMsgBox(parent, content, LangText(L"STRID_TEAM_TIP_TITLE"), LangText(L"STRID_UI_OK"), L"",
             [parent](MsgBoxRet) {
               // The parent may have been destroyed while the box was open, so its handle is
               // checked first.
               if (::IsWindow(parent)) ::SetForegroundWindow(parent);
             });
}

void AskToConfirm(HWND parent, const std::wstring& content, vbase::SupportWeakCallback* owner,
                  const std::function<void()>& confirmed) {
  // The lambda holds its own copy of |confirmed|, so it does not depend on the caller's reference
  // staying valid until the answer.
  auto on_answer = owner->ToWeakCallback([confirmed](MsgBoxRet ret) {
    if (ret == kMsgBoxYes) confirmed();
  });
  ShowMsgBox(parent, content, LangText(L"STRID_TEAM_TIP_TITLE"), LangText(L"STRID_UI_OK"),
             LangText(L"STRID_UI_CANCEL"), on_answer);
}

}  // namespace vel_comp
