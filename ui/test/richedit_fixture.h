/*
 * Opens a small skinned window around a rich edit and drives it through posted messages, as a user
 * would. OpenForm has to come first: it writes the skin, creates the form and fills form_ and
 * hwnd_, which the other helpers use. Type and KeyDown post to the window and then pump, so the
 * effect can be checked once they return, while Send calls the control directly. TearDown destroys
 * the window.
 */
#ifndef UI_TEST_RICHEDIT_FIXTURE_H_
#define UI_TEST_RICHEDIT_FIXTURE_H_

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ui/richedit/rich_edit.h"
#include "ui/test/test_form.h"
#include "ui/test/test_util.h"

namespace ui_test {

// A rich edit whose modifier keys are what the test says, not the keyboard's
// (tests of several programs share one keyboard state).
class KeyRichEdit : public ui::RichEdit {
 public:
  // Virtual key codes that count as pressed. They stay pressed until the test erases them.
  std::set<int> held;

 protected:
  bool IsKeyHeld(int virtual_key) const override { return held.count(virtual_key) > 0; }
};

// A form that knows KeyRichEdit and records the link texts sent to it.
class RichEditForm : public TestForm {
 public:
  explicit RichEditForm(const std::wstring& file) : TestForm(file) {}
  ui::Control* CreateControl(const std::wstring& tag) override {
    if (tag == L"KeyRichEdit") return new KeyRichEdit();
    return TestForm::CreateControl(tag);
  }
  // The link text arrives as a string pointer in lparam, with EN_LINK in wparam. It is copied into
  // links, so it stays valid after the call.
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_NOTIFY && wparam == EN_LINK) {
      links.push_back(reinterpret_cast<const wchar_t*>(lparam));
      return 0;
    }
    return TestForm::HandleMessage(message, wparam, lparam);
  }
  std::vector<std::wstring> links;
};

class RichEditFixture : public testing::Test {
 protected:
  void OpenForm(const std::wstring& file, const std::string& body, int x = 120, int y = 120) {
    EnsureToolkit();
    WriteSkin(L"ui_test", file,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Window size=\"420,300\"><VBox bkcolor=\"white\">" +
                  body + "</VBox></Window>");
    form_ = new RichEditForm(file);
    hwnd_ = form_->Create(nullptr, L"richedit", WS_POPUP, 0, true, RECT{x, y, x, y});
    ASSERT_NE(hwnd_, nullptr);
    ::ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    // The window must be fully opaque before a test goes on.
    ASSERT_TRUE(PumpUntil([this] { return form_->GetWindowAlpha() == 255; }));
    PumpFor(30);
  }
  void TearDown() override {
    // The window may already be gone when the test ends.
    if (hwnd_ && ::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
    PumpFor(10);
  }
  template <typename T = ui::RichEdit>
  T* Find(const wchar_t* name) {
    // A control of another type gives null, just like a missing name.
    T* control = dynamic_cast<T*>(form_->FindControl(name));
    EXPECT_NE(control, nullptr);
    return control;
  }
  // Focuses |edit| the way a click would.
  void Focus(ui::RichEdit* edit) {
    edit->SetFocus();
    PumpFor(10);
  }
  void Type(const std::wstring& text) {
    for (wchar_t ch : text) ::PostMessageW(hwnd_, WM_CHAR, ch, 1);
    PumpFor(30);
  }
  void KeyDown(WPARAM key) {
    ::PostMessageW(hwnd_, WM_KEYDOWN, key, 1);
    PumpFor(20);
  }
  LRESULT Send(ui::RichEdit* edit, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    // Stays 0 when the control writes no result.
    LRESULT result = 0;
    edit->TxSendMessage(message, wparam, lparam, &result);
    return result;
  }

  RichEditForm* form_ = nullptr;
  HWND hwnd_ = nullptr;
};

}  // namespace ui_test

#endif  // UI_TEST_RICHEDIT_FIXTURE_H_
