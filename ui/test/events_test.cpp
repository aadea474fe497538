// Mouse messages posted to a form become control events: handler order,
// bubbling, hover and leave, the pressed control and focus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/core/box.h"
#include "ui/core/control.h"
#include "ui/test/test_form.h"
#include "ui/test/test_util.h"

namespace {

using ui::EventArgs;
using ui_test::TestForm;

// Posts mouse messages to a real form, or sends events straight to controls, and compares the
// handler calls with an expected order. In this skin the row fills the top 50 pixels with columns
// 50 wide, so x = 25 hits a, 75 hits b and 125 hits c inside c_box. The fixture shows the form,
// looks up these controls and logs "<who>:<type>" through Recorder; Post pumps messages before it
// returns, so the log can be read right after it. The EventDispatch tests need no form and build
// their own small trees.
const char kEventSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,100" shadowattached="false">
  <VBox name="root" bkcolor="white">
    <HBox name="row" height="50">
      <Control name="a" width="50" menu="true"/>
      <Control name="b" width="50"/>
      <Box name="c_box" width="50"><Control name="c"/></Box>
    </HBox>
  </VBox>
</Window>
)";

class EventsTest : public testing::Test {
 protected:
  void SetUp() override {
    form_ = ui_test::ShowTestForm(L"events.xml", kEventSkin, POINT{300, 200});
    ASSERT_NE(form_, nullptr);
    hwnd_ = form_->GetHWND();
    // The form fades in, so the tests wait for full alpha before they send input.
    ASSERT_TRUE(ui_test::PumpUntil([this] { return form_->GetWindowAlpha() == 255; }));
    a_ = form_->FindControl(L"a");
    b_ = form_->FindControl(L"b");
    c_ = form_->FindControl(L"c");
    row_ = dynamic_cast<ui::Box*>(form_->FindControl(L"row"));
    c_box_ = dynamic_cast<ui::Box*>(form_->FindControl(L"c_box"));
    ASSERT_TRUE(a_ && b_ && c_ && row_ && c_box_);
    // Keep the real pointer over the window so that leave tracking stays quiet.
    POINT pt = {10, 10};
    ::ClientToScreen(hwnd_, &pt);
    ::SetCursorPos(pt.x, pt.y);
    ui_test::PumpFor(50);
  }
  void TearDown() override {
    // TearDown also runs when SetUp failed half way; hwnd_ is then null or a real window, and
    // IsWindow rejects null.
    if (::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
    ui_test::ParkCursor();
  }

  // Records "<who>:<type>" for every event that reaches the handler.
  ui::EventCallback Recorder(const std::string& who, bool result = true) {
    // The name and result are copied into the handler, but the log is reached through this, so the
    // handler must not run once the fixture is gone.
    return [this, who, result](EventArgs* event) {
      log_.push_back(who + ":" + std::to_string(event->type));
      return result;
    };
  }
  void Post(UINT message, int x, int y, WPARAM wparam = 0) {
    ::PostMessageW(hwnd_, message, wparam, MAKELPARAM(x, y));
    ui_test::PumpFor(50);
  }
  // The log without mouse moves and hovers, which the real pointer and a
  // slow machine may add.
  std::vector<std::string> WithoutMoves() const {
    std::vector<std::string> result;
    for (const std::string& entry : log_) {
      // Compares the last three characters: "a:14" and "c:17" are dropped, "a:15" stays. The
      // length test comes first because size() - 3 would wrap around for a shorter entry.
      bool timing = entry.size() >= 3 && (entry.compare(entry.size() - 3, 3, ":14") == 0 ||
                                          entry.compare(entry.size() - 3, 3, ":17") == 0);
      if (!timing) result.push_back(entry);
    }
    return result;
  }

  TestForm* form_ = nullptr;
  HWND hwnd_ = nullptr;
  ui::Control* a_ = nullptr;
  ui::Control* b_ = nullptr;
  ui::Control* c_ = nullptr;
  ui::Box* row_ = nullptr;
  ui::Box* c_box_ = nullptr;
  std::vector<std::string> log_;
};

TEST_F(EventsTest, CodeHandlersRunBeforeSkinHandlersThenBubble) {
  // Moves onto a before the handlers are attached, so that entering it does not show up in the
  // log.
  Post(WM_MOUSEMOVE, 25, 25);
  // The skin handlers are attached before the code handlers, so the expected order cannot come
  // from the order of attaching.
  a_->AttachXmlEvent(ui::kEventAll, Recorder("skin"));
  a_->AttachEvent(ui::kEventAll, Recorder("code"));
  row_->AttachXmlBubbledEvent(ui::kEventAll, Recorder("bubble-skin"));
  row_->AttachBubbledEvent(ui::kEventAll, Recorder("bubble"));
  Post(WM_LBUTTONDOWN, 25, 25, MK_LBUTTON);
  Post(WM_LBUTTONUP, 25, 25);

  // setfocus bubbles to the row; buttondown and buttonup stay with the control.
  std::vector<std::string> expected = {"code:25",    "skin:25", "bubble:25", "bubble-skin:25",
                                       "code:18",    "skin:18", "code:19",   "skin:19"};
  EXPECT_EQ(WithoutMoves(), expected);
  EXPECT_EQ(form_->GetFocus(), a_);
  EXPECT_TRUE(a_->IsFocused());
  // The pointer is still over the control after the release, so it goes back to hot and not to
  // normal.
  EXPECT_EQ(a_->GetState(), ui::kControlStateHot);
}

TEST_F(EventsTest, HoverAndLeaveFollowThePointer) {
  Post(WM_MOUSEMOVE, 75, 25);  // start over b, whatever the pointer did before
  a_->AttachEvent(ui::kEventAll, Recorder("a"));
  c_->AttachEvent(ui::kEventAll, Recorder("c"));
  c_box_->AttachBubbledEvent(ui::kEventAll, Recorder("c_box"));

  Post(WM_MOUSEMOVE, 25, 25);
  EXPECT_EQ(form_->GetHoverControl(), a_);
  EXPECT_EQ(a_->GetState(), ui::kControlStateHot);
  Post(WM_MOUSEMOVE, 125, 25);
  EXPECT_EQ(form_->GetHoverControl(), c_);
  EXPECT_EQ(a_->GetState(), ui::kControlStateNormal);
  EXPECT_EQ(c_->GetState(), ui::kControlStateHot);
  // The box around the hovered control is hot as its ancestor.
  EXPECT_EQ(c_box_->GetState(), ui::kControlStateHot);
  // A hover notice ends tracking; a move re-arms it, as the pointer would.
  ::PostMessageW(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(125, 25));
  ::PostMessageW(hwnd_, WM_MOUSELEAVE, 0, 0);
  ui_test::PumpFor(50);
  EXPECT_EQ(c_->GetState(), ui::kControlStateNormal);
  EXPECT_EQ(c_box_->GetState(), ui::kControlStateNormal);

  // Type 15 is entering and 16 leaving. The old control is left before the new one is entered, and
  // c_box hears of c's events after c itself.
  std::vector<std::string> expected = {"a:15", "a:16", "c:15", "c_box:15", "c:16", "c_box:16"};
  EXPECT_EQ(WithoutMoves(), expected);
}

TEST_F(EventsTest, PressedControlGetsMovesWhileHeldAndFocusMoves) {
  Post(WM_MOUSEMOVE, 25, 25);
  Post(WM_LBUTTONDOWN, 25, 25, MK_LBUTTON);
  EXPECT_EQ(form_->GetFocus(), a_);
  EXPECT_EQ(a_->GetState(), ui::kControlStatePushed);
  std::vector<POINT> moves;
  a_->AttachEvent(ui::kEventMouseMove, [&](EventArgs* event) {
    moves.push_back(event->mouse_point);
    return true;
  });
  c_->AttachEvent(ui::kEventAll, Recorder("c"));
  // The pointer is now over c, but a is still pressed and has to receive the move, as a drag
  // needs.
  Post(WM_MOUSEMOVE, 125, 25, MK_LBUTTON);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().x, 125);
  // Enter and leave still follow the pointer; the released button is outside.
  Post(WM_LBUTTONUP, 125, 25);
  EXPECT_EQ(a_->GetState(), ui::kControlStateNormal);

  a_->AttachEvent(ui::kEventKillFocus, Recorder("a"));
  Post(WM_LBUTTONDOWN, 125, 25, MK_LBUTTON);
  Post(WM_LBUTTONUP, 125, 25);
  EXPECT_EQ(form_->GetFocus(), c_);
  EXPECT_FALSE(a_->IsFocused());
  // Other events may lie between these, so the test looks for single entries: a lost the focus
  // (26), c was entered (15) and c took the focus (25).
  std::vector<std::string> log = WithoutMoves();
  EXPECT_NE(std::find(log.begin(), log.end(), "a:26"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "c:15"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "c:25"), log.end());
}

TEST_F(EventsTest, RightButtonAndContextMenuRaiseMenu) {
  Post(WM_MOUSEMOVE, 25, 25);
  LPARAM menu_lparam = 0;
  a_->AttachEvent(ui::kEventMouseMenu, [&](EventArgs* event) {
    menu_lparam = event->lparam;
    return true;
  });
  a_->AttachEvent(ui::kEventAll, Recorder("a"));
  Post(WM_RBUTTONDOWN, 25, 25, MK_RBUTTON);
  // WM_CONTEXTMENU carries screen coordinates, unlike the button messages, so the client point is
  // converted first.
  POINT screen = {25, 25};
  ::ClientToScreen(hwnd_, &screen);
  Post(WM_CONTEXTMENU, screen.x, screen.y);
  EXPECT_EQ(menu_lparam, reinterpret_cast<LPARAM>(a_));
  std::vector<std::string> log = WithoutMoves();
  EXPECT_NE(std::find(log.begin(), log.end(), "a:20"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "a:22"), log.end());
  // The right button has its own event types; it must not raise the button-up of a left click.
  EXPECT_EQ(std::find(log.begin(), log.end(), "a:19"), log.end());
}

TEST_F(EventsTest, WheelCarriesSignedDelta) {
  WPARAM delta = 0;
  b_->AttachEvent(ui::kEventMouseScrollWheel, [&](EventArgs* event) {
    delta = event->wparam;
    return true;
  });
  // The wheel message carries screen coordinates too. The real pointer rests over a, so it is the
  // point in the message that leads to b.
  POINT screen = {75, 25};
  ::ClientToScreen(hwnd_, &screen);
  Post(WM_MOUSEWHEEL, screen.x, screen.y, MAKEWPARAM(0, static_cast<WORD>(-120)));
  // The delta travels in the high word, where -120 is 0xFF88. Widened without its sign it would
  // arrive as 65416.
  EXPECT_EQ(static_cast<int>(delta), -120);
}

TEST(EventDispatch, AllListResultReplacesTypeListResult) {
  ui::Window window;
  ui::Control* control = new ui::Control();
  ui::Box* root = new ui::Box();
  root->Add(control);
  window.AttachRoot(root);
  std::vector<std::string> log;
  auto record = [&log](const char* who, bool result) {
    return [&log, who, result](EventArgs*) {
      log.push_back(who);
      return result;
    };
  };
  // This handler returns false, yet the skin and bubbled handlers still run, because the true from
  // the handler for all events takes its place.
  control->AttachEvent(ui::kEventSelect, record("code", false));
  control->AttachEvent(ui::kEventAll, record("code-all", true));
  control->AttachXmlEvent(ui::kEventSelect, record("skin", true));
  root->AttachBubbledEvent(ui::kEventSelect, record("bubbled", true));
  control->SendEvent(ui::kEventSelect);
  EXPECT_EQ(log, (std::vector<std::string>{"code", "code-all", "skin", "bubbled"}));

  // A false from the "all" list ends the dispatch before the skin handlers.
  log.clear();
  // This joins the same list behind "code-all". Both run, and the later false counts, so neither
  // the skin handler nor the bubbled one is reached.
  control->AttachEvent(ui::kEventAll, record("stop", false));
  control->SendEvent(ui::kEventSelect);
  EXPECT_EQ(log, (std::vector<std::string>{"code", "code-all", "stop"}));

  // Unknown skin names map to the never-raised type.
  EXPECT_EQ(ui::EventTypeFromString(L"clicked"), ui::kEventNone);
  EXPECT_EQ(ui::EventTypeFromString(L"select"), ui::kEventSelect);
}

TEST(EventDispatch, HandlerThatDestroysTheControlEndsTheDispatch) {
  ui::Window window;
  ui::Box* root = new ui::Box();
  // Without delay, Remove destroys the control while its own event is still being dispatched,
  // which is the case under test.
  root->SetDelayedDestroy(false);
  ui::Control* control = new ui::Control();
  root->Add(control);
  window.AttachRoot(root);
  int later_calls = 0;
  control->AttachEvent(ui::kEventClick, [root, control](EventArgs*) {
    // The control may take this handler and its captures with it, so nothing captured is used
    // after the call.
    root->Remove(control);
    return true;
  });
  control->AttachEvent(ui::kEventClick, [&later_calls](EventArgs*) {
    ++later_calls;
    return true;
  });
  // The dispatch has to notice that its control is gone before it looks for the next handler; the
  // second one must not be called.
  control->SendEvent(ui::kEventClick);
  EXPECT_EQ(later_calls, 0);
  EXPECT_EQ(root->GetCount(), 0);
}

TEST(EventDispatch, BoxWithFalseCodeHandlerStillRunsBubbledHandlers) {
  ui::Window window;
  ui::Box* root = new ui::Box();
  window.AttachRoot(root);
  std::vector<std::string> log;
  // On a box, a false from code skips the skin handler but not the bubbled ones, whereas for the
  // plain control above a false ended the dispatch altogether.
  root->AttachEvent(ui::kEventSelect, [&](EventArgs*) {
    log.push_back("code");
    return false;
  });
  root->AttachXmlEvent(ui::kEventSelect, [&](EventArgs*) {
    log.push_back("skin");
    return true;
  });
  root->AttachBubbledEvent(ui::kEventSelect, [&](EventArgs*) {
    log.push_back("bubbled");
    return true;
  });
  root->SendEvent(ui::kEventSelect);
  EXPECT_EQ(log, (std::vector<std::string>{"code", "bubbled"}));
}

}  // namespace
