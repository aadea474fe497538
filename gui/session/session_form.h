// The top-level chat window: one or more session boxes as pages of a tab
// container and, while it holds several, a list of entries on the left to
// switch between them. It sizes itself to its content (550 wide, 740 with
// an advanced team's member panel), minimises and flashes for conversations
// that a message opened, cycles with Ctrl+Tab, closes the active session on
// Escape, asks before closing several sessions and opens clicked web links.
// UI thread only; reached through the session manager.
#ifndef GUI_SESSION_SESSION_FORM_H_
#define GUI_SESSION_SESSION_FORM_H_

#include <windows.h>

#include <string>

#include "app/windows_manager/window_ex.h"

namespace ui {
class ListBox;
class TabBox;
struct EventArgs;
}  // namespace ui

namespace vel_comp {

class MergeItem;
class SessionBox;

class SessionForm : public WindowEx {
 public:
  static const wchar_t kClassName[];
  static const int kBodyWidth = 550;
  static const int kWideBodyWidth = 740;
  static const int kBodyHeight = 600;

  SessionForm() = default;
  ~SessionForm() override;

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  std::wstring GetWindowClassName() const override { return kClassName; }
  void OnFinalMessage(HWND hwnd) override;
  void InitWindow() override;
  ui::Control* CreateControl(const std::wstring& tag) override;
  LRESULT OnClose(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  std::wstring GetSkinFolder() override { return L"session"; }
  std::wstring GetSkinFile() override { return L"session_form.xml"; }
  std::wstring GetWindowId() const override { return kClassName; }

  SessionBox* CreateSessionBox(const std::string& session_id, int session_type);
  void CloseSessionBox(const std::string& session_id);
  void ActiveSessionBox(const std::string& session_id);
  bool SetActiveSessionBox(const std::wstring& session_id);
  SessionBox* FindSessionBox(const std::wstring& session_id) const;
  MergeItem* FindMergeItem(const std::wstring& session_id) const;
  void SetMergeItemName(const std::string& session_id, const std::wstring& name);
  void SetMergeItemUnread(const std::string& session_id, int count);
  void OnNewMsg(SessionBox* box, bool create, bool notify);
  void FlashTaskbar(SessionBox* box);
  int SetTaskbarIcon(const std::wstring& path);
  void AdjustFormSize();
  bool OnLinkClick(const std::wstring& url);

  SessionBox* active_box() const { return active_box_; }
  int GetBoxCount() const;
  ui::ListBox* merge_list() const { return merge_list_; }

 private:
  bool OnClicked(ui::EventArgs* event);
  bool OnSelectMergeItem(ui::EventArgs* event);
  bool OnMergeItemClose(ui::EventArgs* event, const std::string& session_id);
  void OnCloseAllConfirmed(int result);
  MergeItem* AddMergeItem(const std::string& session_id, bool is_team);
  void SelectMergeItemQuietly(const std::wstring& session_id);

  HICON icon_ = nullptr;
  ui::ListBox* merge_list_ = nullptr;
  ui::TabBox* session_box_tab_ = nullptr;
  SessionBox* active_box_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_SESSION_FORM_H_
