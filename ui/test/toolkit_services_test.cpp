// Services the application windows use of the toolkit: the selectable-item
// search of any box, stopping an animation player, the window's off-screen
// paint bitmap and tab boxes with a layout of their own.
#include <gtest/gtest.h>

#include <memory>

#include "ui/animation/animation_player.h"
#include "ui/animation/timer_manager.h"
#include "ui/box/list_box.h"
#include "ui/box/tab_box.h"
#include "ui/test/control_fixture.h"

namespace {

// Children 0 to 6 of a plain box: only the list items at 1 (disabled),
// 2 (hidden) and 5 (usable) can be selected at all.
std::unique_ptr<ui::Box> MakeMixedBox() {
  auto box = std::make_unique<ui::Box>();
  for (int i = 0; i < 7; ++i) {
    const bool item = i == 1 || i == 2 || i == 5;
    ui::Control* child = item ? new ui::ListContainerElement() : new ui::Control();
    if (i == 1) child->SetEnabled(false);
    if (i == 2) child->SetVisible(false);
    box->Add(child);
  }
  return box;
}

TEST(BoxFindSelectable, NearestVisibleEnabledListItem) {
  std::unique_ptr<ui::Box> box = MakeMixedBox();
  struct Case {
    int index;
    bool forward;
    int expected;
  };
  const Case kCases[] = {
      {3, false, 5},   // nothing backward: the search restarts forward from 0
      {0, true, 5},    {5, false, 5}, {6, true, -1},
      {-4, true, 5},   // indexes are clamped to the children
      {99, false, 5},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(box->FindSelectable(c.index, c.forward), c.expected)
        << c.index << (c.forward ? " forward" : " backward");
  }
  EXPECT_EQ(ui::Box().FindSelectable(0, true), -1);
}

// Callers reach a list's search through the box interface.
TEST(BoxFindSelectable, IsVirtual) {
  class FirstOnly : public ui::Box {
   public:
    int FindSelectable(int, bool) const override { return 0; }
  };
  std::unique_ptr<ui::Box> box = std::make_unique<FirstOnly>();
  EXPECT_EQ(box->FindSelectable(3, true), 0);
}

TEST(AnimationPlayerReset, StopsTheTimerAndResetsTheValues) {
  ui_test::EnsureToolkit();
  ui::TimerManager* timers = ui::TimerManager::GetInstance();
  ui_test::PumpFor(20);
  const size_t idle = timers->GetPendingCount();
  ui::AnimationPlayer player;
  int steps = 0;
  bool completed = false;
  player.SetCallback([&steps](int) { ++steps; });
  player.SetCompleteCallback([&completed] { completed = true; });
  player.SetStartValue(0);
  player.SetEndValue(1000);
  player.SetTotalMillSeconds(2000);
  player.StartFromBeginning();
  ASSERT_TRUE(player.IsPlaying());
  ASSERT_GT(timers->GetPendingCount(), idle);
  ui_test::PumpFor(50);
  const int steps_before = steps;
  EXPECT_GT(steps_before, 0);

  player.Reset();
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(player.GetStartValue(), 0);
  EXPECT_EQ(player.GetEndValue(), 0);
  EXPECT_EQ(player.GetTotalMillSeconds(), -1);
  EXPECT_EQ(player.GetElapsedMillSeconds(), 0);
  EXPECT_EQ(player.GetCurrentReportedValue(), 0);
  ui_test::PumpFor(100);
  EXPECT_EQ(steps, steps_before);
  EXPECT_FALSE(completed);
  EXPECT_EQ(timers->GetPendingCount(), idle);
}

const char kBitmapSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="120,80" shadowattached="false">
  <HBox bkcolor="white">
    <Control width="40" bkcolor="red"/>
  </HBox>
</Window>
)";

class PaintBitmapTest : public ui_test::ControlFixture {};

// Code that renders pictures of a window (taskbar previews) reads the last
// painted picture from the window's off-screen bitmap.
TEST_F(PaintBitmapTest, LastPaintedPictureIsReadable) {
  OpenForm(L"paint_bitmap.xml", kBitmapSkin);
  Settle();
  HBITMAP bitmap = form_->GetBackgroundBitmap();
  ASSERT_NE(bitmap, nullptr);
  RECT client;
  ::GetClientRect(hwnd_, &client);
  BITMAP info = {};
  ASSERT_EQ(::GetObjectW(bitmap, sizeof(info), &info), static_cast<int>(sizeof(info)));
  EXPECT_EQ(info.bmWidth, client.right);
  EXPECT_EQ(info.bmHeight, client.bottom);
  EXPECT_EQ(info.bmBitsPixel, 32);
  EXPECT_EQ(info.bmBits, form_->GetBackgroundBits());

  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  auto colour = [](const wchar_t* name) {
    DWORD argb = ui::GlobalResources::GetTextColorValue(name);
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
  };
  EXPECT_EQ(::GetPixel(memory, 20, 40), colour(L"red"));
  EXPECT_EQ(::GetPixel(memory, 80, 40), colour(L"white"));
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
}

// A tab box on a layout of its own places its pages with that layout. With
// the slide every page stays visible, so a vertical layout stacks them where
// the default layout lays them over each other.
TEST(TabBoxLayout, PagesFollowTheGivenLayout) {
  ui_test::EnsureToolkit();
  for (bool vertical : {true, false}) {
    auto tabs = vertical ? std::make_unique<ui::TabBox>(new ui::VLayout())
                         : std::make_unique<ui::TabBox>();
    EXPECT_EQ(dynamic_cast<ui::VLayout*>(tabs->GetLayout()) != nullptr, vertical);
    tabs->SetFadeSwitch(true);
    ui::Control* first = new ui::Control();
    ui::Control* second = new ui::Control();
    first->SetFixedHeight(30);
    second->SetFixedHeight(30);
    ASSERT_TRUE(tabs->Add(first));
    ASSERT_TRUE(tabs->Add(second));
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_EQ(second->GetAlpha(), 0);  // put away
    tabs->SetPos(RECT{0, 0, 100, 100});
    EXPECT_EQ(first->GetPos().top, 0);
    EXPECT_EQ(second->GetPos().top, vertical ? 30 : 0);
  }
}

}  // namespace
