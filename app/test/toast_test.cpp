/*
 * Shows real toasts over a parent window and checks their text, place, size and closing. The
 * fixture creates the parent on the UI thread, and Show finds the native window of each new toast,
 * through which the tests reach its controls. Whatever happens on a timer or after a later layout
 * is polled with WaitLong, while results of messages sent directly are checked at once.
 */
#include "app/toast/toast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/test/small_windows_support.h"
#include "app/test/test_form.h"
#include "ui/core/control.h"
#include "ui/core/window.h"
#include "ui/richedit/rich_edit.h"

namespace app_test {
namespace {

using vel_comp::Toast;

class ToastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureProductToolkit();
    RunOnUiThread([&] {
      // The tick count serves as the window id, to tell this parent from those of other tests.
      parent_ = new TestForm(L"ToastParent", std::to_wstring(::GetTickCount()));
      ASSERT_TRUE(parent_->CreateAndShow());
      parent_hwnd_ = parent_->GetHWND();
      // Away from the screen's edges, where a centred toast would be pushed
      // back into the work area.
      ::SetWindowPos(parent_hwnd_, nullptr, 300, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    });
  }

  void TearDown() override {
    RunOnUiThread([&] {
      // Toasts that have not yet closed by themselves are removed here, ahead of their owner, so
      // that none is left for the next test.
      for (HWND toast : FindUiThreadWindows(Toast::kClassName))
        ::DestroyWindow(toast);
      if (::IsWindow(parent_hwnd_))
        ::DestroyWindow(parent_hwnd_);
    });
  }

  // Shows a toast over the parent and returns its native window.
  HWND Show(const std::wstring& text) {
    HWND shown = nullptr;
    RunOnUiThread([&] {
      // ShowToast's result is not used; the new window is found by comparing the toast windows
      // before and after the call. This works with other toasts still open, and gives null when no
      // window was added.
      std::vector<HWND> before = FindUiThreadWindows(Toast::kClassName);
      Toast::ShowToast(text, parent_hwnd_);
      for (HWND hwnd : FindUiThreadWindows(Toast::kClassName)) {
        if (std::find(before.begin(), before.end(), hwnd) == before.end())
          shown = hwnd;
      }
    });
    return shown;
  }

  TestForm* parent_ = nullptr;
  HWND parent_hwnd_ = nullptr;
};

TEST_F(ToastTest, ShowsTheTextOverItsOwnerAndClosesByItself) {
  HWND hwnd = Show(L"对方撤回了一条消息");
  ASSERT_NE(nullptr, hwnd);
  RunOnUiThread([&] {
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    EXPECT_EQ(parent_hwnd_, ::GetWindow(hwnd, GW_OWNER));
    ui::Window* toast = ToolkitWindow(hwnd);
    auto* content = dynamic_cast<ui::RichEdit*>(toast->FindControl(L"content"));
    ASSERT_NE(nullptr, content);
    EXPECT_EQ(L"对方撤回了一条消息", content->GetText());
  });
  // Centred over the owner, also once it has been fitted to its text.
  EXPECT_TRUE(WaitLong([&] {
    RECT owner, rc;
    ::GetWindowRect(parent_hwnd_, &owner);
    ::GetWindowRect(hwnd, &rc);
    // Compares the horizontal centres and allows two pixels for rounding. The bitmap must exist
    // too, so the wait ends only once the toast has painted.
    return std::abs((owner.left + owner.right) / 2 - (rc.left + rc.right) / 2) <= 2 &&
           ToolkitWindow(hwnd)->GetBackgroundBits() != nullptr;
  }));
  EXPECT_TRUE(WaitLong([hwnd] { return !::IsWindow(hwnd); }));
}

TEST_F(ToastTest, ALongTextMakesTheContentAsTallAsItsLines) {
  HWND one_line = Show(L"已保存");
  // Two lines of twelve characters and a third that is meant to wrap, so at least three times the
  // height of the one-line toast is expected.
  HWND many_lines = Show(std::wstring(12, L'长') + L"\n" + std::wstring(12, L'文') + L"\n" +
                         L"The third line of a longer notice, long enough to wrap at least once.");
  ASSERT_NE(nullptr, one_line);
  ASSERT_NE(nullptr, many_lines);
  RunOnUiThread([&] {
    auto* short_content =
        dynamic_cast<ui::RichEdit*>(ToolkitWindow(one_line)->FindControl(L"content"));
    auto* long_content =
        dynamic_cast<ui::RichEdit*>(ToolkitWindow(many_lines)->FindControl(L"content"));
    ASSERT_NE(nullptr, short_content);
    ASSERT_NE(nullptr, long_content);
    // The fixed height has to equal what the text needs at the content's fixed width, so no line
    // is cut off.
    EXPECT_EQ(long_content->GetNaturalSize(long_content->GetFixedWidth()).cy,
              long_content->GetFixedHeight());
    EXPECT_GE(long_content->GetFixedHeight(), 3 * short_content->GetFixedHeight());
  });
  // The window grows with its text.
  EXPECT_TRUE(WaitLong([&] {
    RECT a, b;
    ::GetWindowRect(one_line, &a);
    ::GetWindowRect(many_lines, &b);
    // The window must be more than 32 pixels taller than the short one, not just its content.
    return (b.bottom - b.top) > (a.bottom - a.top) + 2 * 16;
  }));
  RunOnUiThread([&] {
    // The toast may have closed by itself during the wait, and a closed one cannot be painted.
    if (::IsWindow(many_lines))
      SaveScreenshot(ToolkitWindow(many_lines), L"toast");
  });
}

TEST_F(ToastTest, EscapeOrTheCloseButtonEndsAToastEarly) {
  HWND by_escape = Show(L"一");
  HWND by_button = Show(L"二");
  // Gets neither key nor click and has to go away by itself, after the other two have been ended.
  HWND untouched = Show(L"三");
  RunOnUiThread([&] {
    ::SendMessageW(by_escape, WM_KEYDOWN, VK_ESCAPE, 0);
    ui::Window* toast = ToolkitWindow(by_button);
    toast->SendNotify(toast->FindControl(L"close_btn"), ui::kEventClick);
  });
  EXPECT_TRUE(WaitLong([&] { return !::IsWindow(by_escape) && !::IsWindow(by_button); }));
  EXPECT_TRUE(WaitLong([&] { return !::IsWindow(untouched); }));
}

TEST_F(ToastTest, TheCloseButtonShowsWhileTheMouseIsOverTheToast) {
  HWND hwnd = Show(L"提示");
  ASSERT_NE(nullptr, hwnd);
  RunOnUiThread([&] {
    ui::Control* close = ToolkitWindow(hwnd)->FindControl(L"close_btn");
    ASSERT_NE(nullptr, close);
    EXPECT_FALSE(close->IsVisible());
    ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    // SendMessage returns after the message has been handled, so the button's state can be checked
    // without waiting.
    EXPECT_TRUE(close->IsVisible());
    // Left with the cursor outside the toast.
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    ::SetCursorPos(rc.right + 40, rc.bottom + 40);
    ::SendMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
  });
  EXPECT_TRUE(WaitLong([&] {
    ui::Window* toast = ToolkitWindow(hwnd);
    // A toast that has closed in the meantime also ends the wait: ToolkitWindow returns null for
    // it, and there is no button left to ask.
    return !toast || !toast->FindControl(L"close_btn")->IsVisible();
  }));
}

}  // namespace
}  // namespace app_test
