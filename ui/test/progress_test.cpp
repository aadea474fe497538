// Progress fill geometry and repair of its range; slider values from points,
// the wheel and "valuechange".
#include <gtest/gtest.h>

#include "ui/control/slider.h"
#include "ui/test/control_fixture.h"

namespace {

// Turns rectangles into text so that a failed comparison prints all four edges. Most tests use a
// bare Progress or Slider on the stack, give it a position and feed it events directly, without a
// window. Range repair happens during painting, so values set from code or by the wheel can lie
// outside the range until PaintOnce or a real paint runs. The final test places both controls in a
// form and checks the event log and painted pixels.
std::string Describe(const RECT& rc) {
  return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," +
         std::to_string(rc.right) + "," + std::to_string(rc.bottom);
}

// Paints |control| into a scratch bitmap so that painting's repairs run.
void PaintOnce(ui::Control* control) {
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ui::RenderHelper::CreateDib32(screen, 400, 400, nullptr);
  // The bitmap selected before is kept and put back first, because GDI cannot delete a bitmap that
  // is still selected into a DC.
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  control->Paint(dc, RECT{0, 0, 400, 400});
  ::SelectObject(dc, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
}

TEST(ProgressTest, FilledPart) {
  ui::Progress progress;
  progress.SetPos(RECT{10, 10, 210, 130});
  progress.SetValue(25);
  // A quarter of the 200-pixel width is 50. The result is relative to the control's own corner, so
  // the offset of 10 does not appear.
  EXPECT_EQ(Describe(progress.GetProgressPos()), "0,0,50,120");
  progress.SetHorizontal(false);
  // Vertical bars fill from the bottom: a quarter of 120 is 30, so the fill starts at 90.
  EXPECT_EQ(Describe(progress.GetProgressPos()), "0,90,200,120");
}

TEST(ProgressTest, PaintingRepairsRangeAndClampsValue) {
  ui_test::EnsureToolkit();
  ui::Progress progress;
  progress.SetPos(RECT{0, 0, 200, 12});
  progress.SetAttribute(L"progresscolor", L"  blue");
  EXPECT_EQ(progress.GetProgressColor(), L"blue");
  progress.SetValue(150);
  PaintOnce(&progress);
  EXPECT_EQ(progress.GetValue(), 100.0);
  progress.SetMinValue(10);
  progress.SetMaxValue(10);
  // Before the repair the geometry must not divide by zero.
  RECT before = progress.GetProgressPos();
  EXPECT_GE(before.right, 0);
  PaintOnce(&progress);
  // An empty range is widened by raising the maximum to one above the minimum, and the value,
  // still 100, is then clamped to 11.
  EXPECT_EQ(progress.GetMaxValue(), 11);
  EXPECT_EQ(progress.GetValue(), 11.0);
}

TEST(SliderTest, ValueFromReleasePointAndWheel) {
  ui::Slider slider;
  slider.SetPos(RECT{0, 0, 110, 20});
  ui::EventArgs up;
  up.type = ui::kEventMouseButtonUp;
  up.mouse_point = POINT{60, 10};
  slider.HandleEvent(up);
  // The 10-pixel thumb leaves 100 pixels of travel, starting at half a thumb: (60 - 5) / 100 of
  // the range is 55.
  EXPECT_DOUBLE_EQ(slider.GetValue(), 55.0);
  up.mouse_point = POINT{5, 10};
  slider.HandleEvent(up);
  EXPECT_DOUBLE_EQ(slider.GetValue(), 0.0);
  up.mouse_point = POINT{105, 10};
  slider.HandleEvent(up);
  EXPECT_DOUBLE_EQ(slider.GetValue(), 100.0);

  ui::EventArgs wheel;
  wheel.type = ui::kEventMouseScrollWheel;
  wheel.wparam = static_cast<WPARAM>(-120);
  slider.SetValue(0);
  slider.HandleEvent(wheel);
  EXPECT_DOUBLE_EQ(slider.GetValue(), -1.0);  // painting clamps it later

  slider.SetHorizontal(false);
  slider.SetPos(RECT{0, 0, 20, 110});
  // Vertically the maximum is at the top. A release at y = 2 lies beyond the thumb's centre travel
  // and is held at 100, so a release clamps at once, unlike the wheel.
  up.mouse_point = POINT{10, 2};
  slider.HandleEvent(up);
  EXPECT_DOUBLE_EQ(slider.GetValue(), 100.0);
}

TEST(SliderTest, DragOnlyFromThumb) {
  ui::Slider slider;
  slider.SetPos(RECT{0, 0, 110, 20});
  slider.SetValue(50);
  EXPECT_EQ(Describe(slider.GetThumbRect()), "50,5,60,15");
  // The filled part ends at the thumb's centre, 50 + 5.
  EXPECT_EQ(slider.GetProgressPos().right, 55);
  ui::EventArgs down;
  down.type = ui::kEventMouseButtonDown;
  down.mouse_point = POINT{90, 10};  // track, not thumb
  slider.HandleEvent(down);
  ui::EventArgs move;
  move.type = ui::kEventMouseMove;
  move.mouse_point = POINT{80, 10};
  slider.HandleEvent(move);
  // A press on the track starts no drag, so the move is ignored.
  EXPECT_DOUBLE_EQ(slider.GetValue(), 50.0);
  down.mouse_point = POINT{55, 10};
  slider.HandleEvent(down);
  slider.HandleEvent(move);
  // The same move counts once the press was on the thumb: (80 - 5) / 100 gives 75.
  EXPECT_DOUBLE_EQ(slider.GetValue(), 75.0);
}

const char kSliderSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,60" shadowattached="false">
  <VBox bkcolor="white">
    <Slider name="slider" width="110" height="20" max="100"/>
    <Progress name="progress" width="200" height="12" value="25" progresscolor="blue"/>
  </VBox>
</Window>
)";

class SliderFormTest : public ui_test::ControlFixture {};

TEST_F(SliderFormTest, ClickRaisesValueChangeOnceAndProgressPaints) {
  OpenForm(L"slider.xml", kSliderSkin);
  ui::Slider* slider = Find<ui::Slider>(L"slider");
  ASSERT_NE(slider, nullptr);
  slider->AttachEvent(ui::kEventValueChange, Recorder("slider"));
  RECT rc = slider->GetPos();
  // Press and release together must raise a single value change.
  Click(rc.left + 60, rc.top + 10);
  EXPECT_EQ(log_, std::vector<std::string>({"slider:35:0:0"}));
  EXPECT_DOUBLE_EQ(slider->GetValue(), 55.0);
  slider->SetValue(10);  // from code: no event
  EXPECT_EQ(log_.size(), 1u);
  ui::Progress* progress = Find<ui::Progress>(L"progress");
  RECT bar = progress->GetPos();
  // The fill covers a quarter of 200, that is 50 pixels: 20 lies inside it, while 150 shows the
  // white box behind.
  EXPECT_EQ(PixelAt(bar.left + 20, bar.top + 6), 0x2B7BE0u);
  EXPECT_EQ(PixelAt(bar.left + 150, bar.top + 6), 0xFFFFFFu);
}

}  // namespace
