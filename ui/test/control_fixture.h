#ifndef UI_TEST_CONTROL_FIXTURE_H_
#define UI_TEST_CONTROL_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/core/control.h"
#include "ui/core/global_resources.h"
#include "ui/test/test_form.h"
#include "ui/test/test_util.h"

namespace ui_test {

// |file| with the process id before its extension: test programs may run
// side by side, and each writes its own skin files.
inline std::wstring UniqueName(const std::wstring& file) {
  size_t dot = file.rfind(L'.');
  std::wstring id = L"_" + std::to_wstring(::GetCurrentProcessId());
  return dot == std::wstring::npos ? file + id : file.substr(0, dot) + id + file.substr(dot);
}

// Opens a form from a skin text, shows it without activating it and waits
// for its first layout; records events by "<who>:<type>".
class ControlFixture : public testing::Test {
 protected:
  void OpenForm(const std::wstring& file, const std::string& skin, int x = 100, int y = 100) {
    EnsureToolkit();
    std::wstring own_file = UniqueName(file);
    skin_path_ = ui::GlobalResources::GetResourcePath() + WriteSkin(L"ui_test", own_file, skin);
    form_ = new TestForm(own_file);
    hwnd_ = form_->Create(nullptr, L"controls", WS_POPUP, 0, true, RECT{x, y, x, y});
    ASSERT_NE(hwnd_, nullptr);
    ::ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    ASSERT_TRUE(PumpUntil([this] { return form_->GetWindowAlpha() == 255; }));
    PumpFor(30);
  }
  void TearDown() override {
    if (hwnd_ && ::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
    PumpFor(10);
    if (!skin_path_.empty()) ::DeleteFileW(skin_path_.c_str());
  }

  // A client pixel as the form last painted it (0xRRGGBB), read from its
  // offscreen bitmap so that windows of other programs cannot cover it.
  DWORD PixelAt(int x, int y) {
    RECT client;
    ::GetClientRect(hwnd_, &client);
    const DWORD* bits = static_cast<const DWORD*>(form_->GetBackgroundBits());
    if (!bits || x < 0 || y < 0 || x >= client.right || y >= client.bottom) return 0xFFFFFFFF;
    return bits[(client.bottom - 1 - y) * client.right + x] & 0x00FFFFFF;
  }

  template <typename T>
  T* Find(const wchar_t* name) {
    T* control = dynamic_cast<T*>(form_->FindControl(name));
    EXPECT_NE(control, nullptr) << "no control named " << std::string(name, name + wcslen(name));
    return control;
  }

  ui::EventCallback Recorder(const std::string& who) {
    return [this, who](ui::EventArgs* event) {
      log_.push_back(who + ":" + std::to_string(event->type) + ":" +
                     std::to_string(static_cast<int>(event->wparam)) + ":" +
                     std::to_string(static_cast<int>(event->lparam)));
      return true;
    };
  }

  void Post(UINT message, int x, int y, WPARAM wparam = 0) {
    ::PostMessageW(hwnd_, message, wparam, MAKELPARAM(x, y));
    PumpFor(20);
  }
  void Click(int x, int y) {
    Post(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    Post(WM_LBUTTONUP, x, y);
  }
  // Lets pending layout and paint run.
  void Settle() { PumpFor(40); }

  TestForm* form_ = nullptr;
  HWND hwnd_ = nullptr;
  std::wstring skin_path_;
  std::vector<std::string> log_;
};

}  // namespace ui_test

#endif  // UI_TEST_CONTROL_FIXTURE_H_
