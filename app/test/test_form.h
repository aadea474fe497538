// A form of the window tests: a WindowEx with an inline skin, a class name
// and window id chosen by the test, and a counter of Escape presses.
#ifndef APP_TEST_TEST_FORM_H_
#define APP_TEST_TEST_FORM_H_

#include <string>

#include "app/windows_manager/window_ex.h"

namespace app_test {

class TestForm : public vel_comp::WindowEx {
 public:
  static const wchar_t kClassName[];

  TestForm() : class_name_(kClassName), window_id_(kClassName) {}
  TestForm(const std::wstring& class_name, const std::wstring& window_id)
      : class_name_(class_name), window_id_(window_id) {}

  std::wstring GetWindowClassName() const override { return class_name_; }
  std::wstring GetWindowId() const override { return window_id_; }
  // An empty folder makes the skin text itself the skin.
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override {
    return L"<Window size=\"300,200\"><VBox width=\"300\" height=\"200\"/></Window>";
  }
  void OnEsc(BOOL& handled) override {
    ++escapes;
    handled = keep_open_on_escape;
  }

  // Creates the native window without a parent; true when it exists.
  bool CreateAndShow() {
    HWND hwnd = Create(nullptr, class_name_.c_str(), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0,
                       false);
    if (!hwnd)
      return false;
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    return true;
  }

  int escapes = 0;
  bool keep_open_on_escape = false;

 private:
  std::wstring class_name_;
  std::wstring window_id_;
};

}  // namespace app_test

#endif  // APP_TEST_TEST_FORM_H_
