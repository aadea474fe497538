/*
 * Connects the call callbacks to the binding, and reads, clicks and photographs the call window.
 * The free functions that touch the window expect the UI thread; the fixture's helpers move there
 * themselves, so tests can call them from their own thread. The code strip is decoded in two ways:
 * from the paint bitmap at exact size through an I420 conversion, or from a capture by sampling
 * cell centres at several likely frame positions until the check word fits.
 */
#include "gui/video/test/call_test_support.h"

#include <cstring>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/windows_manager/windows_manager.h"
#include "capture/test/save_dialog_driver.h"
#include "gui/video/bitmap_control.h"
#include "localcloud/libs/vel/vchat_pattern.h"
#include "module/video/frame_helpers.h"
#include "module/video/test/media_test_support.h"
#include "module/video/video_callback.h"
#include "sdk/vchat.h"
#include "ui/control/label.h"

namespace call_test {

namespace pattern = localcloud::vchat_pattern;
using vel_comp::VideoChatWindow;
using vel_comp::VideoForm;

namespace {

// Decodes the strip from the frame a picture painted, read back from the
// window's paint bitmap.
bool DecodePicture(ui::Window* window, ui::BitmapControl* picture, bool mirrored, uint32_t* sender,
                   uint32_t* counter) {
  // Rounded down to even, since I420 keeps one chroma sample per 2x2 pixels: 641 becomes 640.
  const int width = picture->frame_width & ~1;
  const int height = picture->frame_height & ~1;
  const DWORD* bits = static_cast<const DWORD*>(window->GetBackgroundBits());
  if (!bits || width < 32 || height < 8) return false;
  RECT client;
  ::GetClientRect(window->GetHWND(), &client);
  const RECT rc = picture->GetPos();
  // The frame is painted centred: a 320 wide frame in a control from 100 to 500 starts at 100 +
  // (400 - 320) / 2 = 140.
  const int left = rc.left + (rc.right - rc.left - picture->frame_width) / 2;
  const int top = rc.top + (rc.bottom - rc.top - picture->frame_height) / 2;
  // A frame partly outside the client area would make the loop below read outside the bitmap or in
  // a neighbouring row.
  if (left < 0 || top < 0 || left + width > client.right || top + height > client.bottom) return false;
  std::vector<uint8_t> argb(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const DWORD* row = bits + static_cast<size_t>(client.bottom - 1 - (top + y)) * client.right + left;
    for (int x = 0; x < width; ++x) {
      // A mirrored picture is read from right to left, so the copy has the strip the right way
      // round.
      const DWORD pixel = row[mirrored ? width - 1 - x : x];
      memcpy(&argb[(static_cast<size_t>(y) * width + x) * 4], &pixel, 4);
    }
  }
  std::vector<uint8_t> i420(vel_comp::I420FrameSize(width, height));
  if (!vel_comp::ConvertArgbToI420(argb.data(), argb.size(), i420.data(), i420.size(), width, height))
    return false;
  return pattern::Decode(i420.data(), i420.size(), width, height, sender, counter);
}

// The video range luma of a 0xRRGGBB pixel.
int LumaOf(DWORD rgb) {
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  // Integer arithmetic, with 128 added to round: black gives 16 and white gives 16 + (56228 >> 8)
  // = 235.
  return 16 + ((66 * r + 129 * g + 25 * b + 128) >> 8);
}

// Reads the strip of a frame of |width| x |height| at (left, top) of the
// capture, each cell at its centre moved at least |edge| pixels inside.
bool DecodeAt(const app_test::Pixels& picture, int left, int top, int width, int height, bool mirrored,
              int edge, uint32_t* sender, uint32_t* counter) {
  if (left < 0 || top < 0 || left + width > picture.width || top + height > picture.height) return false;
  // Kept fractional, so that rounding does not add up across the strip when the frame was scaled.
  const double cell = static_cast<double>(width) / pattern::kCells;
  if (cell < 2 || cell * pattern::kRows > height) return false;
  uint32_t words[pattern::kRows] = {0, 0, 0};
  for (int row = 0; row < pattern::kRows; ++row) {
    int y = static_cast<int>((row + 0.5) * cell);
    // Moves the sample off a border: with cells of 10 pixels and an edge of 8, the centre at 5
    // becomes 8, still in the same cell.
    if (y < edge) y = edge;
    for (int bit = 0; bit < pattern::kCells; ++bit) {
      int x = static_cast<int>((bit + 0.5) * cell);
      if (x < edge) x = edge;
      if (x > width - 1 - edge) x = width - 1 - edge;
      // Mirroring comes after the clamping, which is symmetric, so the distance from both edges is
      // kept.
      if (mirrored) x = width - 1 - x;
      // Bits arrive highest first. The threshold lies midway between luma 16 and 235.
      words[row] = (words[row] << 1) | (LumaOf(picture.At(left + x, top + y)) > 125 ? 1u : 0u);
    }
  }
  // This rejects a misplaced frame. The outputs are written only after it passes, so a failed try
  // leaves them untouched.
  if (words[2] != pattern::CheckWord(words[0], words[1])) return false;
  *sender = words[0];
  *counter = words[1];
  return true;
}

}  // namespace

VideoForm* CallWindow() {
  return dynamic_cast<VideoForm*>(vel_comp::WindowsManager::GetInstance()->GetWindow(
      VideoChatWindow::kClassName, VideoChatWindow::kClassName));
}

std::wstring CallLabelText(const wchar_t* name) {
  VideoForm* form = CallWindow();
  auto* label = form ? dynamic_cast<ui::Label*>(form->FindControl(name)) : nullptr;
  return label ? label->GetText() : std::wstring();
}

std::string CallWindowTest::SignInForCalls(const localcloud::testing::TestLesson& lesson) {
  const std::string me = media_test::InitBindingAndSignIn(lesson);
  // After a failed sign-in the flag stays false, so SignOut does nothing.
  if (!me.empty()) HandCallsToBinding();
  return me;
}

void CallWindowTest::HandCallsToBinding() {
  signed_in_ = true;
  vel::VChat::Init("");
  vel::VChat::SetCbFunc(&vel_comp::OnVChatEventCallback);
  // True registers the callback for captured frames, false the one for received frames.
  vel::VChat::SetVideoDataCb(true, &vel_comp::OnCaptureVideoDataCallback);
  vel::VChat::SetVideoDataCb(false, &vel_comp::OnReceiveVideoDataCallback);
  app_test::RunOnUiThread([] { vel_comp::RegisterVideoWindows(); });
}

void CallWindowTest::SignOut() {
  if (signed_in_) media_test::SignOutAndCleanup();
  signed_in_ = false;
}

bool CallWindowTest::WaitUi(const std::function<bool()>& done) {
  return app_test::WaitOnUiThreadUntil(done);
}

bool CallWindowTest::WaitStatus(int status) {
  // The window is looked up again on each poll, so it may appear or close during the wait; no
  // window counts as not yet.
  return WaitUi([&] { return CallWindow() && CallWindow()->status() == status; });
}

std::wstring CallWindowTest::LabelText(const wchar_t* name) {
  std::wstring text;
  // Filling a local by reference relies on RunOnUiThread returning only after the lambda has run.
  app_test::RunOnUiThread([&] { text = CallLabelText(name); });
  return text;
}

bool CallControlVisible(const wchar_t* name) {
  VideoForm* form = CallWindow();
  ui::Control* control = form ? form->FindControl(name) : nullptr;
  return control && control->IsVisible();
}

bool CallWindowTest::Visible(const wchar_t* name) {
  bool visible = false;
  app_test::RunOnUiThread([&] { visible = CallControlVisible(name); });
  return visible;
}

void CallWindowTest::Click(const wchar_t* name) {
  app_test::RunOnUiThread([&] {
    VideoForm* form = CallWindow();
    // A failed ASSERT leaves only the lambda: the failure is recorded, but Click returns normally
    // and the test goes on.
    ASSERT_NE(form, nullptr);
    ui::Control* control = form->FindControl(name);
    ASSERT_NE(control, nullptr);
    control->SendEvent(ui::kEventClick);
  });
}

HWND WaitForFileDialog() {
  DWORD ui_thread = 0;
  // The id must be asked for on the UI thread itself; the search then runs on the caller's thread
  // and leaves the UI thread free.
  app_test::RunOnUiThread([&] { ui_thread = ::GetCurrentThreadId(); });
  return capture_test::FindFileDialog(ui_thread);
}

bool DecodeCallPicture(const wchar_t* picture_name, const wchar_t* overlay, bool mirrored,
                       uint32_t* sender, uint32_t* counter) {
  VideoForm* form = CallWindow();
  if (!form) return false;
  ui::Control* cover = form->FindControl(overlay);
  // The bitmap holds whatever was last painted, so the overlay must be hidden and the window
  // repainted at once before decoding. It is shown again whether or not decoding worked.
  if (cover) cover->SetFadeVisible(false);
  ::InvalidateRect(form->GetHWND(), nullptr, FALSE);
  ::UpdateWindow(form->GetHWND());
  auto* picture = dynamic_cast<ui::BitmapControl*>(form->FindControl(picture_name));
  const bool ok = picture && DecodePicture(form, picture, mirrored, sender, counter);
  if (cover) cover->SetFadeVisible(true);
  return ok;
}

bool DecodeCapturedPicture(const app_test::Pixels& picture, bool mirrored, int edge, uint32_t* sender,
                           uint32_t* counter) {
  if (picture.width < pattern::kCells || picture.height < 8) return false;
  for (const double aspect : {4.0 / 3.0, 16.0 / 9.0}) {
    int width = picture.width, height = picture.height;
    // Fits the aspect into the capture. For 400x240, 4:3 is limited by height and gives 320x240;
    // 16:9 is limited by width and gives 400x225, made even as 400x224.
    if (width > height * aspect)
      width = static_cast<int>(height * aspect);
    else
      height = static_cast<int>(width / aspect);
    width &= ~1;
    height &= ~1;
    // Rounding in the scaling may leave the frame a pixel or two off.
    for (int dw = 0; dw <= 2; ++dw) {
      const int w = width - dw;
      const int h = height;
      const int left = (picture.width - w) / 2;
      const int top = (picture.height - h) / 2;
      for (int dy = -1; dy <= 1; ++dy) {
        // Up to nine tries per aspect, three widths by three vertical shifts; the check word
        // decides which one is right.
        if (DecodeAt(picture, left, top + dy, w, h, mirrored, edge, sender, counter)) return true;
      }
    }
  }
  return false;
}

app_test::Pixels PaintedPixels(ui::Window* window, const RECT& part) {
  app_test::Pixels pixels;
  // A null window leaves bits null and the client rectangle zero, so the result is empty.
  const DWORD* bits = window ? static_cast<const DWORD*>(window->GetBackgroundBits()) : nullptr;
  RECT client = {};
  ::GetClientRect(window ? window->GetHWND() : nullptr, &client);
  if (!bits || part.left < 0 || part.top < 0 || part.right > client.right || part.bottom > client.bottom ||
      part.right <= part.left || part.bottom <= part.top)
    return pixels;
  pixels.width = part.right - part.left;
  pixels.height = part.bottom - part.top;
  pixels.rgb.reserve(static_cast<size_t>(pixels.width) * pixels.height);
  // The paint bitmap's rows run from the bottom up.
  for (int y = part.top; y < part.bottom; ++y) {
    const DWORD* row = bits + static_cast<size_t>(client.bottom - 1 - y) * client.right;
    // Drops the alpha byte and stores the rows top down, the reverse of the bitmap.
    for (int x = part.left; x < part.right; ++x) pixels.rgb.push_back(row[x] & 0xFFFFFF);
  }
  return pixels;
}

void SaveScreenshot(ui::Window* window, const std::wstring& name) {
  RECT client = {};
  if (window) ::GetClientRect(window->GetHWND(), &client);
  SaveScreenshot(PaintedPixels(window, client), name);
}

void SaveScreenshot(const app_test::Pixels& pixels, const std::wstring& name) {
  app_test::SavePng(pixels, app_test::ProgramFolder() + L"..\\" + name);
}

}  // namespace call_test
