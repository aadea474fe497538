// The hidden proxy window of one session box: registered as a tab of its
// session window with the taskbar, so that every box has its own taskbar
// button. The Desktop Window Manager asks it for the box's thumbnail and
// live preview; picking or closing the tab activates or closes the box.
// The object deletes itself when its window is gone. UI thread only.
#ifndef GUI_SESSION_TASKBAR_TASKBAR_TAB_ITEM_H_
#define GUI_SESSION_TASKBAR_TASKBAR_TAB_ITEM_H_

#include <windows.h>

#include <string>

#include "base/callback/weak_callback.h"
#include "ui/core/window.h"

namespace ui {
class Control;
}

namespace vel_comp {

class TaskbarManager;

class TaskbarTabItem : public ui::Window {
 public:
  static const wchar_t kClassName[];  // "Vel.TaskbarItem"

  explicit TaskbarTabItem(ui::Control* box);
  ~TaskbarTabItem() override = default;

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  std::wstring GetWindowClassName() const override { return kClassName; }
  void OnFinalMessage(HWND hwnd) override;

  // Creates the proxy window titled with the session id (never shown) and
  // asks for iconic pictures for it.
  void Init(const std::wstring& session_id);
  // Destroys the proxy window; the object goes with it.
  void Destroy();

  bool supported() const { return supported_; }
  ui::Control* box() const { return box_; }
  TaskbarManager* taskbar_manager() const { return taskbar_manager_; }
  void set_taskbar_manager(TaskbarManager* manager) { taskbar_manager_ = manager; }
  // The size of the last picture handed to the Desktop Window Manager.
  SIZE last_thumbnail_size() const { return last_thumbnail_size_; }
  SIZE last_preview_size() const { return last_preview_size_; }

 private:
  bool registered() const { return supported_ && taskbar_manager_; }

  bool supported_ = false;
  ui::Control* box_ = nullptr;
  TaskbarManager* taskbar_manager_ = nullptr;
  SIZE last_thumbnail_size_ = {0, 0};
  SIZE last_preview_size_ = {0, 0};
};

}  // namespace vel_comp

#endif  // GUI_SESSION_TASKBAR_TASKBAR_TAB_ITEM_H_
