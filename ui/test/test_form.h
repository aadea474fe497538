#ifndef UI_TEST_TEST_FORM_H_
#define UI_TEST_TEST_FORM_H_

#include <string>

#include "ui/core/control.h"
#include "ui/core/window_impl_base.h"
#include "ui/render/render_helper.h"
#include "ui/test/test_util.h"

namespace ui_test {

// A control of the test's own that draws a text, made through the form's
// create-control hook.
class TestText : public ui::Control {
 public:
  void SetAttribute(const std::wstring& name, const std::wstring& value) override {
    if (name == L"text") {
      text_ = value;
      Invalidate();
      return;
    }
    ui::Control::SetAttribute(name, value);
  }
  void PaintText(HDC dc) override {
    ui::RenderHelper::DrawText(dc, GetPos(true), text_, 0xFF000000, 1,
                               DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  }

 private:
  std::wstring text_;
};

class TestForm : public ui::WindowImplBase {
 public:
  explicit TestForm(const std::wstring& file) : file_(file) {}
  std::wstring GetWindowClassName() const override { return L"UiTestForm"; }
  std::wstring GetSkinFolder() override { return L"ui_test"; }
  std::wstring GetSkinFile() override { return file_; }
  ui::Control* CreateControl(const std::wstring& tag) override {
    if (tag == L"TestText") return new TestText();
    return nullptr;
  }
  void InitWindow() override { init_called = true; }
  void OnFinalMessage(HWND hwnd) override {
    if (destroyed_flag) *destroyed_flag = true;
    ui::WindowImplBase::OnFinalMessage(hwnd);
  }

  bool init_called = false;
  bool* destroyed_flag = nullptr;

 private:
  std::wstring file_;
};

// Writes |skin| as the theme's ui_test\|file|, opens a layered form of it
// (or one with its shadow drawn apart) with its top left corner at |corner|
// and shows it without taking the focus; null when the window could not be
// made.
inline TestForm* ShowTestForm(const std::wstring& file, const std::string& skin, POINT corner,
                              bool separate_shadow = false) {
  EnsureToolkit();
  WriteSkin(L"ui_test", file, skin);
  auto* form = new TestForm(file);
  form->SetSeparateShadow(separate_shadow);
  if (!form->Create(nullptr, file.c_str(), WS_POPUP, 0, true, RECT{corner.x, corner.y, corner.x, corner.y})) {
    delete form;
    return nullptr;
  }
  ::ShowWindow(form->GetHWND(), SW_SHOWNOACTIVATE);
  return form;
}

}  // namespace ui_test

#endif  // UI_TEST_TEST_FORM_H_
