// Small helpers of the team windows: finding a named control inside a row
// that is not yet in a window, showing and enabling controls that a skin
// may lack, and confirmation boxes.
#ifndef GUI_TEAM_INFO_TEAM_UI_UTIL_H_
#define GUI_TEAM_INFO_TEAM_UI_UTIL_H_

#include <windows.h>

#include <cstdint>

#include <functional>
#include <string>

#include "app/windows_manager/windows_manager.h"
#include "base/callback/weak_callback.h"

namespace ui {
class Control;
}  // namespace ui

namespace vel_comp {

// A team record's "type" and a member record's "type".
const int kDiscussionGroup = 0;
const int kAdvancedTeam = 1;
const uint32_t kTeamMember = 0;
const uint32_t kTeamOwner = 1;
const uint32_t kTeamManager = 2;
// Bit 0 of a member's "bits": the member is not notified of the team's messages.
const uint64_t kMuteNotifyBit = 1;

// The first control named |name| under |root| (depth first), or null; it
// works before |root| joins a window.
ui::Control* FindNamedControl(ui::Control* root, const std::wstring& name);
template <typename T>
T* FindNamed(ui::Control* root, const std::wstring& name) {
  return dynamic_cast<T*>(FindNamedControl(root, name));
}

// Brings the open window of T under |window_id| forward, or opens |make()|
// centred with |caption| and |style|. Null when no window may open.
template <typename T, typename Make>
T* ActivateOrOpen(const std::wstring& window_id, const Make& make, const wchar_t* caption, DWORD style) {
  WindowsManager* manager = WindowsManager::GetInstance();
  if (auto* open = dynamic_cast<T*>(manager->GetWindow(T::kClassName, window_id))) {
    open->ActiveWindow();
    return open;
  }
  if (manager->IsRegistrationClosed()) return nullptr;
  T* form = make();
  if (!form->Create(nullptr, caption, style, 0)) {
    delete form;  // refused before a native window existed
    return nullptr;
  }
  form->CenterWindow();
  ::ShowWindow(form->GetHWND(), SW_SHOWNORMAL);
  return form;
}

void SetFadeVisible(ui::Control* control, bool visible);
void SetEnabled(ui::Control* control, bool enabled);

// A one-button box ("确定") over |parent| that brings |parent| back to the
// front when it is closed.
void ShowTip(HWND parent, const std::wstring& content);
// A "确定"/"取消" box over |parent|; |confirmed| runs only for "确定", and
// only while |owner| lives.
void AskToConfirm(HWND parent, const std::wstring& content, vbase::SupportWeakCallback* owner,
                  const std::function<void()>& confirmed);

}  // namespace vel_comp

#endif  // GUI_TEAM_INFO_TEAM_UI_UTIL_H_
