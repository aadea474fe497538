// The top-level chat window: one or more session boxes as pages of a tab
// container and, while it holds several, a list of entries on the left to
// switch between them. It sizes itself to its content (550 wide, 740 with
// an advanced team's member panel), minimises and flashes for conversations
// that a message opened, cycles with Ctrl+Tab, closes the active session on
// Escape, asks before closing several sessions and opens clicked web links.
// Its sessions can be dragged by their tabs (or, alone, by the head image)
// into another session window or onto the desktop, and each has its own
// taskbar tab. UI thread only; reached through the session manager.
#ifndef GUI_SESSION_SESSION_FORM_H_
#define GUI_SESSION_SESSION_FORM_H_

#include <windows.h>
#include <oleidl.h>
#include <shobjidl.h>

#include <string>

#include "app/windows_manager/window_ex.h"
#include "gui/session/taskbar/taskbar_manager.h"

namespace ui {
class ListBox;
class TabBox;
struct EventArgs;
}  // namespace ui

namespace vel_comp {

class MergeItem;
class SessionBox;

class SessionForm : public WindowEx, public IDropTarget {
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
  // |unread|: the message counts on its tab while the tab is not in view.
  void OnNewMsg(SessionBox* box, bool create, bool notify, bool unread);
  void FlashTaskbar(SessionBox* box);
  int SetTaskbarIcon(const std::wstring& path);
  void AdjustFormSize();
  bool OnLinkClick(const std::wstring& url);

  SessionBox* active_box() const { return active_box_; }
  int GetBoxCount() const;
  ui::ListBox* merge_list() const { return merge_list_; }

  // ---- drop target and box dragging (session_form_dragdrop.cpp) ----
  // Registers the window as an OLE drop target; whether it now is one.
  bool InitDragDrop();
  // IDropTarget. The window's own COM face: its count only tells how many
  // references OLE and the shell hold; the window's life is its own, and
  // the registration ends when the window is destroyed.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD key_state, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD key_state, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD key_state, POINTL point, DWORD* effect) override;
  bool is_drop_target() const { return drop_registered_; }
  LONG drop_target_refs() const { return drop_refs_; }

  // The drag gesture on a tab and on the header of a window's only box.
  bool OnMergeItemEvent(ui::EventArgs* event);
  bool OnBoxHeaderEvent(ui::EventArgs* event);
  // A new 300 x 300 picture of |rect| of the window for the drag.
  HBITMAP GenerateDragImage(const RECT& rect);
  bool drag_started() const { return drag_started_; }
  void set_drag_started(bool started) { drag_started_ = started; }

  // The window's side of a box dragged out (the session manager drives).
  void OnBeforeDragSessionBox(const std::wstring& session_id);
  void OnAfterDragSessionBox(bool done);
  bool DetachSessionBox(SessionBox* box);
  bool AttachSessionBox(SessionBox* box);

  TaskbarManager& taskbar_manager() { return taskbar_manager_; }

 private:
  bool OnClicked(ui::EventArgs* event);
  bool OnSelectMergeItem(ui::EventArgs* event);
  bool OnMergeItemClose(ui::EventArgs* event, const std::string& session_id);
  void OnCloseAllConfirmed(int result);
  MergeItem* AddMergeItem(const std::string& session_id, bool is_team);
  void SelectMergeItemQuietly(const std::wstring& session_id);
  // A box just placed here: its taskbar tab, its header's drag handler,
  // the tab list, and it becomes the shown box.
  void OnBoxAdded(SessionBox* box);
  void AttachBoxHeaderHandler(SessionBox* box);
  void RegisterTaskbarTab(SessionBox* box);
  void UnregisterTaskbarTab(SessionBox* box);
  bool OnDragGesture(ui::EventArgs* event, bool header);
  void ShowMergeList(bool show);
  void UninitDragDrop(HWND hwnd);

  HICON icon_ = nullptr;
  std::wstring icon_path_;  // the picture |icon_| was made from
  ui::ListBox* merge_list_ = nullptr;
  ui::TabBox* session_box_tab_ = nullptr;
  SessionBox* active_box_ = nullptr;

  IDropTargetHelper* drop_helper_ = nullptr;
  bool drop_registered_ = false;
  LONG drop_refs_ = 0;
  bool drag_started_ = false;
  POINT drag_point_ = {0, 0};
  std::wstring dragged_out_id_;
  TaskbarManager taskbar_manager_;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_SESSION_FORM_H_
