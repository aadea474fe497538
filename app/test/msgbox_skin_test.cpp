// The message box with the product's own skin (the box's behaviour is
// tested with a plain skin in msgbox_test.cpp).
#include "app/modal_wnd/msgbox.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/test/small_windows_support.h"
#include "app/test/test_form.h"
#include "ui/core/control.h"
#include "ui/core/window.h"

namespace app_test {
namespace {

// Each test gets a visible parent window to own its box. The tick count serves as the parent's id,
// to keep it apart from parents of other tests.
class MsgBoxSkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureProductToolkit();
    RunOnUiThread([&] {
      parent_ = new TestForm(L"MsgBoxSkinParent", std::to_wstring(::GetTickCount()));
      ASSERT_TRUE(parent_->CreateAndShow());
      parent_hwnd_ = parent_->GetHWND();
    });
  }

  void TearDown() override {
    RunOnUiThread([&] {
      // A test here may leave its box open, so boxes go first, while their owner still exists.
      for (HWND box : FindUiThreadWindows(MsgBox::kClassName))
        ::DestroyWindow(box);
      if (::IsWindow(parent_hwnd_))
        ::DestroyWindow(parent_hwnd_);
    });
  }

  ui::Window* Show(const std::wstring& content) {
    ui::Window* shown = nullptr;
    RunOnUiThread([&] {
      ShowMsgBox(parent_hwnd_, content, L"提示", L"确定", L"取消", MsgBoxCallback());
      for (HWND hwnd : FindUiThreadWindows(MsgBox::kClassName)) {
        // Other boxes may be open on the UI thread, so the new one is recognised by its owner.
        // Null is returned when none belongs to this parent.
        if (::GetWindow(hwnd, GW_OWNER) == parent_hwnd_)
          shown = ToolkitWindow(hwnd);
      }
    });
    return shown;
  }

  TestForm* parent_ = nullptr;
  HWND parent_hwnd_ = nullptr;
};

TEST_F(MsgBoxSkinTest, TheProductSkinHasEveryControlAndLaysOutLongTexts) {
  ui::Window* box = Show(L"确定要退出课堂吗？退出后本节课的举手、发言和白板状态都将被清除，"
                         L"需要重新进入课堂才能继续上课。");
  ASSERT_NE(nullptr, box);
  RunOnUiThread([&] {
    for (const wchar_t* name : {L"title", L"content", L"btn_yes", L"btn_no", L"closebtn"})
      EXPECT_NE(nullptr, box->FindControl(name)) << name;
    ui::Control* content = box->FindControl(L"content");
    // Three lines of the text at least, at the content's fixed width.
    EXPECT_GE(content->GetFixedHeight(), 3 * 16);
    EXPECT_TRUE(box->FindControl(L"btn_yes")->IsVisible());
    EXPECT_TRUE(box->FindControl(L"btn_no")->IsVisible());
  });
  // The background bits exist once the box has been painted. A screenshot taken earlier would have
  // nothing to copy.
  EXPECT_TRUE(WaitLong([&] { return box->GetBackgroundBits() != nullptr; }));
  RunOnUiThread([&] { SaveScreenshot(box, L"msgbox"); });
}

}  // namespace
}  // namespace app_test
