// The video picture and the one-to-one board's drawing control in a window
// of their own: frames from a frame store are painted centred, fitted,
// mirrored and under their children, and never from outside the frame;
// mouse strokes become normalised operations, received operations draw,
// clear and undo. Pixels are read back from the window's paint bitmap.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <list>
#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/windows_manager/window_ex.h"
#include "gui/video/bitmap_control.h"
#include "gui/video/board_control.h"
#include "gui/video/test/board_test_support.h"
#include "module/video/video_frame_store.h"
#include "ui/core/global_resources.h"

namespace {

const int kWidth = 400;
const int kHeight = 300;

// A window with a 200 x 150 picture at (10, 10), a picture that takes the
// frame's size (at most 120 x 90) at (220, 10), and a 200 x 100 board at
// (10, 180). Mouse messages reach the board as the whiteboard window routes
// them.
class ControlsWindow : public vel_comp::WindowEx {
 public:
  explicit ControlsWindow(vel_comp::VideoFrameStore* store) : store_(store) {}

  std::wstring GetWindowClassName() const override { return L"VideoControlsTestWindow"; }
  std::wstring GetWindowId() const override { return L"VideoControlsTestWindow"; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override {
    return L"<Window size=\"400,300\"><Box width=\"400\" height=\"300\" bkcolor=\"white\">"
           L"<BitmapControl name=\"picture\" margin=\"10,10,0,0\" width=\"200\" height=\"150\" "
           L"bkcolor=\"black\"><Control name=\"badge\" valign=\"center\" width=\"20\" "
           L"height=\"20\" bkcolor=\"green\"/></BitmapControl>"
           L"<BitmapControl name=\"fitted\" margin=\"220,10,0,0\" width=\"60\" height=\"40\" "
           L"maxwidth=\"120\" maxheight=\"90\" bkcolor=\"black\"/>"
           L"<BoardBox name=\"board\" margin=\"10,180,0,0\" width=\"200\" height=\"100\"/>"
           L"</Box></Window>";
  }
  ui::Control* CreateControl(const std::wstring& tag) override {
    if (tag == L"BitmapControl") return new ui::BitmapControl(store_);
    if (tag == L"BoardBox") return new ui::BoardControl();
    return nullptr;
  }
  void InitWindow() override {
    picture = dynamic_cast<ui::BitmapControl*>(FindControl(L"picture"));
    fitted = dynamic_cast<ui::BitmapControl*>(FindControl(L"fitted"));
    board = dynamic_cast<ui::BoardControl*>(FindControl(L"board"));
    if (board) board->SetDrawOpCallback([this](ui::DrawOpInfo op) { sent.push_back(op); });
  }
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
    const int x = static_cast<short>(LOWORD(lparam));
    const int y = static_cast<short>(HIWORD(lparam));
    if (board) {
      const RECT rc = board->GetPos();
      if (message == WM_LBUTTONDOWN) board->OnLButtonDown(x, y);
      if (message == WM_MOUSEMOVE && board->drawing)
        board->OnMouseMove(POINT{x - rc.left, y - rc.top});
      if (message == WM_LBUTTONUP && board->drawing)
        board->OnLButtonUp(POINT{x - rc.left, y - rc.top});
    }
    return WindowEx::HandleMessage(message, wparam, lparam);
  }

  bool Open() {
    HWND hwnd = Create(nullptr, L"controls", WS_POPUP, 0, false, RECT{0, 0, kWidth, kHeight});
    if (!hwnd) return false;
    ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    Repaint();
    return GetBackgroundBits() != nullptr;
  }
  void Repaint() {
    ::InvalidateRect(GetHWND(), nullptr, FALSE);
    ::UpdateWindow(GetHWND());
  }
  DWORD PixelAt(int x, int y) const {
    RECT client;
    ::GetClientRect(GetHWND(), &client);
    const DWORD* bits = static_cast<const DWORD*>(GetBackgroundBits());
    if (!bits || x < 0 || y < 0 || x >= client.right || y >= client.bottom) return 0xFFFFFFFF;
    return bits[(client.bottom - 1 - y) * client.right + x] & 0x00FFFFFF;
  }

  ui::BitmapControl* picture = nullptr;
  ui::BitmapControl* fitted = nullptr;
  ui::BoardControl* board = nullptr;
  std::vector<ui::DrawOpInfo> sent;

 private:
  vel_comp::VideoFrameStore* store_;
};

// A 32-bit frame whose left half is red and right half blue (top row first).
std::vector<uint8_t> RedBlueFrame(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      const bool red = x < width / 2;
      p[0] = red ? 0 : 255;  // blue
      p[1] = 0;
      p[2] = red ? 255 : 0;  // red
      p[3] = 255;
    }
  }
  return pixels;
}

bool IsReddish(DWORD rgb) { return ((rgb >> 16) & 0xFF) > 180 && (rgb & 0xFF) < 80; }
bool IsBluish(DWORD rgb) { return (rgb & 0xFF) > 180 && ((rgb >> 16) & 0xFF) < 80; }

class VideoControlsTest : public testing::Test {
 protected:
  void SetUp() override {
    board_test::EnsureProductToolkit();
    // The window opens at the top left: keep the real pointer far from it,
    // or its moves would add points to the strokes the test sends.
    ::SetCursorPos(::GetSystemMetrics(SM_CXSCREEN) - 1, ::GetSystemMetrics(SM_CYSCREEN) - 1);
    app_test::RunOnUiThread([this] {
      window_ = new ControlsWindow(&store_);
      ASSERT_TRUE(window_->Open());
    });
    ASSERT_NE(window_->picture, nullptr);
    ASSERT_NE(window_->board, nullptr);
  }
  void TearDown() override {
    app_test::RunOnUiThread([this] {
      if (window_ && ::IsWindow(window_->GetHWND())) ::DestroyWindow(window_->GetHWND());
    });
    app_test::FlushUiThread();
  }

  void AddFrame(bool capture, int width, int height, const std::string& json = std::string()) {
    const std::vector<uint8_t> frame = RedBlueFrame(width, height);
    ASSERT_TRUE(store_.AddVideoFrame(capture, frame.data(), frame.size(), width, height, json,
                                     vel_comp::VideoFrameStore::kFrameArgb));
  }
  bool Refresh(ui::BitmapControl* control, bool local, bool mirror) {
    bool ok = false;
    app_test::RunOnUiThread([&] {
      ok = control->Refresh(window_, local, mirror);
      window_->Repaint();
    });
    return ok;
  }
  // A pixel at (x, y) inside |control|.
  DWORD Pixel(ui::Control* control, int x, int y) {
    DWORD pixel = 0;
    app_test::RunOnUiThread([&] {
      const RECT rc = control->GetPos();
      pixel = window_->PixelAt(rc.left + x, rc.top + y);
    });
    return pixel;
  }
  DWORD Board(int x, int y) { return Pixel(window_->board, x, y); }
  // A mouse message at (x, y) of the board.
  void Mouse(UINT message, int x, int y) {
    app_test::RunOnUiThread([&] {
      const RECT rc = window_->board->GetPos();
      ::SendMessageW(window_->GetHWND(), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON,
                     MAKELPARAM(rc.left + x, rc.top + y));
      window_->Repaint();
    });
  }
  void Apply(const std::list<ui::DrawOpInfo>& ops) {
    app_test::RunOnUiThread([&] {
      window_->board->ApplyDrawOps(ops);
      window_->Repaint();
    });
  }

  vel_comp::VideoFrameStore store_;
  ControlsWindow* window_ = nullptr;
};

ui::DrawOpInfo Op(int type, float x = 0, float y = 0) {
  ui::DrawOpInfo op;
  op.type = type;
  op.x = x;
  op.y = y;
  return op;
}

std::string Types(const std::vector<ui::DrawOpInfo>& ops) {
  std::string text;
  for (const auto& op : ops) text += std::to_string(op.type) + " ";
  return text;
}

TEST_F(VideoControlsTest, FrameOfAnotherShapeIsCentredUnderTheChildren) {
  // 160 x 60 fits the 200 x 150 picture as 200 x 74 (even), 38 rows down.
  ui::BitmapControl* picture = window_->picture;
  AddFrame(false, 160, 60, "{\"account\":\"peer01\"}");
  picture->account = "peer01";
  ASSERT_TRUE(Refresh(picture, false, false));
  EXPECT_EQ(picture->frame_width, 200);
  EXPECT_EQ(picture->frame_height, 74);
  EXPECT_EQ(Pixel(picture, 100, 30), 0x000000u);  // above the frame: background
  EXPECT_TRUE(IsReddish(Pixel(picture, 50, 40)));
  EXPECT_TRUE(IsBluish(Pixel(picture, 150, 75)));
  EXPECT_TRUE(IsBluish(Pixel(picture, 199, 111)));
  EXPECT_EQ(Pixel(picture, 100, 113), 0x000000u);  // below the frame
  // The child control stays on top of the picture.
  ui::Control* badge = window_->FindControl(L"badge");
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(Pixel(badge, 10, 10), ui::GlobalResources::GetTextColorValue(L"green") & 0x00FFFFFF);
  EXPECT_TRUE(IsReddish(Pixel(badge, 30, 10)));
  // No newer frame: nothing is taken.
  EXPECT_FALSE(Refresh(picture, false, false));
}

TEST_F(VideoControlsTest, LocalFrameIsMirroredOnRequestAndAccountsAreKeptApart) {
  ui::BitmapControl* picture = window_->picture;
  AddFrame(true, 200, 150);
  EXPECT_FALSE(Refresh(picture, false, false));  // no account, not local
  picture->account = "nobody";
  EXPECT_FALSE(Refresh(picture, false, false));
  ASSERT_TRUE(Refresh(picture, true, true));
  EXPECT_TRUE(IsBluish(Pixel(picture, 40, 80)));
  EXPECT_TRUE(IsReddish(Pixel(picture, 180, 80)));
}

TEST_F(VideoControlsTest, FittedPictureTakesTheFrameSize) {
  AddFrame(true, 320, 240);
  window_->fitted->fit_to_frame = true;
  ASSERT_TRUE(Refresh(window_->fitted, true, false));
  EXPECT_EQ(window_->fitted->frame_width, 120);
  EXPECT_EQ(window_->fitted->frame_height, 90);
  EXPECT_EQ(window_->fitted->GetFixedWidth(), 120);
  EXPECT_EQ(window_->fitted->GetFixedHeight(), 90);
  app_test::RunOnUiThread([&] { window_->Repaint(); });
  RECT rc = {};
  app_test::RunOnUiThread([&] { rc = window_->fitted->GetPos(); });
  EXPECT_EQ(rc.right - rc.left, 120);
  EXPECT_TRUE(IsBluish(Pixel(window_->fitted, 110, 85)));
}

TEST_F(VideoControlsTest, PaintNeverReadsOutsideTheFrame) {
  // A frame size larger than the pixels held paints nothing at all.
  app_test::RunOnUiThread([&] {
    window_->picture->paint_window = window_;
    window_->picture->frame_pixels.assign(16 * 4, '\x7f');
    window_->picture->frame_width = 200;
    window_->picture->frame_height = 150;
    window_->Repaint();
  });
  EXPECT_EQ(Pixel(window_->picture, 100, 75), 0x000000u);
}

TEST(BitmapControlTimeout, StrictlyMoreThan1500Ms) {
  const int64_t shown = 1000000;
  EXPECT_FALSE(ui::BitmapControl::IsRefreshTimeout(shown, shown + 1500));
  EXPECT_TRUE(ui::BitmapControl::IsRefreshTimeout(shown, shown + 1501));
  vel_comp::VideoFrameStore store;
  ui::BitmapControl blank(&store);
  EXPECT_TRUE(blank.IsRefreshTimeout());
  blank.frame_time = vel_comp::CurrentTimeMs();
  EXPECT_FALSE(blank.IsRefreshTimeout());
}

TEST_F(VideoControlsTest, MouseStrokeIsSentAsFractionsAndDrawn) {
  // The board is 200 x 100.
  Mouse(WM_LBUTTONDOWN, 20, 30);
  Mouse(WM_MOUSEMOVE, 20, 30);  // the same pixel: not sent
  Mouse(WM_MOUSEMOVE, 100, 30);
  Mouse(WM_MOUSEMOVE, 140, 70);
  Mouse(WM_LBUTTONUP, 140, 70);
  ASSERT_EQ(Types(window_->sent), "1 2 2 3 ");
  EXPECT_FLOAT_EQ(window_->sent[0].x, 0.1f);
  EXPECT_FLOAT_EQ(window_->sent[0].y, 0.3f);
  EXPECT_FLOAT_EQ(window_->sent[1].x, 0.5f);
  EXPECT_FLOAT_EQ(window_->sent[2].x, 0.7f);
  EXPECT_FLOAT_EQ(window_->sent[2].y, 0.7f);
  EXPECT_FLOAT_EQ(window_->sent[3].x, 0.7f);
  EXPECT_EQ(Board(60, 30), 0x000000u);  // on the first segment
  EXPECT_EQ(Board(60, 80), 0xFFFFFFu);  // off the stroke
  EXPECT_EQ(window_->board->own_stroke_count(), 1u);
  // A press outside the board starts nothing.
  Mouse(WM_LBUTTONDOWN, 250, 20);
  EXPECT_FALSE(window_->board->drawing);
}

TEST_F(VideoControlsTest, ClickWithoutMovementIsAOnePointStroke) {
  Mouse(WM_LBUTTONDOWN, 50, 50);
  Mouse(WM_LBUTTONUP, 50, 50);
  ASSERT_EQ(Types(window_->sent), "1 3 ");
  EXPECT_FLOAT_EQ(window_->sent[0].x, window_->sent[1].x);
  EXPECT_FLOAT_EQ(window_->sent[0].y, window_->sent[1].y);
  EXPECT_EQ(window_->board->own_stroke_count(), 1u);
}

TEST_F(VideoControlsTest, UndoRemovesTheLastOwnStroke) {
  Mouse(WM_LBUTTONDOWN, 10, 20);
  Mouse(WM_MOUSEMOVE, 90, 20);
  Mouse(WM_LBUTTONUP, 90, 20);
  Mouse(WM_LBUTTONDOWN, 10, 80);
  Mouse(WM_MOUSEMOVE, 90, 80);
  Mouse(WM_LBUTTONUP, 90, 80);
  ASSERT_EQ(Board(50, 80), 0x000000u);
  window_->sent.clear();
  bool undone = false;
  app_test::RunOnUiThread([&] {
    undone = window_->board->Undo();
    window_->Repaint();
  });
  EXPECT_TRUE(undone);
  EXPECT_EQ(Types(window_->sent), "4 ");
  EXPECT_EQ(Board(50, 80), 0xFFFFFFu);  // the second stroke is gone
  EXPECT_EQ(Board(50, 20), 0x000000u);  // the first stays
  app_test::RunOnUiThread([&] { window_->board->Undo(); });
  app_test::RunOnUiThread([&] { undone = window_->board->Undo(); });
  EXPECT_FALSE(undone);  // nothing left: nothing sent
  EXPECT_EQ(Types(window_->sent), "4 4 ");
}

TEST_F(VideoControlsTest, ReceivedStrokesDrawAndClearsEmptyTheSides) {
  Mouse(WM_LBUTTONDOWN, 10, 20);
  Mouse(WM_MOUSEMOVE, 90, 20);
  Mouse(WM_LBUTTONUP, 90, 20);
  window_->sent.clear();
  // The peer draws a horizontal line across the middle of the board.
  Apply({Op(1, 0.1f, 0.5f), Op(2, 0.5f, 0.5f), Op(3, 0.9f, 0.5f)});
  EXPECT_EQ(Board(60, 50), 0x000000u);
  EXPECT_EQ(window_->board->peer_stroke_count(), 1u);
  // Received 7: only the peer's strokes go, nothing is answered.
  Apply({Op(7)});
  EXPECT_EQ(Board(60, 50), 0xFFFFFFu);
  EXPECT_EQ(Board(50, 20), 0x000000u);
  EXPECT_TRUE(window_->sent.empty());
  // Received 6: both sides go and the clear is answered with 7.
  Apply({Op(1, 0.1f, 0.5f), Op(3, 0.9f, 0.5f), Op(6)});
  EXPECT_EQ(Board(50, 20), 0xFFFFFFu);
  EXPECT_EQ(Board(60, 50), 0xFFFFFFu);
  EXPECT_EQ(window_->board->own_stroke_count(), 0u);
  EXPECT_EQ(window_->board->peer_stroke_count(), 0u);
  EXPECT_EQ(Types(window_->sent), "7 ");
  // Points without an open stroke and unknown types are ignored; a peer
  // undo removes the peer's last stroke.
  Apply({Op(2, 0.5f, 0.5f), Op(3, 0.5f, 0.5f), Op(42), Op(1, 0.1f, 0.2f), Op(3, 0.9f, 0.2f),
         Op(4)});
  EXPECT_EQ(window_->board->peer_stroke_count(), 0u);
}

// A peer's fractions may be anything: they are pinned before they become
// pixels, and the peer's points are kept only up to a bound (a clear frees
// the room again).
TEST_F(VideoControlsTest, PeerCoordinatesArePinnedAndPeerStrokesBounded) {
  const float inf = std::numeric_limits<float>::infinity();
  Apply({Op(1, std::nanf(""), inf), Op(2, -inf, 1e30f), Op(2, 3e9f, -3e9f), Op(3, 0.5f, 0.5f)});
  EXPECT_EQ(window_->board->peer_stroke_count(), 1u);
  EXPECT_EQ(window_->board->peer_point_count(), 4u);
  app_test::RunOnUiThread([&] {
    std::list<ui::DrawOpInfo> flood;
    flood.push_back(Op(1, 0, 0));
    for (size_t i = 0; i <= ui::kMaxPeerPenPoints; ++i)
      flood.push_back(Op(2, (i % 2) ? 0.25f : 0.75f, 0.5f));
    flood.push_back(Op(3, 0.1f, 0.1f));
    window_->board->ApplyDrawOps(flood);
    EXPECT_EQ(window_->board->peer_point_count(), ui::kMaxPeerPenPoints);
    window_->board->ApplyDrawOps({Op(7), Op(1, 0.1f, 0.5f), Op(3, 0.9f, 0.5f)});
    EXPECT_EQ(window_->board->peer_point_count(), 2u);
    window_->Repaint();
  });
  EXPECT_EQ(Board(60, 50), 0x000000u);
}

TEST_F(VideoControlsTest, HiddenPeerStrokesStayPendingUntilShown) {
  app_test::RunOnUiThread([&] { window_->board->SetShowType(ui::BoardControl::kOwnSide); });
  Apply({Op(1, 0.1f, 0.5f), Op(3, 0.9f, 0.5f)});
  EXPECT_EQ(Board(60, 50), 0xFFFFFFu);
  app_test::RunOnUiThread([&] {
    window_->board->SetShowType(ui::BoardControl::kBothSides);
    window_->Repaint();
  });
  EXPECT_EQ(Board(60, 50), 0x000000u);
}

}  // namespace
