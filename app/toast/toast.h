// A short notice in a small window centred over another window; it closes
// by itself after five seconds, or earlier with its close button, Escape or
// a double click. Toasts are not registered with the windows manager and
// any number may be open at once.
#ifndef APP_TOAST_TOAST_H_
#define APP_TOAST_TOAST_H_

#include <windows.h>

#include <string>

#include "ui/core/window_impl_base.h"

namespace ui {
class Control;
class RichEdit;
struct EventArgs;
}  // namespace ui

namespace vel_comp {

class Toast : public ui::WindowImplBase {
 public:
  static const wchar_t kClassName[];
  static const int kAutoCloseMs = 5000;

  // Creates, fills, centres over |parent| and shows one toast. Call on the
  // UI thread.
  static void ShowToast(const std::wstring& text, HWND parent);

  Toast() = default;
  ~Toast() override = default;

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  std::wstring GetWindowClassName() const override { return kClassName; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  void InitWindow() override;
  std::wstring GetSkinFolder() override { return L"Toast"; }
  std::wstring GetSkinFile() override { return L"Toast.xml"; }
  virtual std::wstring GetWindowId() const { return kClassName; }

  void SetContent(const std::wstring& text);
  // Closes the toast five seconds from now, unless it is gone by then.
  void StartAutoClose();

 private:
  bool OnClicked(ui::EventArgs* event);

  ui::RichEdit* content_ = nullptr;
  ui::Control* close_btn_ = nullptr;
};

}  // namespace vel_comp

#endif  // APP_TOAST_TOAST_H_
