// The board layer in a window: mouse input becomes pen and pointer
// operations with fractions of the layer, the layer keeps the board's shape
// in its area, received operations draw, and the strokes and the pointer
// sign are read back from the window's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "gui/video/board_layer_control.h"
#include "gui/video/test/board_test_support.h"

namespace {

using board_test::BoardWindow;
using ui::MultiBoardOpInfo;

const DWORD kAreaArgb = 0xFF2040A0;
const DWORD kArea = kAreaArgb & 0x00FFFFFF;

MultiBoardOpInfo Op(int type, float x = 0, float y = 0, uint32_t color = 0) {
  MultiBoardOpInfo op;
  op.type = type;
  op.x = x;
  op.y = y;
  op.color = color;
  return op;
}

std::string Types(const std::vector<MultiBoardOpInfo>& ops) {
  std::string text;
  for (const auto& op : ops) text += std::to_string(op.type) + " ";
  return text;
}

class BoardLayerTest : public testing::Test {
 protected:
  void SetUp() override {
    board_test::EnsureProductToolkit();
    // The real pointer must not wander over the board while a test draws:
    // it rests in the screen's far corner, away from every test window.
    ::SetCursorPos(::GetSystemMetrics(SM_CXSCREEN) - 1, ::GetSystemMetrics(SM_CYSCREEN) - 1);
  }
  void TearDown() override {
    app_test::RunOnUiThread([this] {
      if (window_ && ::IsWindow(window_->GetHWND())) ::DestroyWindow(window_->GetHWND());
    });
    app_test::FlushUiThread();
  }

  void Open(int width, int height) {
    app_test::RunOnUiThread([&] {
      window_ = new BoardWindow(width, height, kAreaArgb);
      ASSERT_TRUE(window_->Open());
    });
    ASSERT_NE(window_->layer, nullptr);
  }
  HWND hwnd() const { return window_->GetHWND(); }
  void Send(UINT message, int x, int y) {
    ::SendMessageW(hwnd(), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
  }
  void Stroke(const std::vector<POINT>& points) {
    Send(WM_LBUTTONDOWN, points.front().x, points.front().y);
    for (size_t i = 1; i < points.size(); ++i) Send(WM_MOUSEMOVE, points[i].x, points[i].y);
    Send(WM_LBUTTONUP, points.back().x, points.back().y);
  }
  void Repaint() {
    app_test::RunOnUiThread([this] { window_->Repaint(); });
  }
  // Pixels inside |rc| that differ from the area's colour.
  int ChangedPixels(RECT rc) {
    int changed = 0;
    app_test::RunOnUiThread([&] {
      for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
          if (window_->PixelAt(x, y) != kArea) ++changed;
    });
    return changed;
  }
  DWORD Pixel(int x, int y) {
    DWORD value = 0;
    app_test::RunOnUiThread([&] { value = window_->PixelAt(x, y); });
    return value;
  }

  BoardWindow* window_ = nullptr;
};

TEST_F(BoardLayerTest, KeepsTheBoardShapeInsideItsArea) {
  struct Case {
    int area_width, area_height, width, height;
  } cases[] = {{1000, 500, 666, 500}, {664, 1000, 664, 498}, {400, 400, 400, 300}};
  for (const Case& c : cases) {
    Open(c.area_width, c.area_height);
    RECT rc = {};
    app_test::RunOnUiThread([&] { rc = window_->layer->GetPos(); });
    EXPECT_EQ(rc.right - rc.left, c.width) << c.area_width << "x" << c.area_height;
    EXPECT_EQ(rc.bottom - rc.top, c.height) << c.area_width << "x" << c.area_height;
    TearDown();
    window_ = nullptr;
  }
}

TEST_F(BoardLayerTest, PressMovesAndReleaseEmitOneDownTheMovesAndOneUp) {
  Open(1000, 500);  // the layer is 666 x 500
  app_test::RunOnUiThread([&] { window_->layer->pen_color = 0x00FF0000; });
  // (150,120) twice is one window pixel; 333 and 334 are both board pixel 332.
  Stroke({{100, 100}, {150, 120}, {150, 120}, {333, 200}, {334, 200}, {400, 250}, {400, 250}});
  const std::vector<MultiBoardOpInfo>& ops = window_->emitted;
  ASSERT_EQ(Types(ops), "1 2 2 2 3 ");
  const POINT expected[] = {{100, 100}, {150, 120}, {333, 200}, {400, 250}, {400, 250}};
  for (size_t i = 0; i < ops.size(); ++i) {
    EXPECT_EQ(ops[i].x, static_cast<float>(expected[i].x / 666.0)) << i;
    EXPECT_EQ(ops[i].y, static_cast<float>(expected[i].y / 500.0)) << i;
    EXPECT_EQ(ops[i].color, 0x00FF0000u) << i;
  }
  // A move without a press draws nothing.
  Send(WM_MOUSEMOVE, 500, 300);
  EXPECT_EQ(ops.size(), 5u);
}

TEST_F(BoardLayerTest, DrawnStrokesAreReadBackAndTheLayerIsTransparentElsewhere) {
  Open(1000, 500);
  app_test::RunOnUiThread([&] { window_->layer->pen_color = 0x00FF0000; });
  Stroke({{100, 200}, {200, 200}, {300, 200}});
  Repaint();
  const DWORD on_stroke = Pixel(200, 200);
  EXPECT_GE((on_stroke >> 16) & 0xFF, 200u) << std::hex << on_stroke;
  EXPECT_LE((on_stroke >> 8) & 0xFF, 80u) << std::hex << on_stroke;
  EXPECT_LE(on_stroke & 0xFF, 80u) << std::hex << on_stroke;
  EXPECT_EQ(Pixel(200, 260), kArea);
  EXPECT_EQ(Pixel(800, 200), kArea);

  // Received operations draw the same way; undo takes the newest stroke.
  app_test::RunOnUiThread([&] {
    window_->layer->ApplyDrawOps({Op(1, 0.1f, 0.8f, 0x0000FF00), Op(2, 0.4f, 0.8f, 0x0000FF00),
                                  Op(3, 0.4f, 0.8f)});
    window_->Repaint();
  });
  // The stroke lies on board row 398, shown at row 399 or 400.
  DWORD received = std::max(Pixel(150, 399) & 0xFF00, Pixel(150, 400) & 0xFF00);
  EXPECT_GE(received >> 8, 200u) << std::hex << Pixel(150, 399) << " " << Pixel(150, 400);
  bool undone = false;
  app_test::RunOnUiThread([&] {
    undone = window_->layer->Undo(true);
    window_->Repaint();
  });
  EXPECT_TRUE(undone);
  EXPECT_EQ(Pixel(150, 399), kArea);
  EXPECT_EQ(Pixel(150, 400), kArea);
  EXPECT_NE(Pixel(200, 200), kArea);
  EXPECT_EQ(window_->emitted.back().type, 4);
}

TEST_F(BoardLayerTest, TheSignIsDrawnOnlyInsideTheBoard) {
  Open(1000, 500);
  auto sign_at = [&](float x, float y) {
    app_test::RunOnUiThread([&] {
      window_->layer->ApplyDrawOps({Op(12, x, y)});
      window_->Repaint();
    });
  };
  sign_at(0.5f, 0.5f);
  EXPECT_GT(ChangedPixels(RECT{300, 220, 366, 280}), 20);
  // On the edge the sign is not shown.
  sign_at(0.0f, 0.5f);
  EXPECT_EQ(ChangedPixels(RECT{0, 0, 1000, 500}), 0);
  // Near the right edge it is cut at the board.
  sign_at(0.995f, 0.5f);
  EXPECT_GT(ChangedPixels(RECT{640, 220, 666, 280}), 0);
  EXPECT_EQ(ChangedPixels(RECT{666, 0, 1000, 500}), 0);
  app_test::RunOnUiThread([&] {
    window_->layer->ApplyDrawOps({Op(13)});
    window_->Repaint();
  });
  EXPECT_EQ(ChangedPixels(RECT{0, 0, 1000, 500}), 0);
}

TEST_F(BoardLayerTest, PointerModeEmitsPointerOperationsAndNoStroke) {
  Open(1000, 500);
  app_test::RunOnUiThread([&] { window_->layer->draw_mode = 1; });
  Stroke({{100, 100}, {120, 100}});
  app_test::RunOnUiThread([&] { window_->layer->OnMouseLeave(0, 0); });
  EXPECT_EQ(Types(window_->emitted), "12 12 13 ");
  app_test::RunOnUiThread([&] { EXPECT_TRUE(window_->layer->GetAllDrawOps().empty()); });
}

TEST(BoardLayerOps, ReceivedOperationsBecomeStrokes) {
  board_test::EnsureProductToolkit();
  app_test::RunOnUiThread([] {
    ui::BoardLayerControl layer;
    EXPECT_FALSE(layer.Undo(true));
    // A move without a pen-down opens a stroke; a pen-down commits the open one.
    EXPECT_TRUE(layer.ApplyDrawOp(Op(2, 0.5f, 0.5f, 0xAB112233)));
    EXPECT_FALSE(layer.ApplyDrawOp(Op(2, 0.5f, 0.5f, 0)));  // the same pixel
    EXPECT_TRUE(layer.ApplyDrawOp(Op(1, 0.25f, 0.25f, 0x00445566)));
    EXPECT_TRUE(layer.ApplyDrawOp(Op(2, 0.5f, 0.25f)));
    EXPECT_TRUE(layer.ApplyDrawOp(Op(3, 0.75f, 0.25f)));
    EXPECT_FALSE(layer.ApplyDrawOp(Op(3, 0.75f, 0.25f)));  // nothing open
    for (int type : {0, 5, 8, 9, 10, 11, 14, 15, -1}) EXPECT_FALSE(layer.ApplyDrawOp(Op(type)));

    std::list<MultiBoardOpInfo> all = layer.GetAllDrawOps();
    std::vector<MultiBoardOpInfo> ops(all.begin(), all.end());
    ASSERT_EQ(Types(ops), "1 3 1 2 2 3 ");
    EXPECT_EQ(ops[0].color, 0x00112233u);  // the top byte is cleared
    EXPECT_EQ(ops[0].x, static_cast<float>(332 / 664.0));
    EXPECT_EQ(ops[0].y, static_cast<float>(249 / 498.0));
    EXPECT_EQ(ops[1].x, ops[0].x);
    EXPECT_EQ(ops[5].x, static_cast<float>(498 / 664.0));
    EXPECT_EQ(ops[5].y, ops[4].y);

    // Undo while a stroke is open removes that stroke; clear empties the layer.
    layer.ApplyDrawOp(Op(1, 0.1f, 0.1f));
    EXPECT_TRUE(layer.Undo(false));
    EXPECT_EQ(layer.GetAllDrawOps().size(), 6u);
    EXPECT_TRUE(layer.ApplyDrawOp(Op(7)));
    EXPECT_TRUE(layer.GetAllDrawOps().empty());
    EXPECT_FALSE(layer.Undo(false));

    // Fractions from other members may be anything; the stroke still forms.
    EXPECT_TRUE(layer.ApplyDrawOp(Op(1, std::nanf(""), 1e30f)));
    EXPECT_TRUE(layer.ApplyDrawOp(Op(3, -1e30f, 0.5f)));
    EXPECT_EQ(layer.GetAllDrawOps().size(), 3u);

    // A member's points are kept only up to a bound; an undo or a clear
    // makes room again.
    layer.ReleaseAllDrawUnits();
    EXPECT_TRUE(layer.ApplyDrawOp(Op(1, 0, 0)));
    size_t taken = 1;
    for (size_t i = 0; i <= ui::kMaxPeerPenPoints; ++i)
      taken += layer.ApplyDrawOp(Op(2, (i % 2) ? 0.25f : 0.75f, 0.5f)) ? 1 : 0;
    EXPECT_EQ(taken, ui::kMaxPeerPenPoints);
    EXPECT_FALSE(layer.ApplyDrawOp(Op(1, 0.1f, 0.1f)));
    EXPECT_TRUE(layer.Undo(false));
    EXPECT_TRUE(layer.ApplyDrawOp(Op(1, 0.1f, 0.1f)));
  });
}

}  // namespace
