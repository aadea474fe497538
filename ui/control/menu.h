#ifndef UI_CONTROL_MENU_H_
#define UI_CONTROL_MENU_H_

#include <string>

#include "ui/box/list_box.h"
#include "ui/core/window_impl_base.h"

namespace ui {

// A pop-up menu built from a skin of the "menu" folder; it opens at a screen
// point inside the monitor and closes itself when it loses the focus, on
// Escape or when an entry is clicked. Always created with new; it deletes
// itself when its native window is gone.
class CMenuWnd : public WindowImplBase {
 public:
  CMenuWnd() = default;

  // |skin_file| must outlive the menu (callers pass string constants).
  // |direction| 0 opens downwards from the anchor, 1 upwards.
  void ShowPopup(const wchar_t* skin_file, int direction, int x, int y);
  // Sizes the menu to its content and moves it inside the monitor.
  BOOL PlacePopup();

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  std::wstring GetWindowClassName() const override { return L"MenuWnd"; }
  Control* CreateControl(const std::wstring& tag) override;
  std::wstring GetSkinFolder() override { return L"menu"; }
  std::wstring GetSkinFile() override { return skin_file_ ? skin_file_ : L""; }

  // The anchor as ShowPopup stored it.
  POINT GetAnchor() const { return POINT{anchor_x_, anchor_y_}; }

 private:
  HWND owner_ = nullptr;
  int anchor_x_ = 0;
  int anchor_y_ = 0;
  int direction_ = 0;
  const wchar_t* skin_file_ = nullptr;
};

// One menu entry: a list item that closes its menu once it was clicked.
class CMenuElementUI : public ListContainerElement {
 public:
  bool ButtonUp(EventArgs& event) override;
};

}  // namespace ui

#endif  // UI_CONTROL_MENU_H_
