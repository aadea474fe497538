// The scroll bar's parts and repetition, and the scrollable box: ranges,
// hold end, keeping the view, wheel and keyboard steps, "scrollchange" and
// auto-hide.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ui/box/list_box.h"
#include "ui/box/scrollable_box.h"
#include "ui/control/scroll_bar.h"
#include "ui/test/control_fixture.h"
#include "ui/test/test_util.h"

namespace {

// Joins the four sides as "left,top,right,bottom", so that one EXPECT_EQ compares a whole
// rectangle and a failure prints both in readable form.
std::string Describe(const RECT& rc) {
  return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," +
         std::to_string(rc.right) + "," + std::to_string(rc.bottom);
}

// One layout of a bar 16 pixels wide and |length| tall with its top at 0. A rectangle of zeros
// stands for a part that is not there.
struct BarCase {
  const char* name;
  int length;
  int range;
  int pos;
  bool show_button1;
  RECT button1, button2, thumb;
};

TEST(ScrollBarTest, PartGeometry) {
  // With length 216 the two buttons take 32 pixels and leave a track of 184. The thumb gets the
  // visible share of it, 184 * 216 / (216 + 100) = 125, so it spans 16 to 141 at the top and 75 to
  // 200 at the end. Range 10000 would give 3 pixels, so the minimum of 30 applies. Length 40
  // leaves a track of 8, too short for any thumb, and length 30 is split into buttons of 15 each.
  const BarCase cases[] = {
      {"no_room_for_thumb", 40, 100, 0, true, {0, 0, 16, 16}, {0, 24, 16, 40}, {0, 0, 0, 0}},
      {"buttons_share_short_bar", 30, 100, 0, true, {0, 0, 16, 15}, {0, 15, 16, 30}, {0, 0, 0, 0}},
      {"thumb_at_top", 216, 100, 0, true, {0, 0, 16, 16}, {0, 200, 16, 216}, {0, 16, 16, 141}},
      {"thumb_at_end", 216, 100, 100, true, {0, 0, 16, 16}, {0, 200, 16, 216}, {0, 75, 16, 200}},
      {"minimum_thumb", 216, 10000, 0, true, {0, 0, 16, 16}, {0, 200, 16, 216}, {0, 16, 16, 46}},
      {"hidden_button1", 100, 0, 0, false, {0, 0, 0, 0}, {0, 84, 16, 100}, {0, 0, 16, 84}},
  };
  for (const BarCase& c : cases) {
    ui::ScrollBar bar;
    bar.SetAutoHideScroll(false);
    // The range is set before the position because a position is cut to the range the bar has at
    // that moment.
    bar.SetScrollRange(c.range);
    bar.SetScrollPos(c.pos);
    bar.SetShowButton1(c.show_button1);
    bar.SetPos(RECT{0, 0, 16, c.length});
    EXPECT_EQ(Describe(bar.GetButton1Rect()), Describe(c.button1)) << c.name;
    EXPECT_EQ(Describe(bar.GetButton2Rect()), Describe(c.button2)) << c.name;
    EXPECT_EQ(Describe(bar.GetThumbRect()), Describe(c.thumb)) << c.name;
  }
}

TEST(ScrollBarTest, RangeAndPositionAreClamped) {
  ui::ScrollBar bar;
  bar.SetScrollRange(50);
  bar.SetScrollPos(80);
  EXPECT_EQ(bar.GetScrollPos(), 50);
  // A negative range counts as 0 and pulls the position down with it, here from 50 to 0.
  bar.SetScrollRange(-5);
  EXPECT_EQ(bar.GetScrollRange(), 0);
  EXPECT_EQ(bar.GetScrollPos(), 0);
  EXPECT_FALSE(bar.IsVisible());
  bar.SetAutoHideScroll(false);
  bar.SetScrollRange(10);
  EXPECT_TRUE(bar.IsVisible());
  // The bar's thickness of 16 moves from its width to its height; a fixed width of 0 is left
  // behind.
  bar.SetHorizontal(true);
  EXPECT_EQ(bar.GetFixedHeight(), 16);
  EXPECT_EQ(bar.GetFixedWidth(), 0);
}

// The press itself scrolls one step of 8. The next five ticks are a delay that changes nothing,
// and from the sixth on each tick adds 8. The ticks are made by calling ScrollTimeHandle directly,
// so the count does not depend on a clock.
TEST(ScrollBarTest, HeldButtonRepeatsFromSixthTick) {
  ui::ScrollBar bar;
  bar.SetScrollRange(1000);
  bar.SetPos(RECT{0, 0, 16, 216});
  ui::EventArgs press;
  press.type = ui::kEventMouseButtonDown;
  press.mouse_point = POINT{8, 208};  // button 2
  bar.HandleEvent(press);
  EXPECT_EQ(bar.GetScrollPos(), 8);
  EXPECT_EQ(bar.GetButton2State(), ui::kControlStatePushed);
  for (int tick = 1; tick <= 5; ++tick) bar.ScrollTimeHandle();
  EXPECT_EQ(bar.GetScrollPos(), 8);
  bar.ScrollTimeHandle();
  EXPECT_EQ(bar.GetScrollPos(), 16);
  bar.ScrollTimeHandle();
  EXPECT_EQ(bar.GetScrollPos(), 24);
  ui::EventArgs release;
  release.type = ui::kEventMouseButtonUp;
  release.mouse_point = POINT{8, 208};
  bar.HandleEvent(release);
  EXPECT_EQ(bar.GetButton2State(), ui::kControlStateNormal);
}

// A press on the track moves by a page, which is the bar's own length of 216. A drag of the thumb
// moves in proportion to the track left free beside it.
TEST(ScrollBarTest, TrackPressPagesAndThumbDragMoves) {
  ui::ScrollBar bar;
  bar.SetScrollRange(1000);
  bar.SetPos(RECT{0, 0, 16, 216});
  ui::EventArgs press;
  press.type = ui::kEventMouseButtonDown;
  // With range 1000 the thumb is 184 * 216 / 1216 = 32 pixels long and spans 16 to 48, so 150 lies
  // between it and button 2, which starts at 200.
  press.mouse_point = POINT{8, 150};  // track below the thumb
  bar.HandleEvent(press);
  EXPECT_EQ(bar.GetScrollPos(), 216);
  ui::EventArgs release;
  release.type = ui::kEventMouseButtonUp;
  release.mouse_point = press.mouse_point;
  // The track press has to end before the thumb is pressed, as both use the same bar.
  bar.HandleEvent(release);

  bar.SetScrollPos(0);
  RECT thumb = bar.GetThumbRect();
  // The thumb is taken 2 pixels below its top edge. The same 2 is in the move's point, so the drag
  // is exactly 50 pixels.
  press.mouse_point = POINT{8, thumb.top + 2};
  bar.HandleEvent(press);
  ui::EventArgs move;
  move.type = ui::kEventMouseMove;
  move.mouse_point = POINT{8, thumb.top + 2 + 50};
  bar.HandleEvent(move);
  bar.ScrollTimeHandle();
  // The thumb can travel 216 - 32 - 32 = 152 pixels for the whole range, so 50 pixels give 50 *
  // 1000 / 152 = 328, rounded down.
  int free_length = 216 - (thumb.bottom - thumb.top) - 32;
  EXPECT_EQ(bar.GetScrollPos(), 50 * 1000 / free_length);
  release.mouse_point = move.mouse_point;
  bar.HandleEvent(release);
  // The thumb has followed the pointer, which is therefore still over it at the release: hot, not
  // normal.
  EXPECT_EQ(bar.GetThumbState(), ui::kControlStateHot);
}

// A vertical box of |count| children of |height| pixels in a 400-pixel view.
std::unique_ptr<ui::ScrollableBox> MakeColumn(int count, int height) {
  auto box = std::make_unique<ui::ScrollableBox>(new ui::VLayout());
  box->SetAttribute(L"vscrollbar", L"true");
  for (int i = 0; i < count; ++i) {
    ui::Control* child = new ui::Control();
    child->SetFixedHeight(height);
    box->Add(child);
  }
  // Giving the box a position lays it out and sets its scroll range. The tests call SetPos again
  // with the same rectangle after they change children, so the new layout is there at once without
  // a window.
  box->SetPos(RECT{0, 0, 200, 400});
  return box;
}

TEST(ScrollableBoxTest, RangeFollowsContent) {
  ui_test::EnsureToolkit();
  auto box = MakeColumn(10, 100);
  ui::ScrollBar* bar = box->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  // Ten rows of 100 make 1000 pixels, less the 400 in view.
  EXPECT_EQ(box->GetScrollRange().cy, 600);
  EXPECT_EQ(bar->GetFixedWidth(), 16);  // from the "vscrollbar" class
  EXPECT_EQ(Describe(bar->GetPos()), "184,0,200,400");
  box->SetScrollPos(SIZE{0, 250});
  EXPECT_EQ(box->GetScrollPos().cy, 250);
  // Shrinking the content hides the bar and resets the position.
  while (box->GetCount() > 3) box->RemoveAt(0);
  // Three rows need only 300 of the 400 pixels, so nothing is left to scroll and the old position
  // of 250 cannot stand.
  box->SetPos(RECT{0, 0, 200, 400});
  EXPECT_EQ(box->GetScrollRange().cy, 0);
  EXPECT_EQ(box->GetScrollPos().cy, 0);
  EXPECT_FALSE(bar->IsVisible());
}

TEST(ScrollableBoxTest, HoldEndKeepsViewAtEnd) {
  ui_test::EnsureToolkit();
  auto box = MakeColumn(10, 100);
  box->SetAttribute(L"holdend", L"true");
  // The position must be at the end before the row is added, since the end is held only for a view
  // that is already there.
  box->ScrollToBottom(false, false);
  EXPECT_TRUE(box->IsAtEnd());
  ui::Control* more = new ui::Control();
  more->SetFixedHeight(100);
  box->Add(more);
  box->SetPos(RECT{0, 0, 200, 400});
  // Eleven rows make 1100 - 400 = 700, and the position goes along from 600.
  EXPECT_EQ(box->GetScrollRange().cy, 700);
  EXPECT_EQ(box->GetScrollPos().cy, 700);
  // Away from the end the view stays put.
  box->SetScrollPos(SIZE{0, 100});
  ui::Control* last = new ui::Control();
  last->SetFixedHeight(100);
  box->Add(last);
  // The range grows again, to 800, but a view at 100 was not at the end.
  box->SetPos(RECT{0, 0, 200, 400});
  EXPECT_EQ(box->GetScrollPos().cy, 100);
}

TEST(ScrollableBoxTest, KeepViewLeavesTheRowAtTheTopInPlaceWhenRowsAboveChange) {
  ui_test::EnsureToolkit();
  auto box = MakeColumn(10, 100);
  box->SetAttribute(L"keepview", L"true");
  // The third row at the top of the view, its first 50 pixels above it.
  box->SetScrollPos(SIZE{0, 250});
  // Held by pointer, not by index: once a row is put above, this one is no longer item 2.
  ui::Control* shown = box->GetItemAt(2);
  // The row's top is in content coordinates, so the scroll position is taken off to get its place
  // in the view: 200 - 250 = -50.
  auto shown_at = [&] { return shown->GetPos().top - box->GetScrollPos().cy; };
  ASSERT_EQ(shown_at(), -50);
  // The cases build on each other, so their order matters. |scroll| is the position after each:
  // 250 - 60 = 190, then + 60 = 250, then + 100 = 350, and unchanged for a row below.
  const struct {
    const char* name;
    std::function<void()> change;
    int scroll;
  } cases[] = {
      {"a row above shrinks", [&] { box->GetItemAt(0)->SetFixedHeight(40); }, 190},
      {"a row above grows", [&] { box->GetItemAt(1)->SetFixedHeight(160); }, 250},
      {"a row put above",
       [&] {
         box->AddAt(new ui::Control(), 0);
         box->GetItemAt(0)->SetFixedHeight(100);
       },
       350},
      {"a row below grows", [&] { box->GetItemAt(10)->SetFixedHeight(300); }, 350},
  };
  for (const auto& c : cases) {
    c.change();
    box->SetPos(RECT{0, 0, 200, 400});
    EXPECT_EQ(box->GetScrollPos().cy, c.scroll) << c.name;
    EXPECT_EQ(shown_at(), -50) << c.name;
  }
  // At the top of the content the view stays there and shows a row put above.
  box->ScrollToTop();
  ui::Control* first = new ui::Control();
  first->SetFixedHeight(100);
  box->AddAt(first, 0);
  box->SetPos(RECT{0, 0, 200, 400});
  EXPECT_EQ(box->GetScrollPos().cy, 0);
  // A wheel's scrolling under way goes on from where the view now is.
  box->SetScrollPos(SIZE{0, 300});
  box->LineDown();
  ASSERT_TRUE(box->GetLineScrollPlayer().IsPlaying());
  // Where the running scroll will stop. Item 0 lies above the view and grows by 60, so this target
  // must move by 60 too, or the scroll would end at other content.
  const int wheel_end = box->GetLineScrollPlayer().GetEndValue();
  box->GetItemAt(0)->SetFixedHeight(160);
  box->SetPos(RECT{0, 0, 200, 400});
  EXPECT_EQ(box->GetLineScrollPlayer().GetEndValue(), wheel_end + 60);
  box->GetLineScrollPlayer().Reset();
  // Without it the position stays and what is shown moves.
  auto plain = MakeColumn(10, 100);
  plain->SetScrollPos(SIZE{0, 250});
  plain->GetItemAt(0)->SetFixedHeight(40);
  plain->SetPos(RECT{0, 0, 200, 400});
  EXPECT_EQ(plain->GetScrollPos().cy, 250);
  // The rows above now take 40 + 100 = 140 instead of 200, while the position is still 250.
  EXPECT_EQ(plain->GetItemAt(2)->GetPos().top, 140);
}

TEST(ScrollableBoxTest, WheelStepsByUnitAndAccumulates) {
  ui_test::EnsureToolkit();
  auto box = MakeColumn(10, 100);
  box->SetScrollPos(SIZE{0, 300});
  ui::EventArgs wheel;
  wheel.type = ui::kEventMouseScrollWheel;
  // A positive delta turns the wheel away from the user and scrolls up; 120 is one notch, worth 30
  // pixels here.
  wheel.wparam = static_cast<WPARAM>(120);
  box->HandleEvent(wheel);
  // A notch is played as an animation, so the position is final only when the player has stopped.
  ASSERT_TRUE(ui_test::PumpUntil([&] { return !box->GetLineScrollPlayer().IsPlaying(); }));
  EXPECT_EQ(box->GetScrollPos().cy, 270);
  box->HandleEvent(wheel);
  // The second notch arrives while the first still plays and adds to its target: 270 - 30 - 30 =
  // 210.
  box->HandleEvent(wheel);
  ASSERT_TRUE(ui_test::PumpUntil([&] { return !box->GetLineScrollPlayer().IsPlaying(); }));
  EXPECT_EQ(box->GetScrollPos().cy, 210);
  wheel.wparam = static_cast<WPARAM>(-120);
  box->HandleEvent(wheel);
  ASSERT_TRUE(ui_test::PumpUntil([&] { return !box->GetLineScrollPlayer().IsPlaying(); }));
  EXPECT_EQ(box->GetScrollPos().cy, 240);
}

TEST(ScrollableBoxTest, LimitsStopLineSteps) {
  ui_test::EnsureToolkit();
  auto box = MakeColumn(10, 100);
  // At position 0 there is nothing above, so no animation starts at all.
  box->LineUp(-1);
  EXPECT_FALSE(box->GetLineScrollPlayer().IsPlaying());
  box->SetScrollPos(SIZE{0, 300});
  box->LineDown(-1);
  EXPECT_TRUE(box->GetLineScrollPlayer().IsPlaying());
  // A position set from outside ends the running line scroll, and -20 is cut to 0.
  box->SetScrollPos(SIZE{0, -20});
  EXPECT_FALSE(box->GetLineScrollPlayer().IsPlaying());
  EXPECT_EQ(box->GetScrollPos().cy, 0);
  // Gives a player that was still running the time to move the position, which would show in the
  // check below.
  ui_test::PumpFor(50);
  EXPECT_EQ(box->GetScrollPos().cy, 0);
}

// The scroll position takes its final value with the key. Only the render offset is animated, back
// to 0, so code that reads the position never sees a value in between.
TEST(ScrollableBoxTest, EndJumpsAtOnceAndEasesRenderOffset) {
  ui_test::EnsureToolkit();
  auto box = MakeColumn(10, 100);
  ui::EventArgs key;
  key.type = ui::kEventKeyDown;
  key.key_char = VK_END;
  box->HandleEvent(key);
  EXPECT_EQ(box->GetScrollPos().cy, 600);
  // Drawn shifted back first (the ease's first step runs with the key), then
  // eased to the end.
  ASSERT_LT(box->GetRenderOffset().y, 0);
  ASSERT_TRUE(ui_test::PumpUntil([&] { return box->GetRenderOffset().y == 0; }));
  key.key_char = VK_HOME;
  box->HandleEvent(key);
  EXPECT_EQ(box->GetScrollPos().cy, 0);
  key.key_char = VK_NEXT;
  box->HandleEvent(key);
  // Page Down moves by the view's height of 400.
  EXPECT_EQ(box->GetScrollPos().cy, 400);
}

// Rows near the view keep their pictures decoded, rows far from it release
// them, also pictures decoded behind the box's back, within a few steps.
TEST(ScrollableBoxTest, PicturesFarFromTheViewAreReleasedAndComeBackNearIt) {
  ui_test::EnsureToolkit();
  auto box = MakeColumn(40, 100);
  for (int i = 0; i < box->GetCount(); ++i) box->GetItemAt(i)->SetBkImage(ui_test::TestDataPath(L"img_red.png"));
  // A row counts as decoded while its background record holds an image cache.
  auto decoded = [&](int row) { return box->GetItemAt(row)->GetBkImageRecord().image_cache != nullptr; };

  box->SetScrollPos(SIZE{0, 100});  // the view shows rows 1 to 4
  EXPECT_TRUE(decoded(0));
  EXPECT_TRUE(decoded(12));  // within the margin below
  // The view ends at 500. Row 12 covers 1200 to 1300 and is kept, row 13 starts at 1300 and is
  // not, which fits a margin of 800 pixels, twice the view's height.
  EXPECT_FALSE(decoded(13));
  EXPECT_FALSE(decoded(30));

  box->SetScrollPos(SIZE{0, 3000});
  EXPECT_FALSE(decoded(0));
  // The same margin above: 3000 - 800 = 2200 is where row 21 ends and row 22 begins.
  EXPECT_FALSE(decoded(21));
  EXPECT_TRUE(decoded(22));
  EXPECT_TRUE(decoded(30));

  // Decoded while far away (a size measured from its picture, say).
  box->GetItemAt(0)->LoadBkImageAsync();
  ASSERT_TRUE(decoded(0));
  int steps = 0;
  while (decoded(0) && steps < 100) {
    // Alternates between 3010 and 3000, so that each call really changes the position while row 0
    // stays far away. The limit of 100 in the loop keeps a failure from hanging the test.
    box->SetScrollPos(SIZE{0, 3000 + (++steps % 2) * 10});
  }
  EXPECT_LE(steps, 32);
  EXPECT_FALSE(decoded(0));

  box->SetScrollPos(SIZE{0, 0});
  EXPECT_TRUE(decoded(0));
  EXPECT_FALSE(decoded(30));
}

// With only a horizontal bar the up, down and End keys act on cx. The steps are not animated, so
// two presses of 8 can be read as 16 straight away.
TEST(ScrollableBoxTest, KeysOfHorizontalOnlyBoxStepEightPixels) {
  ui_test::EnsureToolkit();
  ui::ScrollableBox box(new ui::HLayout());
  box.SetAttribute(L"hscrollbar", L"true");
  for (int i = 0; i < 5; ++i) {
    ui::Control* child = new ui::Control();
    child->SetFixedWidth(100);
    box.Add(child);
  }
  box.SetPos(RECT{0, 0, 200, 100});
  // Five children of 100 make 500 pixels, less the 200 in view.
  EXPECT_EQ(box.GetScrollRange().cx, 300);
  ui::EventArgs key;
  key.type = ui::kEventKeyDown;
  key.key_char = VK_DOWN;
  box.HandleEvent(key);
  box.HandleEvent(key);
  EXPECT_EQ(box.GetScrollPos().cx, 16);
  key.key_char = VK_UP;
  box.HandleEvent(key);
  EXPECT_EQ(box.GetScrollPos().cx, 8);
  key.key_char = VK_END;
  box.HandleEvent(key);
  EXPECT_EQ(box.GetScrollPos().cx, 300);
}

// The vscrollunit of 30 is the distance that one wheel notch scrolls in the window test below.
const char kScrollSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,300" shadowattached="false">
  <VBox bkcolor="white">
    <VListBox name="list" vscrollbar="true" vscrollunit="30"/>
  </VBox>
</Window>
)";

class ScrollFormTest : public ui_test::ControlFixture {
 protected:
  void SetUp() override {
    OpenForm(L"scroll.xml", kScrollSkin);
    list_ = Find<ui::ListBox>(L"list");
    ASSERT_NE(list_, nullptr);
    // Twenty rows of 50 make 1000 pixels of content. Even rows are blue and odd ones red, so a
    // pixel's colour tells which row is under it.
    for (int i = 0; i < 20; ++i) {
      ui::ListContainerElement* item = new ui::ListContainerElement();
      item->SetFixedHeight(50);
      item->SetBkColor(i % 2 ? L"red" : L"blue");
      list_->Add(item);
    }
    Settle();
  }
  ui::ListBox* list_ = nullptr;
};

TEST_F(ScrollFormTest, ScrollChangeOnlyWhenPositionChanges) {
  RECT view = list_->GetPos();
  // The view's height is taken from the list as laid out, not assumed from the skin's size.
  ASSERT_EQ(list_->GetScrollRange().cy, 1000 - (view.bottom - view.top));
  list_->AttachEvent(ui::kEventScrollChange, Recorder("list"));
  list_->SetScrollPos(SIZE{0, 100});
  list_->SetScrollPos(SIZE{0, 100});
  list_->SetScrollPos(SIZE{0, 0});
  list_->ScrollToTop();
  // Two events: 0 to 100 and 100 to 0. Setting 100 again and going to the top when already there
  // change nothing and must stay silent.
  EXPECT_EQ(log_.size(), 2u);
}

TEST_F(ScrollFormTest, WheelOverWindowScrollsAndPaintsShifted) {
  // Row 0 covers the first 50 pixels. The value is what the skin colour "blue" paints, not pure
  // blue.
  EXPECT_EQ(PixelAt(20, 20), 0x2B7BE0u);
  // WM_MOUSEWHEEL carries screen coordinates, unlike the other mouse messages, so the client point
  // is converted before it is posted.
  POINT screen = {20, 20};
  ::ClientToScreen(hwnd_, &screen);
  ::PostMessageW(hwnd_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)),
                 MAKELPARAM(screen.x, screen.y));
  ASSERT_TRUE(ui_test::PumpUntil([&] { return list_->GetScrollPos().cy == 30; }));
  list_->SetScrollPos(SIZE{0, 50});
  Settle();
  // Item 1 (red) now sits at the top of the view.
  EXPECT_EQ(PixelAt(20, 20), 0xE5412Cu);
  // Hit testing follows the scroll position.
  EXPECT_EQ(form_->FindControlAt(POINT{20, 20}), list_->GetItemAt(1));
}

TEST_F(ScrollFormTest, BarAutoHidesWithMouse) {
  ui::ScrollBar* bar = list_->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  // Events are handed over directly: the real pointer may be anywhere.
  ui::EventArgs event;
  event.sender = list_;
  event.type = ui::kEventMouseLeave;
  list_->HandleEvent(event);
  // Hiding may take a while after the mouse leaves, so it is awaited; showing on enter is checked
  // at once.
  ui_test::PumpUntil([&] { return !bar->IsVisible(); });
  EXPECT_FALSE(bar->IsVisible());
  event.type = ui::kEventMouseEnter;
  list_->HandleEvent(event);
  EXPECT_TRUE(bar->IsVisible());
  // A bar that does not auto-hide shows as soon as it has a range.
  bar->SetAutoHideScroll(false);
  // Turning auto-hide off does not force the bar to show: with range 0 there is nothing to scroll
  // and it stays hidden.
  bar->SetScrollRange(0);
  EXPECT_FALSE(bar->IsVisible());
  bar->SetScrollRange(20);
  EXPECT_TRUE(bar->IsVisible());
}

}  // namespace
