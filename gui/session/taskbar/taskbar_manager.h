// The taskbar side of one session window: the shell's taskbar list, with
// which the proxy windows of the window's session boxes are registered as
// its tabs, and the pictures of a box that the Desktop Window Manager asks
// those proxies for (a thumbnail of the box alone, and a live preview of
// the whole window showing that box). Pictures are rendered on request,
// also for boxes whose tab is not the one shown. UI thread only.
#ifndef GUI_SESSION_TASKBAR_TASKBAR_MANAGER_H_
#define GUI_SESSION_TASKBAR_TASKBAR_MANAGER_H_

#include <windows.h>
#include <shobjidl.h>

#include "base/callback/weak_callback.h"

namespace ui {
class Control;
}

namespace vel_comp {

class SessionForm;
class TaskbarTabItem;

// The size of a |width| x |height| picture fitted into |max_width| x
// |max_height| with its proportions kept (each side truncated).
SIZE FitPictureSize(int max_width, int max_height, int width, int height);
// A new top-down 32-bit DIB section, all pixels 0 (transparent), that the
// caller deletes with DeleteObject; null for empty sizes.
HBITMAP CreatePictureBitmap(int width, int height, void** bits);

class TaskbarManager : public vbase::SupportWeakCallback {
 public:
  TaskbarManager() = default;
  ~TaskbarManager() override;
  TaskbarManager(const TaskbarManager&) = delete;
  TaskbarManager& operator=(const TaskbarManager&) = delete;

  // Called on every "TaskbarButtonCreated": takes the taskbar list (once)
  // and lets the window's own button give way to its tabs.
  void Init(SessionForm* form);
  bool HasTaskbarList() const { return taskbar_list_ != nullptr; }

  // Registers the proxy window of |item| as a tab of the session window.
  bool RegisterTab(TaskbarTabItem& item);
  // Removes the tab of |item| and forgets it.
  void UnregisterTab(TaskbarTabItem& item);
  // Marks the tab of |item| as the window's active one.
  void SetTabActive(TaskbarTabItem& item);

  // New 32-bit bitmaps the caller deletes; null for empty sizes or no box.
  HBITMAP GenerateBoxThumbnail(ui::Control* box, int max_width, int max_height);
  HBITMAP GenerateBoxPreview(ui::Control* box);
  // |source_rect| of |source_dc| scaled into the middle of a transparent
  // max_width x max_height picture.
  HBITMAP ResizeBitmap(int max_width, int max_height, HDC source_dc, const RECT& source_rect);

  void OnTabItemActive(TaskbarTabItem& item);
  void OnTabItemClose(TaskbarTabItem& item);

 private:
  SessionForm* form_ = nullptr;
  ITaskbarList4* taskbar_list_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_TASKBAR_TASKBAR_MANAGER_H_
