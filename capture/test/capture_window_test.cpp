// The screenshot window under Wine, driven by mouse and key messages as a
// user would: a pattern window on the desktop is frozen into the capture,
// an area is framed, moved and resized, annotated with every tool (pixels
// read back from the window and from the written PNG), undone and redone,
// then sent, saved or cancelled.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "capture/capture_edit.h"
#include "capture/capture_manager.h"
#include "capture/capture_text_edit.h"
#include "capture/capture_window.h"
#include "capture/color_palette.h"
#include "capture/test/picture_files.h"
#include "capture/test/save_dialog_driver.h"
#include "capture/track_cursor.h"
#include "capture/zoom_image.h"
#include "ui/core/control.h"
#include "ui/core/global_resources.h"
#include "ui/utils/multi_lang_support.h"

namespace {

const wchar_t kPatternClass[] = L"CapturePatternWindow";
// The pattern window: at (100, 100), 300 x 240; left half vertical stripes
// of 2 pixels (black and white), right half solid teal.
const RECT kPattern = {100, 100, 400, 340};
const COLORREF kTeal = RGB(0, 128, 128);

LRESULT CALLBACK PatternProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd, &ps);
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    HBRUSH teal = ::CreateSolidBrush(kTeal);
    RECT right = {rc.right / 2, 0, rc.right, rc.bottom};
    ::FillRect(dc, &right, teal);
    ::DeleteObject(teal);
    for (int x = 0; x < rc.right / 2; ++x) {
      RECT column = {x, 0, x + 1, rc.bottom};
      ::FillRect(dc, &column, static_cast<HBRUSH>(::GetStockObject((x / 2) % 2 ? WHITE_BRUSH : BLACK_BRUSH)));
    }
    ::EndPaint(hwnd, &ps);
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

// Whether the screen shows the pattern window yet: a stripe and the teal.
bool ScreenShowsPattern() {
  HDC screen = ::GetDC(nullptr);
  const int middle = (kPattern.top + kPattern.bottom) / 2;
  const bool shown = ::GetPixel(screen, kPattern.left, middle) == RGB(0, 0, 0) &&
                     ::GetPixel(screen, kPattern.left + 2, middle) == RGB(255, 255, 255) &&
                     ::GetPixel(screen, (kPattern.left + 3 * kPattern.right) / 4, middle) == kTeal;
  ::ReleaseDC(nullptr, screen);
  return shown;
}

DWORD Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

int Channel(DWORD rgb, int shift) { return (rgb >> shift) & 0xFF; }

struct Result {
  int calls = 0;
  bool ok = false;
  std::wstring path;
  bool existed = false;  // the file was there while the callback ran
  SIZE size = {0, 0};
  DWORD edge_pixel = 0;
  int text_pixels = 0;  // pixels of the text's colour where the text box was
};

class CaptureWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_test::EnsureUiThread();
    app_test::EnsureProductToolkit();
    app_test::RunOnUiThread([] {
      capture_test::StartGdiplus();
      WNDCLASSW wc = {};
      wc.lpfnWndProc = PatternProc;
      wc.hInstance = ::GetModuleHandleW(nullptr);
      wc.lpszClassName = kPatternClass;
      ::RegisterClassW(&wc);
    });
  }

  void SetUp() override {
    app_test::RunOnUiThread([this] {
      pattern_ = ::CreateWindowExW(WS_EX_TOPMOST, kPatternClass, L"", WS_POPUP | WS_VISIBLE, kPattern.left,
                                   kPattern.top, kPattern.right - kPattern.left, kPattern.bottom - kPattern.top,
                                   nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
      ::UpdateWindow(pattern_);
    });
    app_test::WaitOnUiThreadUntil(ScreenShowsPattern);
  }

  void TearDown() override {
    app_test::RunOnUiThread([this] {
      if (::IsWindow(pattern_))
        ::DestroyWindow(pattern_);
      if (CaptureWindow* window = CaptureManager::GetInstance()->GetCaptureWindow())
        ::DestroyWindow(window->GetHWND());
    });
    app_test::WaitOnUiThreadUntil([] { return !CaptureManager::GetInstance()->IsCapturing(); });
  }

  // Starts a capture; the pattern window goes away at once, so whatever of
  // it the capture shows comes from the frozen desktop.
  CaptureWindow* Start(const std::wstring& send_info = L"") {
    bool started = false;
    app_test::RunOnUiThread([&] {
      started = CaptureManager::GetInstance()->StartCapture(
          folder_.path(), send_info, [this](bool ok, const std::wstring& path) {
            ++result_.calls;
            result_.ok = ok;
            result_.path = path;
            result_.existed = ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
            if (result_.existed) {
              result_.size = capture_test::PictureSize(path);
              result_.edge_pixel = capture_test::PicturePixel(path, 10, 30) & 0xFFFFFF;
              result_.text_pixels = capture_test::CountPixels(path, RECT{170, 90, 270, 130}, 0xE5412C);
            }
          });
      ::DestroyWindow(pattern_);
    });
    if (!started)
      return nullptr;
    window_ = CaptureManager::GetInstance()->GetCaptureWindow();
    Repaint();
    return window_;
  }

  void Repaint() {
    app_test::RunOnUiThread([this] {
      ::RedrawWindow(window_->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    });
  }

  // The real pointer follows the sent messages: Wine reports where the real
  // pointer is when the window takes the mouse capture, and a report from
  // elsewhere would stretch the frame being dragged.
  void Send(UINT message, int x, int y, WPARAM keys = 0) {
    app_test::RunOnUiThread([=] {
      POINT screen = {x, y};
      ::ClientToScreen(window_->GetHWND(), &screen);
      ::SetCursorPos(screen.x, screen.y);
      ::SendMessageW(window_->GetHWND(), message, keys, MAKELPARAM(x, y));
    });
  }

  // A press, moves in steps and a release, as a hand drags.
  void Drag(POINT from, POINT to) {
    Send(WM_MOUSEMOVE, from.x, from.y);
    Send(WM_LBUTTONDOWN, from.x, from.y, MK_LBUTTON);
    for (int i = 1; i <= 4; ++i)
      Send(WM_MOUSEMOVE, from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4, MK_LBUTTON);
    Send(WM_LBUTTONUP, to.x, to.y);
    Repaint();
  }

  void Click(const wchar_t* name) {
    POINT middle = {};
    app_test::RunOnUiThread([&] {
      ui::Control* control = window_->FindControl(name);
      ASSERT_NE(nullptr, control) << name;
      if (window_->IsArrangePending())
        ::SendMessageW(window_->GetHWND(), WM_PAINT, 0, 0);
      const RECT rc = control->GetPos();
      middle = POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    });
    Send(WM_MOUSEMOVE, middle.x, middle.y);
    Send(WM_LBUTTONDOWN, middle.x, middle.y, MK_LBUTTON);
    Send(WM_LBUTTONUP, middle.x, middle.y);
    Repaint();
  }

  void RightClick(int x, int y) {
    Send(WM_RBUTTONDOWN, x, y, MK_RBUTTON);
    Send(WM_RBUTTONUP, x, y);
    Repaint();
  }

  // Whether the colour shows within 2 pixels of (x, y).
  bool ColourNear(DWORD rgb, int x, int y) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (Pixel(x + dx, y + dy) == rgb) return true;
    return false;
  }

  void Escape() {
    app_test::RunOnUiThread([this] { ::SendMessageW(window_->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 1); });
  }

  DWORD Pixel(int x, int y) {
    DWORD rgb = 0;
    app_test::RunOnUiThread([&] { app_test::ReadClientPixel(window_, x, y, &rgb); });
    return rgb;
  }

  RECT Selection() {
    RECT rect = {};
    app_test::RunOnUiThread([&] { rect = window_->GetSelectRect(); });
    return rect;
  }

  int State() {
    int state = 0;
    app_test::RunOnUiThread([&] { state = window_->GetSelectState(); });
    return state;
  }

  bool WaitClosed() {
    return app_test::WaitOnUiThreadUntil([] { return !CaptureManager::GetInstance()->IsCapturing(); });
  }

  bool TmpFolderEmpty() {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder_.path() + L"tmp\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
      return true;
    bool empty = true;
    do {
      if (wcscmp(data.cFileName, L".") && wcscmp(data.cFileName, L".."))
        empty = false;
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return empty;
  }

  app_test::TempFolder folder_;
  HWND pattern_ = nullptr;
  CaptureWindow* window_ = nullptr;
  Result result_;
};

TEST_F(CaptureWindowTest, FreezesTheDesktopAndFramesMovesAndResizesTheArea) {
  ASSERT_NE(nullptr, Start());
  // Nothing framed yet: everything is dimmed, the pattern shows through.
  const DWORD dimmed = Pixel(300, 200);
  EXPECT_NEAR(Channel(Rgb(kTeal), 8) / 2, Channel(dimmed, 8), 3);
  EXPECT_EQ(0, Channel(dimmed, 16));

  // A click without movement frames nothing.
  Drag(POINT{150, 150}, POINT{150, 150});
  EXPECT_EQ(CaptureWindow::kStateNone, State());
  // Dragged from bottom-right to top-left: the same area as the other way.
  Drag(POINT{360, 300}, POINT{120, 120});
  EXPECT_EQ(CaptureWindow::kStateSelected, State());
  RECT sel = Selection();
  EXPECT_EQ(120, sel.left);
  EXPECT_EQ(120, sel.top);
  EXPECT_EQ(360, sel.right);
  EXPECT_EQ(300, sel.bottom);
  // Inside: the frozen pattern at full strength; outside: dimmed.
  EXPECT_EQ(Rgb(kTeal), Pixel(300, 200));
  EXPECT_EQ(0xFFFFFFu, Pixel(122, 200));  // x 22 of the pattern: a white stripe
  EXPECT_EQ(0x000000u, Pixel(121, 200));
  EXPECT_EQ(0x2B7BE0u, Pixel(120, 200));  // the frame line
  EXPECT_NEAR(Channel(Rgb(kTeal), 8) / 2, Channel(Pixel(380, 200), 8), 3);
  // The frame's handles and the tool bar below the area.
  app_test::RunOnUiThread([&] {
    EXPECT_TRUE(window_->FindControl(L"track_bottomright")->IsVisible());
    EXPECT_TRUE(window_->FindControl(L"track_left")->IsVisible());
    ui::Control* toolbar = window_->FindControl(L"toolbar");
    EXPECT_TRUE(toolbar->IsVisible());
    EXPECT_EQ(308, toolbar->GetPos().top);
  });

  // Moved by a drag inside, resized by the bottom-right handle.
  Drag(POINT{200, 200}, POINT{230, 180});
  sel = Selection();
  EXPECT_EQ(150, sel.left);
  EXPECT_EQ(100, sel.top);
  EXPECT_EQ(390, sel.right);
  EXPECT_EQ(280, sel.bottom);
  Drag(POINT{392, 282}, POINT{420, 330});
  sel = Selection();
  EXPECT_EQ(150, sel.left);
  EXPECT_EQ(100, sel.top);
  EXPECT_EQ(420, sel.right);
  EXPECT_EQ(330, sel.bottom);
  // Beyond the pattern's right edge the frozen desktop is whatever lay under it.
  EXPECT_EQ(Rgb(kTeal), Pixel(390, 300));

  // Right click clears the area and stays; a second right click closes.
  RightClick(250, 250);
  EXPECT_EQ(CaptureWindow::kStateNone, State());
  EXPECT_TRUE(CaptureManager::GetInstance()->IsCapturing());
  RightClick(250, 250);
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(1, result_.calls);
  EXPECT_FALSE(result_.ok);
  EXPECT_TRUE(TmpFolderEmpty());
}

TEST_F(CaptureWindowTest, AnnotatesWithEveryToolAndSendsThePicture) {
  ASSERT_NE(nullptr, Start(L"Ann"));
  EXPECT_FALSE(CaptureManager::GetInstance()->StartCapture(folder_.path(), L"", nullptr));
  Drag(POINT{110, 110}, POINT{390, 330});
  ASSERT_EQ(CaptureWindow::kStateSelected, State());
  const DWORD red = 0xE5412C;  // the first swatch, chosen at start


  // Rectangle: its edge in the palette's colour.
  Click(L"rectangle_option");
  Drag(POINT{120, 140}, POINT{180, 200});
  EXPECT_EQ(red, Pixel(120, 170));
  EXPECT_EQ(red, Pixel(150, 140));
  // Undo takes it away, redo brings it back.
  Click(L"undo_btn");
  EXPECT_NE(red, Pixel(120, 170));
  Click(L"redo_btn");
  EXPECT_EQ(red, Pixel(120, 170));

  // Arrow: the head is filled beside the tip, the shaft is thin.
  Click(L"arrow_option");
  Drag(POINT{300, 130}, POINT{380, 130});
  EXPECT_EQ(red, Pixel(370, 132));
  EXPECT_EQ(red, Pixel(370, 128));
  EXPECT_NE(red, Pixel(320, 134));

  // Ellipse, line and brush leave their colour where they pass.
  Click(L"ellipse_option");
  Drag(POINT{200, 140}, POINT{260, 180});
  EXPECT_TRUE(ColourNear(red, 200, 160));
  Click(L"line_option");
  Drag(POINT{300, 300}, POINT{380, 300});
  EXPECT_EQ(red, Pixel(340, 300));
  Click(L"brush_option");
  Drag(POINT{300, 320}, POINT{380, 320});
  EXPECT_EQ(red, Pixel(340, 320));

  // Mosaic over the stripes: blocks of 15 pixels of one colour where the
  // stripes alternated every 2 pixels.
  Click(L"mosaic_option");
  app_test::RunOnUiThread([&] {
    EXPECT_TRUE(window_->FindControl(L"range_box")->IsVisible());
    EXPECT_FALSE(window_->FindControl(L"color_block")->IsVisible());
  });
  Drag(POINT{120, 255}, POINT{240, 255});
  const DWORD block = Pixel(150, 255);
  for (int x = 150; x < 165; ++x) EXPECT_EQ(block, Pixel(x, 255)) << x;
  EXPECT_NEAR(127, Channel(block, 16), 40);  // the stripes' average grey
  // Blur across the stripes' edge with the teal half: softer than before.
  auto jump = [this](int y) {
    int most = 0;
    for (int x = 230; x < 270; ++x)
      most = std::max(most, std::abs(Channel(Pixel(x, y), 16) - Channel(Pixel(x + 1, y), 16)));
    return most;
  };
  const int before = jump(290);
  Click(L"gauss_option");
  Drag(POINT{200, 290}, POINT{300, 290});
  EXPECT_EQ(255, before);
  EXPECT_LT(jump(290), 160);

  // Text: a box opens where dragged, takes typed keys, and is drawn into the picture.
  Click(L"text_option");
  Drag(POINT{280, 200}, POINT{380, 240});
  CCaptureTextEdit* edit = nullptr;
  app_test::RunOnUiThread([&] { edit = window_->GetEditor()->GetTextEdit(); });
  ASSERT_NE(nullptr, edit);
  app_test::RunOnUiThread([&] {
    for (wchar_t ch : std::wstring(L"Hi"))
      ::SendMessageW(window_->GetHWND(), WM_CHAR, ch, 1);
  });
  app_test::SaveScreenshot(window_, L"capture_annotating");

  app_test::RunOnUiThread([] { ::OpenClipboard(nullptr) && ::EmptyClipboard() && ::CloseClipboard(); });
  Click(L"send_btn");
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(1, result_.calls);
  EXPECT_TRUE(result_.ok);
  EXPECT_TRUE(result_.existed);
  EXPECT_EQ(281, result_.size.cx);
  EXPECT_EQ(221, result_.size.cy);
  EXPECT_EQ(red, result_.edge_pixel);  // the rectangle's left edge at (120, 140) - (110, 110)
  EXPECT_EQ(folder_.path() + L"tmp\\", result_.path.substr(0, folder_.path().size() + 4));
  EXPECT_EQ(36u, result_.path.size() - folder_.path().size() - 4);  // 32 hex digits and ".png"
  EXPECT_GT(result_.text_pixels, 5);

  // The clipboard holds the picture and the file, by its wide path.
  app_test::RunOnUiThread([&] {
    ASSERT_TRUE(::OpenClipboard(nullptr));
    EXPECT_TRUE(::IsClipboardFormatAvailable(CF_BITMAP));
    HANDLE drop = ::GetClipboardData(CF_HDROP);
    ASSERT_NE(nullptr, drop);
    auto* files = static_cast<DROPFILES*>(::GlobalLock(drop));
    EXPECT_TRUE(files->fWide);
    EXPECT_EQ(result_.path, std::wstring(reinterpret_cast<const wchar_t*>(reinterpret_cast<BYTE*>(files) + files->pFiles)));
    ::GlobalUnlock(drop);
    ::CloseClipboard();
  });
  // The file lives while the clipboard offers it, and goes once it does not.
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(result_.path.c_str()));
  app_test::RunOnUiThread([] { ::OpenClipboard(nullptr) && ::EmptyClipboard() && ::CloseClipboard(); });
  ASSERT_NE(nullptr, Start());
  Escape();
  ASSERT_TRUE(WaitClosed());
  EXPECT_TRUE(TmpFolderEmpty());
}

TEST_F(CaptureWindowTest, SaveWritesAPngWhereTheUserChose) {
  ASSERT_NE(nullptr, Start());
  Drag(POINT{110, 110}, POINT{209, 159});
  DWORD ui_thread = 0;
  app_test::RunOnUiThread([&] { ui_thread = ::GetCurrentThreadId(); });
  Click(L"save_btn");
  const std::wstring target = folder_.path() + L"\u622a\u56fe saved.png";
  std::wstring proposed;
  ASSERT_TRUE(capture_test::SaveThroughFileDialog(ui_thread, target, &proposed));
  EXPECT_EQ(0u, proposed.find(ui::MutiLanSupport::GetInstance()->GetStringById(L"STRING_CAPTUREFORM_FILE_PREFIX")));
  ASSERT_TRUE(WaitClosed());
  const SIZE size = capture_test::PictureSize(target);
  EXPECT_EQ(100, size.cx);
  EXPECT_EQ(50, size.cy);
  EXPECT_EQ(L"image/png", ZoomImage::GetMimeType(target));
  EXPECT_FALSE(result_.ok);
  EXPECT_TRUE(TmpFolderEmpty());
}

TEST_F(CaptureWindowTest, DoubleClickInsideSendsAndEscapeCancels) {
  ASSERT_NE(nullptr, Start());
  Drag(POINT{110, 110}, POINT{200, 200});
  // On the frame nothing happens; inside, the capture is sent.
  Send(WM_LBUTTONDOWN, 110, 150, MK_LBUTTON);
  Send(WM_LBUTTONUP, 110, 150);
  Send(WM_LBUTTONDBLCLK, 110, 150, MK_LBUTTON);
  Send(WM_LBUTTONUP, 110, 150);
  EXPECT_TRUE(CaptureManager::GetInstance()->IsCapturing());
  Send(WM_LBUTTONDOWN, 150, 150, MK_LBUTTON);
  Send(WM_LBUTTONUP, 150, 150);
  Send(WM_LBUTTONDBLCLK, 150, 150, MK_LBUTTON);
  Send(WM_LBUTTONUP, 150, 150);
  ASSERT_TRUE(WaitClosed());
  EXPECT_TRUE(result_.ok);
  EXPECT_EQ(91, result_.size.cx);

  ASSERT_NE(nullptr, Start());
  Escape();
  ASSERT_TRUE(WaitClosed());
  EXPECT_FALSE(result_.ok);
  EXPECT_EQ(2, result_.calls);
}

TEST_F(CaptureWindowTest, FrameGeometry) {
  ASSERT_NE(nullptr, Start());
  app_test::RunOnUiThread([&] {
    const RECT r = {100, 100, 200, 150};
    struct Case {
      int x, y, hit;
    };
    const Case cases[] = {{97, 97, vel_comp::kTrackTopLeft},     {96, 96, vel_comp::kTrackNone},
                          {203, 153, vel_comp::kTrackBottomRight}, {200, 97, vel_comp::kTrackTopRight},
                          {97, 153, vel_comp::kTrackBottomLeft}, {98, 120, vel_comp::kTrackLeft},
                          {202, 120, vel_comp::kTrackRight},     {150, 102, vel_comp::kTrackTop},
                          {150, 148, vel_comp::kTrackBottom},    {150, 125, vel_comp::kTrackMove},
                          {250, 125, vel_comp::kTrackNone}};
    for (const Case& c : cases) EXPECT_EQ(c.hit, window_->HitTest(r, POINT{c.x, c.y})) << c.x << "," << c.y;

    RECT t = {10, 10, 50, 50};
    TrackRect(t, POINT{60, 70}, POINT{0, 0}, vel_comp::kTrackTopLeft);  // past the opposite corner
    EXPECT_EQ(60, t.left);
    EXPECT_EQ(70, t.top);
    EXPECT_EQ(50, t.right);
    TrackRect(t, POINT{5, 6}, POINT{0, 0}, vel_comp::kTrackMove);
    EXPECT_EQ(65, t.left);
    EXPECT_EQ(55, t.right);

    // Edge handles from 19 pixels of height or width.
    window_->LayoutSelectFrame(RECT{100, 100, 200, 118});
    EXPECT_FALSE(window_->FindControl(L"track_left")->IsVisible());
    EXPECT_TRUE(window_->FindControl(L"track_top")->IsVisible());
    window_->LayoutSelectFrame(RECT{100, 100, 200, 119});
    EXPECT_TRUE(window_->FindControl(L"track_left")->IsVisible());
    // An empty selection hides the frame.
    window_->LayoutSelectFrame(RECT{100, 100, 100, 100});
    EXPECT_FALSE(window_->FindControl(L"track_topleft")->IsVisible());
  });
  // A selection at the screen's bottom puts the tool bar above it; one
  // filling the screen puts it inside, above the bottom edge.
  const int width = ::GetSystemMetrics(SM_CXVIRTUALSCREEN), height = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
  Drag(POINT{300, height - 100}, POINT{600, height - 1});
  app_test::RunOnUiThread([&] {
    const RECT bar = window_->GetToolbarRect();
    EXPECT_EQ(height - 100 - 8, bar.bottom);
  });
  RightClick(10, 10);
  Drag(POINT{0, 0}, POINT{width - 1, height - 1});
  app_test::RunOnUiThread([&] {
    const RECT bar = window_->GetToolbarRect();
    EXPECT_EQ(height - 1 - 8, bar.bottom);
    EXPECT_EQ(0, bar.left);
  });
}

TEST_F(CaptureWindowTest, SendInfoIsCutToItsBudget) {
  app_test::RunOnUiThread([] {
    const std::wstring format = ui::MutiLanSupport::GetInstance()->GetStringById(L"STRING_CAPTUREFORM_SENDINFO");
    const std::wstring prefix = format.substr(0, format.find(L"%s"));
    CaptureWindow window(L"");
    window.SetSendInfo(std::wstring(100, L'a'));
    const std::wstring kept = window.GetSendInfo();
    ASSERT_GE(kept.size(), 3u);
    EXPECT_EQ(L"...", kept.substr(kept.size() - 3));
    // chars + UTF-8 bytes of what is kept fits 128.
    const std::wstring body = kept.substr(0, kept.size() - 3);
    int bytes = 0;
    for (wchar_t ch : body) bytes += ch < 0x80 ? 1 : (ch < 0x800 ? 2 : 3);
    EXPECT_LE(static_cast<int>(body.size()) + bytes, 128);
    EXPECT_GT(static_cast<int>(body.size()) + bytes, 122);
    EXPECT_EQ(0u, kept.find(prefix));
    CaptureWindow short_window(L"");
    short_window.SetSendInfo(L"Bo");
    EXPECT_EQ(prefix + L"Bo", short_window.GetSendInfo().substr(0, prefix.size() + 2));
  });
}

}  // namespace
