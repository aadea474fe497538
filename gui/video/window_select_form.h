// The screen-share source picker: a small window listing the whole desktop,
// an area of the desktop that the teacher frames, and every capturable
// top-level window; the choice goes to the opener as (window, area).
#ifndef GUI_VIDEO_WINDOW_SELECT_FORM_H_
#define GUI_VIDEO_WINDOW_SELECT_FORM_H_

#include <windows.h>

#include <functional>
#include <list>
#include <string>

#include "app/windows_manager/window_ex.h"

namespace ui {
class EventArgs;
class ListBox;
}  // namespace ui

namespace vel_comp {

struct CaptureWindowInfo {
  HWND id;
  std::wstring title;
};

// Lists the top-level windows worth sharing, top of the z-order first; false,
// leaving |windows| as it was, when the system's enumeration fails.
bool EnumCaptureWindows(std::list<CaptureWindowInfo>* windows);
// Whether a top-level window is worth sharing, for a system of |os_version|
// (major x 100 + minor).
bool IsCaptureWindow(HWND window, int os_version);
// Major x 100 + minor of the system, from the version of its "ntdll.dll".
int GetOsVersion();
bool GetFileVersion(const wchar_t* file_path, int* major, int* minor, int* build, int* revision);

class WindowSelectForm : public WindowEx {
 public:
  typedef std::function<void(HWND window, bool area)> SelectCallback;

  WindowSelectForm();
  ~WindowSelectForm() override;

  std::wstring GetWindowClassName() const override { return L"WindowSelectForm"; }
  void InitWindow() override;
  std::wstring GetSkinFolder() override { return L"video"; }
  std::wstring GetSkinFile() override { return L"wnd_select.xml"; }
  std::wstring GetWindowId() const override { return L"WindowSelectForm"; }

  void SetSelectCallback(const SelectCallback& callback) { select_callback_ = callback; }
  void RefreshList();

 private:
  bool OnClicked(ui::EventArgs* event);

  SelectCallback select_callback_;
  ui::ListBox* wnd_list_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_VIDEO_WINDOW_SELECT_FORM_H_
