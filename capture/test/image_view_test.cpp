// The image view control's fit, zoom and rotation, and the viewer window
// under Wine: a 4000 x 3000 photo with an EXIF rotation opens upright and
// fitted, zooms by its buttons with the tip, turns, drags, and saves a
// copy under "IMG<date>_<time>.jpg"; a burn-after-reading picture can
// never be saved, also in a viewer that was open before.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <fstream>
#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "app/thread_ids.h"
#include "app/worker_threads.h"
#include "capture/image_view.h"
#include "capture/image_view_form.h"
#include "capture/jpeg_decoder.h"
#include "capture/picture_header.h"
#include "capture/test/picture_files.h"
#include "capture/test/save_dialog_driver.h"
#include "ui/control/label.h"
#include "ui/core/control.h"

namespace {

TEST(UiImageViewTest, FitsByTheSmallerRatio) {
  struct Case {
    int aw, ah, w, h;
    float scale;
  };
  const Case cases[] = {
      {676, 456, 300, 200, 1.0f},
      {676, 456, 2000, 1000, 0.338f},
      {1000, 100, 1500, 200, 0.5f},    // 750 x 100: never taller than the area
      {1000, 100, 999, 133, 0.7518797f},
      {1896, 1016, 4000, 3000, 0.3386667f},
      {100, 100, 100000, 10, 0.1f},    // never below 10%
  };
  for (const Case& c : cases) {
    const float scale = UiImageView::CalcFitScale(c.aw, c.ah, c.w, c.h);
    EXPECT_NEAR(c.scale, scale, 1e-4) << c.w << "x" << c.h << " in " << c.aw << "x" << c.ah;
    EXPECT_LE(static_cast<int>(c.w * scale), std::max(c.aw, static_cast<int>(c.w * 0.1f)));
    EXPECT_LE(static_cast<int>(c.h * scale), std::max(c.ah, static_cast<int>(c.h * 0.1f)));
  }
}

TEST(UiImageViewTest, ZoomStepsSnapAndStopAtTheLimits) {
  UiImageView view;
  view.scale_ = 0.95f;
  view.Zoom(0);
  EXPECT_EQ(1.0f, view.scale_);
  EXPECT_TRUE(view.snap_);
  for (int i = 0; i < 60; ++i) view.Zoom(0);
  EXPECT_EQ(5.0f, view.scale_);
  view.snap_ = false;
  view.scale_ = 0.47f;
  for (int i = 0; i < 10; ++i) view.Zoom(1);
  EXPECT_FLOAT_EQ(0.1f, view.scale_);
  EXPECT_TRUE(view.snap_);
  view.Zoom(7);  // not a direction
  EXPECT_FLOAT_EQ(0.1f, view.scale_);
}

// The bytes of a little-endian value.
void Put(std::vector<uint8_t>* bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A BMP of |width| x |height| in 8-bit run-length coding that ends at once
// (every pixel the first colour): a few bytes that any decoder expands to
// the whole picture.
std::vector<uint8_t> RunLengthBmp(int32_t width, int32_t height) {
  std::vector<uint8_t> bytes = {'B', 'M'};
  Put(&bytes, 14 + 40 + 8 + 2, 4);
  Put(&bytes, 0, 4);
  Put(&bytes, 14 + 40 + 8, 4);
  Put(&bytes, 40, 4);
  Put(&bytes, static_cast<uint32_t>(width), 4);
  Put(&bytes, static_cast<uint32_t>(height), 4);
  Put(&bytes, 1, 2);   // planes
  Put(&bytes, 8, 2);   // bits per pixel
  Put(&bytes, 1, 4);   // BI_RLE8
  Put(&bytes, 2, 4);   // coded bytes
  Put(&bytes, 2835, 4);
  Put(&bytes, 2835, 4);
  Put(&bytes, 2, 4);   // colours used
  Put(&bytes, 0, 4);
  Put(&bytes, 0x00336699, 4);
  Put(&bytes, 0x00FFFFFF, 4);
  bytes.push_back(0);  // end of bitmap
  bytes.push_back(1);
  return bytes;
}

TEST(PictureHeaderTest, SizesDeclaredByPngBmpAndGif) {
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0, 0, 0x75, 0x30, 0, 1, 0x86, 0xA0};
  const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0x40, 0x01, 0xC8, 0x00};
  std::vector<uint8_t> core_bmp = {'B', 'M'};
  Put(&core_bmp, 0, 12);
  Put(&core_bmp, 12, 4);
  Put(&core_bmp, 640, 2);
  Put(&core_bmp, 480, 2);
  const std::vector<uint8_t> top_down_bmp = RunLengthBmp(12000, -9000);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool known;
    int64_t width, height;
  } cases[] = {
      {"png", png, true, 30000, 100000},
      {"png cut short", std::vector<uint8_t>(png.begin(), png.end() - 1), false, 0, 0},
      {"gif", gif, true, 320, 200},
      {"bmp with a core header", core_bmp, true, 640, 480},
      {"bmp top-down", top_down_bmp, true, 12000, 9000},
      {"bmp with an unknown header", std::vector<uint8_t>(top_down_bmp.begin(), top_down_bmp.begin() + 14), false, 0,
       0},
      {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
       false, 0, 0},
      {"nothing", {}, false, 0, 0},
  };
  for (const auto& c : cases) {
    int64_t width = 0, height = 0;
    EXPECT_EQ(c.known, ReadPictureHeaderSize(c.bytes.data(), c.bytes.size(), &width, &height)) << c.what;
    if (!c.known) continue;
    EXPECT_EQ(c.width, width) << c.what;
    EXPECT_EQ(c.height, height) << c.what;
  }
}

class ImageViewerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_test::EnsureUiThread();
    app_test::EnsureProductToolkit();
    app_test::RunOnUiThread([] { capture_test::StartGdiplus(); });
    // The program's misc thread: large photos are decoded finer there.
    misc_thread_ = new MiscThread(kThreadGlobalMisc, "Global Misc Thread");
    misc_thread_->Start();
    folder_ = new std::wstring(capture_test::MakeTempFolder(L"image_view_test"));
    // A 4000 x 3000 photo stored sideways: EXIF orientation 6 turns it a
    // quarter clockwise, so its red left half shows on top.
    ASSERT_TRUE(capture_test::WriteJpegWithOrientation(*folder_ + L"photo.jpg", 4000, 3000, 6));
    ASSERT_TRUE(capture_test::WriteTestPicture(*folder_ + L"small.png", L"image/png", 300, 200));
  }

  void TearDown() override {
    app_test::RunOnUiThread([] {
      if (ImageViewForm* form = ImageViewManager::GetInstance()->GetForm())
        ::DestroyWindow(form->GetHWND());
    });
  }

  ImageViewForm* Show(const std::wstring& path, bool forbid_save) {
    app_test::RunOnUiThread(
        [&] { ImageViewManager::GetInstance()->ShowImageViewForm(path, true, forbid_save, L""); });
    ImageViewForm* form = ImageViewManager::GetInstance()->GetForm();
    Repaint(form);
    return form;
  }

  // A layered window paints from a posted request: let it run.
  static void Repaint(ImageViewForm* form) {
    app_test::RunOnUiThread([form] { ::SendMessageW(form->GetHWND(), WM_PAINT, 0, 0); });
    app_test::WaitOnUiThreadUntil([] { return false; }, 5);
  }

  static void Click(ImageViewForm* form, const wchar_t* name) {
    app_test::RunOnUiThread([form, name] {
      ui::Control* control = form->FindControl(name);
      ASSERT_NE(nullptr, control);
      form->FindControl(L"tool_bar")->SetFadeVisible(true);  // shown under the cursor
      if (form->IsArrangePending())
        ::SendMessageW(form->GetHWND(), WM_PAINT, 0, 0);
      const RECT rc = control->GetPos();
      const LPARAM point = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
      ::SendMessageW(form->GetHWND(), WM_MOUSEMOVE, 0, point);
      ::SendMessageW(form->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, point);
      ::SendMessageW(form->GetHWND(), WM_LBUTTONUP, 0, point);
    });
    Repaint(form);
  }

  static std::wstring TipText(ImageViewForm* form) {
    std::wstring text;
    app_test::RunOnUiThread([&] {
      auto* label = dynamic_cast<ui::Label*>(form->FindControl(L"scale_info"));
      if (label && form->FindControl(L"scale_info_bg")->IsVisible())
        text = label->GetText();
    });
    return text;
  }

  static void TearDownTestSuite() {
    misc_thread_->Stop();
    delete misc_thread_;
    misc_thread_ = nullptr;
    capture_test::RemoveTempFolder(*folder_);
    delete folder_;
    folder_ = nullptr;
  }

  static std::wstring* folder_;
  static MiscThread* misc_thread_;
};
std::wstring* ImageViewerTest::folder_ = nullptr;
MiscThread* ImageViewerTest::misc_thread_ = nullptr;

TEST_F(ImageViewerTest, RotatedPhotoOpensUprightFittedAndZooms) {
  ImageViewForm* form = Show(*folder_ + L"photo.jpg", false);
  ASSERT_NE(nullptr, form);
  UiImageView* view = form->GetImageView();
  RECT picture = {}, control = {};
  float fitted = 0;
  app_test::RunOnUiThread([&] {
    EXPECT_EQ(3000, view->GetPictureWidth());
    EXPECT_EQ(4000, view->GetPictureHeight());
    picture = view->picture_rect_;
    control = view->GetPos();
    fitted = view->scale_;
    EXPECT_FALSE(view->draggable_);
  });
  // Fitted: inside the control, touching its top and bottom.
  EXPECT_GE(picture.left, control.left);
  EXPECT_LE(picture.right, control.right);
  EXPECT_EQ(control.top, picture.top);
  EXPECT_NEAR(control.bottom, picture.bottom, 1);
  EXPECT_LT(fitted, 0.5f);
  // Upright: red on top, blue below.
  DWORD top = 0, bottom = 0;
  const int mid_x = (picture.left + picture.right) / 2;
  app_test::RunOnUiThread([&] {
    app_test::ReadClientPixel(form, mid_x, picture.top + 20, &top);
    app_test::ReadClientPixel(form, mid_x, picture.bottom - 120, &bottom);  // above the tool bar
  });
  EXPECT_GT((top >> 16) & 0xFF, 200u);
  EXPECT_LT(top & 0xFF, 60u);
  EXPECT_GT(bottom & 0xFF, 200u);
  // The first paint shows the fitted percentage.
  EXPECT_EQ(std::to_wstring(static_cast<int>(fitted * 100)) + L"%", TipText(form));
  app_test::SaveScreenshot(form, L"image_viewer");

  // Zoom steps of 10% with the tip; then the picture overflows and drags.
  Click(form, L"magnify_btn");
  float scale = 0;
  app_test::RunOnUiThread([&] { scale = view->scale_; });
  EXPECT_NEAR(fitted + 0.1f, scale, 1e-5);
  EXPECT_EQ(std::to_wstring(static_cast<int>(scale * 100)) + L"%", TipText(form));
  Click(form, L"normal_btn");
  app_test::RunOnUiThread([&] {
    EXPECT_EQ(1.0f, view->scale_);
    EXPECT_TRUE(view->draggable_);
  });
  EXPECT_EQ(L"100%", TipText(form));
  int offset_before = 0, offset_after = 0;
  app_test::RunOnUiThread([&] {
    offset_before = view->offset_y_;
    const RECT pr = view->picture_rect_;
    const int x = (pr.left + pr.right) / 2, y = (pr.top + pr.bottom) / 2;
    ::SendMessageW(form->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    ::SendMessageW(form->GetHWND(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y + 100));
    ::SendMessageW(form->GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(x, y + 100));
  });
  Repaint(form);
  app_test::RunOnUiThread([&] { offset_after = view->offset_y_; });
  EXPECT_EQ(offset_before - 100, offset_after);  // the picture follows the mouse down

  // A quarter turn: width and height swap, and the picture is recentred.
  Click(form, L"rotate_btn");
  app_test::RunOnUiThread([&] {
    EXPECT_EQ(90, view->rotation_);
    EXPECT_EQ(4000, view->GetPictureWidth());
    EXPECT_EQ(0, view->offset_x_);
  });
  for (int i = 0; i < 3; ++i) Click(form, L"rotate_btn");
  app_test::RunOnUiThread([&] { EXPECT_EQ(0, view->rotation_); });

  // Zoomed far in, memory stays bounded: only the visible part is scaled.
  app_test::RunOnUiThread([&] {
    for (int i = 0; i < 60; ++i) view->Zoom(0);
  });
  Repaint(form);
  app_test::RunOnUiThread([&] { EXPECT_EQ(5.0f, view->scale_); });
}

TEST_F(ImageViewerTest, SaveAsCopiesUnderADatedNameUnlessForbidden) {
  ImageViewForm* form = Show(*folder_ + L"photo.jpg", false);
  ASSERT_NE(nullptr, form);
  DWORD ui_thread = 0;
  app_test::RunOnUiThread([&] { ui_thread = ::GetCurrentThreadId(); });
  Click(form, L"save_btn");
  const std::wstring target = *folder_ + L"\u526f\u672c.jpg";
  std::wstring name;
  ASSERT_TRUE(capture_test::SaveThroughFileDialog(ui_thread, target, &name));
  // "IMG" + yyyymmdd + "_" + hhmmss + ".jpg"
  ASSERT_EQ(22u, name.size()) << name;
  EXPECT_EQ(L"IMG", name.substr(0, 3));
  EXPECT_EQ(L'_', name[11]);
  EXPECT_EQ(L".jpg", name.substr(18));
  for (int i : {3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17}) EXPECT_TRUE(std::iswdigit(name[i])) << name;
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] { return ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES; }));
  EXPECT_EQ(capture_test::PictureSize(*folder_ + L"photo.jpg").cx, capture_test::PictureSize(target).cx);

  // The same viewer, reused for a burn-after-reading picture: no saving,
  // and a click on the button opens nothing.
  Show(*folder_ + L"small.png", true);
  app_test::RunOnUiThread([&] { EXPECT_FALSE(form->FindControl(L"save_btn")->IsEnabled()); });
  Click(form, L"save_btn");
  ::Sleep(300);
  EXPECT_EQ(nullptr, ::FindWindowExW(nullptr, nullptr, L"#32770", nullptr));  // no dialog came
  // And back to an ordinary picture: saving again.
  Show(*folder_ + L"photo.jpg", false);
  app_test::RunOnUiThread([&] { EXPECT_TRUE(form->FindControl(L"save_btn")->IsEnabled()); });
}

TEST_F(ImageViewerTest, SmallPictureOpensAtActualSizeWithoutTip) {
  ImageViewForm* form = Show(*folder_ + L"small.png", false);
  ASSERT_NE(nullptr, form);
  RECT window = {};
  ::GetWindowRect(form->GetHWND(), &window);
  EXPECT_EQ(700, window.right - window.left);
  EXPECT_EQ(500, window.bottom - window.top);
  app_test::RunOnUiThread([&] {
    EXPECT_EQ(1.0f, form->GetImageView()->scale_);
    EXPECT_FALSE(form->FindControl(L"preimage_btn")->IsEnabled());
    EXPECT_FALSE(form->FindControl(L"nextimage_btn")->IsEnabled());
  });
  EXPECT_EQ(L"", TipText(form));
  app_test::RunOnUiThread([&] { ::SendMessageW(form->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 1); });
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([] { return ImageViewManager::GetInstance()->GetForm() == nullptr; }));
}

// A received picture whose header declares more pixels than the JPEG cap
// (12000 x 9000 in a 64-byte file) is not decoded at all; one of an
// ordinary size in the same coding is.
TEST_F(ImageViewerTest, PictureDeclaringTooManyPixelsIsNotDecoded) {
  const struct {
    const wchar_t* name;
    int32_t width, height;
    bool shown;
  } cases[] = {{L"huge.bmp", 12000, 9000, false}, {L"ordinary.bmp", 300, 200, true}};
  ASSERT_GT(12000LL * 9000, kMaxJpegPixels);
  for (const auto& c : cases) {
    const std::wstring path = *folder_ + c.name;
    const std::vector<uint8_t> bytes = RunLengthBmp(c.width, c.height);
    ASSERT_TRUE(app_test::WriteTextFile(path, std::string(bytes.begin(), bytes.end())));
    app_test::RunOnUiThread([&] {
      UiImageView view;
      view.SetImagePath(path);
      EXPECT_EQ(c.shown, view.HasPicture()) << c.name;
      EXPECT_EQ(c.shown ? c.width : 0, view.GetPictureWidth()) << c.name;
    });
  }
}

}  // namespace
