/*
 * Checks how the message box answers and how it treats its owner window, using a plain skin. Each
 * test opens a box over a fresh parent, acts on it by control events or window messages on the UI
 * thread, and reads the answers that the callback has collected. The answer is posted, so the
 * queue must be flushed between the action and the check. The owner is disabled while the box is
 * open and must be enabled again on every way out tested here.
 */
#include "app/modal_wnd/msgbox.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/test_form.h"
#include "ui/core/control.h"
#include "ui/core/window.h"

namespace app_test {
namespace {

class MsgBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureToolkit();
    RunOnUiThread([&] {
      parent_ = new TestForm(L"MsgBoxParent", std::to_wstring(::GetTickCount()));
      ASSERT_TRUE(parent_->CreateAndShow());
      parent_hwnd_ = parent_->GetHWND();
    });
  }

  void TearDown() override {
    RunOnUiThread([&] {
      if (::IsWindow(parent_hwnd_))
        ::DestroyWindow(parent_hwnd_);
    });
  }

  // Shows a box over the parent and returns its toolkit window.
  ui::Window* Show(const std::wstring& yes, const std::wstring& no, bool with_callback = true) {
    ui::Window* box = nullptr;
    RunOnUiThread([&] {
      // An empty callback is passed on when none is wanted, which is the case that the last test
      // covers.
      MsgBoxCallback callback;
      if (with_callback)
        callback = [this](MsgBoxRet result) { answers_.push_back(result); };
      ShowMsgBox(parent_hwnd_, L"内容", L"提示", yes, no, callback);
      // ShowMsgBox is not asked for its window; it is looked up by class and owner. The toolkit
      // keeps its window object in the user data of the handle, so the cast is valid for this
      // class.
      for (HWND hwnd : FindUiThreadWindows(MsgBox::kClassName)) {
        if (::GetWindow(hwnd, GW_OWNER) == parent_hwnd_)
          box = reinterpret_cast<ui::Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      }
    });
    return box;
  }

  // Raises the click event directly, without mouse input, so it works wherever the box lies on the
  // screen.
  void Click(ui::Window* box, const wchar_t* name) {
    RunOnUiThread([&] { box->SendNotify(box->FindControl(name), ui::kEventClick); });
  }

  bool ParentEnabled() {
    bool enabled = false;
    RunOnUiThread([&] { enabled = ::IsWindowEnabled(parent_hwnd_) != FALSE; });
    return enabled;
  }

  TestForm* parent_ = nullptr;
  HWND parent_hwnd_ = nullptr;
  std::vector<MsgBoxRet> answers_;
};

struct ClickCase {
  const wchar_t* button;
  MsgBoxRet answer;
};

class MsgBoxClickTest : public MsgBoxTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(MsgBoxClickTest, AnswersThroughAPostedCallbackAndEnablesTheOwner) {
  ui::Window* box = Show(L"打开", L"取消");
  ASSERT_NE(nullptr, box);
  EXPECT_FALSE(ParentEnabled());
  // Taken before the click, because the box object may be deleted with its window and must not be
  // used afterwards.
  HWND box_hwnd = box->GetHWND();
  RunOnUiThread([&] {
    box->SendNotify(box->FindControl(GetParam().button), ui::kEventClick);
    // Posted: the answer comes after the current message.
    EXPECT_TRUE(answers_.empty());
  });
  FlushUiThread();
  EXPECT_EQ(std::vector<MsgBoxRet>{GetParam().answer}, answers_);
  EXPECT_TRUE(ParentEnabled());
  // The window may go later than the answer arrives, so its end is waited for instead of being
  // expected after the flush.
  EXPECT_TRUE(WaitOnUiThreadUntil([&] { return !::IsWindow(box_hwnd); }));
}

// The close button counts as a refusal, with the same answer as btn_no.
INSTANTIATE_TEST_SUITE_P(Buttons, MsgBoxClickTest,
                         ::testing::Values(ClickCase{L"btn_yes", kMsgBoxYes},
                                           ClickCase{L"btn_no", kMsgBoxNo},
                                           ClickCase{L"closebtn", kMsgBoxNo}),
                         [](const ::testing::TestParamInfo<ClickCase>& info) {
                           return std::to_string(info.index);
                         });

TEST_F(MsgBoxTest, TheOwnerStaysOpenWhileTheBoxIs) {
  ui::Window* box = Show(L"好", L"");
  ASSERT_NE(nullptr, box);
  // A disabled window takes no mouse or keyboard input but still receives sent messages, so
  // WM_CLOSE tests that the parent itself refuses to close.
  RunOnUiThread([&] {
    ::SendMessageW(parent_hwnd_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(::IsWindow(parent_hwnd_));
  });
  Click(box, L"btn_yes");
}

TEST_F(MsgBoxTest, ClosingTheBoxOtherwiseAnswersNoAndEnablesTheOwner) {
  ui::Window* box = Show(L"好", L"不");
  ASSERT_NE(nullptr, box);
  HWND box_hwnd = box->GetHWND();
  // Goes past the buttons: the box must still give exactly one answer, No, so that the caller is
  // not left waiting.
  RunOnUiThread([&] { ::SendMessageW(box_hwnd, WM_CLOSE, 0, 0); });
  FlushUiThread();
  EXPECT_EQ(std::vector<MsgBoxRet>{kMsgBoxNo}, answers_);
  EXPECT_TRUE(ParentEnabled());
  RunOnUiThread([&] { EXPECT_FALSE(::IsWindow(box_hwnd)); });
}

TEST_F(MsgBoxTest, EscapeDoesNotEndTheBox) {
  ui::Window* box = Show(L"好", L"不");
  ASSERT_NE(nullptr, box);
  // Sent to the box's own window, so the key does not depend on which window has the focus.
  RunOnUiThread([&] { ::SendMessageW(box->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0); });
  FlushUiThread();
  EXPECT_TRUE(answers_.empty());
  EXPECT_FALSE(ParentEnabled());
  // Proves that the box still works after the key: the one answer recorded comes from this click.
  Click(box, L"btn_no");
  FlushUiThread();
  EXPECT_EQ(std::vector<MsgBoxRet>{kMsgBoxNo}, answers_);
}

// Enabling the owner must not depend on the callback, or a box without one would leave its parent
// locked.
TEST_F(MsgBoxTest, WithoutCallbackAClickOnlyClosesTheBox) {
  ui::Window* box = Show(L"好", L"", false);
  ASSERT_NE(nullptr, box);
  HWND box_hwnd = box->GetHWND();
  Click(box, L"btn_yes");
  FlushUiThread();
  EXPECT_TRUE(ParentEnabled());
  EXPECT_TRUE(WaitOnUiThreadUntil([&] { return !::IsWindow(box_hwnd); }));
}

}  // namespace
}  // namespace app_test
