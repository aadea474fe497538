// A handler may destroy its own window while the window's routing of that
// very message is still on the stack. The form lives in the guarded heap,
// so any read of it after it was freed ends the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/test/control_fixture.h"
#include "ui/test/guarded_heap.h"

namespace {

const char kDestroySkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,100" shadowattached="false">
  <VBox bkcolor="white">
    <Button name="button" width="80" height="30" bkcolor="red"/>
  </VBox>
</Window>
)";

struct Step {
  UINT message;
  bool on_button;  // at the button's centre, or in the empty part below it
};

struct DestroyCase {
  const char* name;
  ui::EventType event;  // whose handler destroys the window
  std::vector<Step> steps;
};

const DestroyCase kDestroyCases[] = {
    // The close button of a form: the click comes out of WM_LBUTTONUP.
    {"click", ui::kEventClick, {{WM_LBUTTONDOWN, true}, {WM_LBUTTONUP, true}}},
    // The mouse-move path: entering and leaving a control.
    {"mouse_enter", ui::kEventMouseEnter, {{WM_MOUSEMOVE, true}}},
    {"mouse_leave", ui::kEventMouseLeave, {{WM_MOUSEMOVE, true}, {WM_MOUSEMOVE, false}}},
    {"button_down", ui::kEventMouseButtonDown, {{WM_LBUTTONDOWN, true}}},
};

void PrintTo(const DestroyCase& c, std::ostream* os) { *os << c.name; }

class WindowDestroyTest : public ui_test::ControlFixture,
                          public testing::WithParamInterface<DestroyCase> {};

TEST_P(WindowDestroyTest, HandlerDestroysItsOwnWindow) {
  const DestroyCase& c = GetParam();
  ui_test::ParkCursor();
  ui_test::GuardedHeapScope guard;
  OpenForm(L"destroy.xml", kDestroySkin);
  ASSERT_TRUE(ui_test::GuardedHeapScope::IsGuarded(form_));
  bool destroyed = false;
  form_->destroyed_flag = &destroyed;
  ui::Control* button = Find<ui::Control>(L"button");
  ASSERT_NE(button, nullptr);
  HWND hwnd = hwnd_;
  int handled = 0;
  button->AttachEvent(c.event, [hwnd, &handled](ui::EventArgs*) {
    ++handled;
    ::DestroyWindow(hwnd);
    return true;
  });
  RECT rc = button->GetPos();
  const LPARAM on_button = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  const LPARAM below = MAKELPARAM((rc.left + rc.right) / 2, rc.bottom + 20);
  for (const Step& step : c.steps) {
    ASSERT_TRUE(::IsWindow(hwnd));
    ::SendMessageW(hwnd, step.message, step.message == WM_MOUSEMOVE ? 0 : MK_LBUTTON,
                   step.on_button ? on_button : below);
  }
  EXPECT_EQ(handled, 1);
  EXPECT_FALSE(::IsWindow(hwnd));
  // The form went once its routing had returned.
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(ui_test::GuardedHeapScope::IsFreed(form_));
  form_ = nullptr;
  hwnd_ = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Handlers, WindowDestroyTest, testing::ValuesIn(kDestroyCases),
                         [](const testing::TestParamInfo<DestroyCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
