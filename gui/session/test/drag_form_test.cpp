// The drag window of a session box dragged out of its window: made at the
// cursor less the grab offset with the picture's size, transparent to the
// mouse and on top; one at a time; moved by the mouse hook only while the
// left button is down; closed at the end of the drag.
#include <gtest/gtest.h>

#include <windows.h>

#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "gui/session/drag_form.h"

namespace vel_comp {
namespace {

HBITMAP RedPicture(int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* pixels = static_cast<DWORD*>(bits);
  for (int i = 0; i < width * height; ++i) pixels[i] = 0xFFFF0000;  // opaque red, premultiplied
  return bitmap;
}

void SetLeftButton(bool down) {
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  keys[VK_LBUTTON] = down ? 0x80 : 0;
  ::SetKeyboardState(keys);
}

LRESULT MoveTo(int x, int y) {
  MSLLHOOKSTRUCT event = {};
  event.pt = POINT{x, y};
  return DragFormMouseHookProc(HC_ACTION, WM_MOUSEMOVE, reinterpret_cast<LPARAM>(&event));
}

TEST(DragFormTest, FollowsTheCursorAtTheGrabOffsetWhileTheButtonIsDownOneAtATime) {
  app_test::EnsureProductToolkit();
  HBITMAP picture = RedPicture(120, 80);
  HWND hwnd = nullptr;
  app_test::RunOnUiThread([&] {
    ::SetCursorPos(300, 200);
    DragForm* form = CreateDragForm(picture, 30, 20);
    ASSERT_NE(nullptr, form);
    hwnd = form->GetHWND();
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    POINT cursor;
    ::GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x - 30, rc.left);
    EXPECT_EQ(cursor.y - 20, rc.top);
    EXPECT_EQ(120, rc.right - rc.left);
    EXPECT_EQ(80, rc.bottom - rc.top);
    const LONG_PTR ex_style = ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    for (LONG_PTR bit : {LONG_PTR{WS_EX_LAYERED}, LONG_PTR{WS_EX_TRANSPARENT}, LONG_PTR{WS_EX_TOPMOST}, LONG_PTR{WS_EX_TOOLWINDOW}})
      EXPECT_TRUE(ex_style & bit) << std::hex << bit;
    ASSERT_NE(nullptr, form->bitmap_control());
    EXPECT_EQ(picture, form->bitmap_control()->bitmap());
    EXPECT_EQ(128, form->bitmap_control()->GetAlpha());

    EXPECT_EQ(nullptr, CreateDragForm(picture, 0, 0)) << "one drag window at a time";

    SetLeftButton(true);
    MoveTo(500, 400);
    ::GetWindowRect(hwnd, &rc);
    EXPECT_EQ(470, rc.left);
    EXPECT_EQ(380, rc.top);
    EXPECT_EQ(120, rc.right - rc.left) << "moving keeps the size";
    SetLeftButton(false);
    MoveTo(10, 10);
    ::GetWindowRect(hwnd, &rc);
    EXPECT_EQ(470, rc.left) << "without the button the window stays";
    EndDragForm();
  });
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !::IsWindow(hwnd); }));
  app_test::RunOnUiThread([&] {
    EXPECT_EQ(0, MoveTo(20, 20)) << "no drag window: the event is only passed on";
  });
  ::DeleteObject(picture);
}

}  // namespace
}  // namespace vel_comp
