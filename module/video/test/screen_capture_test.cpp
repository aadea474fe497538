// The screen-share tool under Xvfb: frames of a window or of the framed
// desktop area are composed centred on mid-grey at 1280 x 720 (640 x 480
// for the camera), the frame is dragged by its handles and never gets under
// 100 pixels, the keyboard cannot close it, and closing it while it
// captures is safe.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "app/thread_ids.h"
#include "app/worker_threads.h"
#include "module/video/screen_capture.h"
#include "module/video/screen_capture_tool.h"
#include "module/video/video_frame_store.h"
#include "module/video/video_manager.h"
#include "ui/test/guarded_heap.h"
#include "ui/core/control.h"

namespace {

const COLORREF kRed = RGB(220, 30, 30);
const int kGreyY = 0x80;

// A plain window painted in one colour, topmost so nothing covers it.
class ColourWindow {
 public:
  ColourWindow(int x, int y, int width, int height, COLORREF colour) {
    app_test::RunOnUiThread([&] {
      brush_ = ::CreateSolidBrush(colour);
      WNDCLASSW wc = {};
      wc.lpfnWndProc = ::DefWindowProcW;
      wc.hInstance = ::GetModuleHandleW(nullptr);
      wc.hbrBackground = brush_;
      wc.lpszClassName = L"ScreenCaptureTestColour";
      ::RegisterClassW(&wc);
      hwnd_ = ::CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"colour", WS_POPUP | WS_VISIBLE, x, y,
                                width, height, nullptr, nullptr, wc.hInstance, nullptr);
      ::UpdateWindow(hwnd_);
    });
  }
  ~ColourWindow() {
    app_test::RunOnUiThread([this] {
      ::DestroyWindow(hwnd_);
      ::DeleteObject(brush_);
    });
  }
  HWND hwnd() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
  HBRUSH brush_ = nullptr;
};

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> data;
  int Y(int x, int y) const { return data[y * width + x]; }
};

// The newest local frame of |store| at its stored size.
bool ReadFrame(vel_comp::VideoFrameStore* store, Frame* frame) {
  int64_t stamp = 0;
  frame->data.assign(1920 * 1080 * 3 / 2, 0);
  frame->width = 0;
  frame->height = 0;
  return store->GetVideoFrame(&stamp, frame->data.data(), frame->data.size(), &frame->width,
                              &frame->height, false, false, std::string());
}

// Waits for a frame of |store|, one whose centre is not grey with |picture|.
bool WaitFrame(vel_comp::VideoFrameStore* store, Frame* frame, bool picture = false) {
  return app_test::WaitOnUiThreadUntil([&] {
    return ReadFrame(store, frame) && (!picture || frame->Y(frame->width / 2, frame->height / 2) != 0x80);
  });
}

class ScreenCaptureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_test::EnsureUiThread();
    app_test::EnsureProductToolkit();
    static MiscThread* capture_thread = nullptr;
    if (!capture_thread) {
      capture_thread = new MiscThread(kThreadScreenCapture, "screen capture");  // lives with the program
      capture_thread->Start();
    }
    // The cursor is drawn into grabs: keep it in a corner away from them.
    ::SetCursorPos(::GetSystemMetrics(SM_CXSCREEN) - 1, ::GetSystemMetrics(SM_CYSCREEN) - 1);
  }

  void SetUp() override {
    app_test::RunOnUiThread([this] {
      tool_ = new vel_comp::ScreenCaptureTool();
      tool_->SetFrameStore(store_);
      tool_->Create(nullptr, L"ScreenCaptureTool", 0x00CC0000, 0, true);
    });
    ASSERT_TRUE(::IsWindow(tool_->GetHWND()));
  }
  void TearDown() override {
    app_test::RunOnUiThread([this] {
      tool_->StopCapture();
      ::DestroyWindow(tool_->GetHWND());
    });
    app_test::FlushUiThread();
  }

  // Sends a press at the centre of |handle|, moves by (dx, dy) in steps and
  // releases there.
  void Drag(const wchar_t* handle, int dx, int dy) {
    app_test::RunOnUiThread([&] {
      // Handles are placed when the frame paints.
      ::ShowWindow(tool_->GetHWND(), SW_SHOWNOACTIVATE);
      ::RedrawWindow(tool_->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      ui::Control* control = tool_->FindControl(handle);
      ASSERT_NE(control, nullptr);
      const RECT rc = control->GetPos();
      const int x = (rc.left + rc.right) / 2;
      const int y = (rc.top + rc.bottom) / 2;
      HWND hwnd = tool_->GetHWND();
      ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
      ::SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + dx / 2, y + dy / 2));
      ::SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + dx, y + dy));
      ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x + dx, y + dy));
    });
  }
  RECT Region() {
    RECT rc = {};
    app_test::RunOnUiThread([&] { rc = tool_->GetRegion(); });
    return rc;
  }

  std::shared_ptr<vel_comp::VideoFrameStore> store_ = std::make_shared<vel_comp::VideoFrameStore>();
  vel_comp::ScreenCaptureTool* tool_ = nullptr;  // the window deletes itself
};

// A picture of |inner_width| x |inner_height| centred in the frame: grey
// outside, not grey well inside.
void ExpectCentredOnGrey(const Frame& frame, int inner_width, int inner_height) {
  const int left = (frame.width - inner_width) / 2;
  const int top = (frame.height - inner_height) / 2;
  const int cx = frame.width / 2;
  const int cy = frame.height / 2;
  if (left > 4) {
    EXPECT_EQ(frame.Y(left / 2, cy), kGreyY);
    EXPECT_EQ(frame.Y(frame.width - 1 - left / 2, cy), kGreyY);
    EXPECT_NE(frame.Y(left + 4, cy), kGreyY);
    EXPECT_NE(frame.Y(frame.width - left - 5, cy), kGreyY);
  }
  if (top > 4) {
    EXPECT_EQ(frame.Y(cx, top / 2), kGreyY);
    EXPECT_EQ(frame.Y(cx, frame.height - 1 - top / 2), kGreyY);
  }
  // Red is far darker than mid-grey in luma.
  EXPECT_LT(frame.Y(cx, cy), 110);
}

TEST_F(ScreenCaptureTest, AWindowIsSharedFittedAndCentredOnGrey) {
  // 400 x 300 fits 1280 x 720 as 960 x 720: grey bars of 160 pixels.
  ColourWindow red(300, 200, 400, 300, kRed);
  app_test::RunOnUiThread([&] { tool_->StartCapture(vel_comp::ScreenCaptureTool::kCaptureScreen, red.hwnd()); });
  Frame frame;
  ASSERT_TRUE(WaitFrame(store_.get(), &frame, true));
  EXPECT_EQ(frame.width, 1280);
  EXPECT_EQ(frame.height, 720);
  ExpectCentredOnGrey(frame, 960, 720);
  EXPECT_EQ(frame.Y(150, 360), kGreyY);
  EXPECT_NE(frame.Y(170, 360), kGreyY);
}

TEST_F(ScreenCaptureTest, TheFramedDesktopAreaIsShared) {
  // Frame exactly the red window (600 x 200 at 400, 300): 1280 x 720 with
  // the 1280 x 426 picture between grey bars above and below.
  ColourWindow red(400, 300, 600, 200, kRed);
  const RECT start = Region();
  EXPECT_EQ(start.left, 100);
  EXPECT_EQ(start.top, 100);
  Drag(L"track_NW", 400 - start.left, 300 - start.top);
  Drag(L"track_SE", 1000 - start.right, 500 - start.bottom);
  const RECT region = Region();
  EXPECT_EQ(region.left, 400);
  EXPECT_EQ(region.top, 300);
  EXPECT_EQ(region.right, 1000);
  EXPECT_EQ(region.bottom, 500);
  app_test::RunOnUiThread([&] {
    tool_->StartCapture(vel_comp::ScreenCaptureTool::kCaptureScreen, nullptr);
    tool_->SetCaptureWnd(::GetDesktopWindow(), true);
  });
  EXPECT_TRUE(::IsWindowVisible(tool_->GetHWND()));
  Frame frame;
  ASSERT_TRUE(WaitFrame(store_.get(), &frame, true));
  EXPECT_EQ(frame.width, 1280);
  EXPECT_EQ(frame.height, 720);
  ExpectCentredOnGrey(frame, 1280, 426);
  app_test::SaveScreenshot(tool_, L"screen_tool");
}

TEST_F(ScreenCaptureTest, TheRegionNeverGetsUnderOneHundredPixels) {
  const RECT start = Region();
  struct Case {
    const wchar_t* handle;
    int dx, dy;
    int width, height;  // expected afterwards
  } cases[] = {
      {L"track_L", 5000, 0, 100, start.bottom - start.top},
      {L"track_B", 0, -5000, 100, 100},
      {L"track_SE", 50, 70, 150, 170},
      {L"track_NW", 400, 400, 100, 100},
  };
  for (const Case& c : cases) {
    Drag(c.handle, c.dx, c.dy);
    const RECT rc = Region();
    EXPECT_EQ(rc.right - rc.left, c.width) << c.handle;
    EXPECT_EQ(rc.bottom - rc.top, c.height) << c.handle;
  }
  // The inside moves the region, past the screen edge too.
  const RECT before = Region();
  Drag(L"track_box", -before.left - 60, 0);
  const RECT moved = Region();
  EXPECT_EQ(moved.left, -60);
  EXPECT_EQ(moved.right - moved.left, 100);
}

TEST_F(ScreenCaptureTest, WithoutASourceTheFramesAreGrey) {
  struct Case {
    int mode;
    int width, height;
  } cases[] = {{vel_comp::ScreenCaptureTool::kCaptureScreen, 1280, 720},
               {vel_comp::ScreenCaptureTool::kCaptureCamera, 640, 480}};
  for (const Case& c : cases) {
    store_->Clear();
    app_test::RunOnUiThread([&] { tool_->StartCapture(c.mode, nullptr); });
    Frame frame;
    ASSERT_TRUE(WaitFrame(store_.get(), &frame));
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
    EXPECT_EQ(frame.Y(0, 0), kGreyY);
    EXPECT_EQ(frame.Y(c.width / 2, c.height / 2), kGreyY);
    app_test::RunOnUiThread([&] { tool_->StopCapture(); });
  }
}

TEST_F(ScreenCaptureTest, AWideCameraPictureGetsGreyBarsAboveAndBelow) {
  // 16:9 in 640 x 480 is 640 x 360: bars of 60 pixels.
  std::vector<uint8_t> camera(1280 * 720 * 3 / 2, 30);
  app_test::RunOnUiThread([&] {
    vel_comp::VideoManager::GetInstance()->frame_store()->AddVideoFrame(
        true, camera.data(), camera.size(), 1280, 720, std::string(), vel_comp::VideoFrameStore::kFrameI420);
    tool_->StartCapture(vel_comp::ScreenCaptureTool::kCaptureCamera, nullptr);
  });
  Frame frame;
  ASSERT_TRUE(WaitFrame(store_.get(), &frame, true));
  EXPECT_EQ(frame.width, 640);
  EXPECT_EQ(frame.height, 480);
  const struct {
    int y;
    int luma;
  } rows[] = {{0, kGreyY}, {59, kGreyY}, {60, 30}, {419, 30}, {420, kGreyY}, {479, kGreyY}};
  for (const auto& row : rows) {
    EXPECT_EQ(frame.Y(0, row.y), row.luma) << row.y;
    EXPECT_EQ(frame.Y(639, row.y), row.luma) << row.y;
  }
}

TEST_F(ScreenCaptureTest, TheKeyboardAndCloseCannotEndTheFrame) {
  HWND hwnd = tool_->GetHWND();
  app_test::RunOnUiThread([&] {
    ::SendMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    ::SendMessageW(hwnd, WM_SYSKEYDOWN, VK_F4, 1 << 29);
    ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
  });
  app_test::FlushUiThread();
  EXPECT_TRUE(::IsWindow(hwnd));
}

TEST_F(ScreenCaptureTest, AnOddAreaIsGrabbedEvenSized) {
  ColourWindow red(200, 200, 1001, 601, kRed);
  vel_comp::ScreenCapture grabber;
  grabber.SetSourceWindow(red.hwnd());
  app_test::RunOnUiThread([&] { grabber.CaptureFrame(); });
  int64_t stamp = 0;
  std::vector<uint8_t> out(1001 * 601 * 2);
  int width = 0;
  int height = 0;
  ASSERT_TRUE(grabber.frame_store()->GetVideoFrame(&stamp, out.data(), out.size(), &width, &height, false,
                                                   false, std::string()));
  EXPECT_EQ(width, 1000);
  EXPECT_EQ(height, 600);
}

// The tool window goes on the UI thread while its capture runs on the
// screen-capture thread: closed at every moment of a tick, many times over
// under the guarded heap (a freed object faults at its next touch), nothing
// of the window is used after it is gone, and its store stays whole.
TEST_F(ScreenCaptureTest, ClosingToolsWhileTheyCaptureIsSafe) {
  ColourWindow red(200, 150, 320, 240, kRed);
  ui_test::GuardedHeapScope guard;
  int captured = 0;
  for (int round = 0; round < 24; ++round) {
    auto store = std::make_shared<vel_comp::VideoFrameStore>();
    vel_comp::ScreenCaptureTool* tool = nullptr;
    app_test::RunOnUiThread([&] {
      tool = new vel_comp::ScreenCaptureTool();
      tool->SetFrameStore(store);
      tool->Create(nullptr, L"ScreenCaptureTool", 0x00CC0000, 0, true);
      tool->StartCapture(round % 2 ? vel_comp::ScreenCaptureTool::kCaptureScreen
                                   : vel_comp::ScreenCaptureTool::kCaptureCamera,
                         red.hwnd());
    });
    ASSERT_TRUE(ui_test::GuardedHeapScope::IsGuarded(tool));
    // Ticks come every 60 ms; the close lands anywhere in one.
    ::Sleep(60 + (round * 13) % 60);
    app_test::RunOnUiThread([&] { ::DestroyWindow(tool->GetHWND()); });
    app_test::FlushUiThread();
    EXPECT_TRUE(ui_test::GuardedHeapScope::IsFreed(tool));
    Frame frame;
    if (ReadFrame(store.get(), &frame)) ++captured;
  }
  // A tick that was under way ends before the store could be left alone.
  ::Sleep(200);
  EXPECT_GT(captured, 0);
}

}  // namespace
