// Image strings, decoding, GIF frame delays and playback, and the nine-grid
// drawing of images into a 32-bit bitmap.
#include <gtest/gtest.h>

#include "ui/animation/timer_manager.h"
#include "ui/core/control.h"
#include "ui/core/global_resources.h"
#include "ui/image/image.h"
#include "ui/render/render_helper.h"
#include "ui/test/test_util.h"

namespace {

bool SameRect(const RECT& a, const RECT& b) { return ::EqualRect(&a, &b) != FALSE; }

TEST(ImageAttribute, ParsesImageStrings) {
  struct Case {
    const wchar_t* text;
    const wchar_t* file;
    RECT source;
    RECT corner;
    RECT dest;
    BYTE fade;
    bool x_tiled;
  };
  // The source and dest rectangles read -1 on all sides until the string sets them, while corner
  // starts as zeros.
  const RECT unset = {-1, -1, -1, -1};
  const RECT none = {0, 0, 0, 0};
  // Parsing keeps what it has read when it meets something it cannot use: with no blank after the
  // file, or no quote after fade=, the file is set and fade stays 255. An empty fade value is
  // skipped and the corner after it is still read. A corner with three numbers leaves the fourth
  // at 0. A fade of 300 is stored in a BYTE, so it becomes 300 - 256 = 44.
  const Case kCases[] = {
      {L"bk.png", L"bk.png", unset, none, unset, 255, false},
      {L"file='bk.png' fade='200'", L"bk.png", unset, none, unset, 200, false},
      {L"res='bk.png'", L"bk.png", unset, none, unset, 255, false},
      {L"file='bk.png' source='0,0,40,30' corner='5,5,5,5' fade='200'", L"bk.png", {0, 0, 40, 30},
       {5, 5, 5, 5}, unset, 200, false},
      {L"file='a.png'  fade='7'", L"a.png", unset, none, unset, 7, false},        // two blanks
      {L"file='a.png'fade='7'", L"a.png", unset, none, unset, 255, false},        // no blank: stop
      {L"file='a.png' corner='4,4,4'", L"a.png", unset, {4, 4, 4, 0}, unset, 255, false},
      {L"file='a.png' fade='300'", L"a.png", unset, none, unset, 44, false},
      {L"file='a.png' dest='1,2,3,4' xtiled='true'", L"a.png", unset, none, {1, 2, 3, 4}, 255,
       true},
      {L"file='a.png' xtiled='yes'", L"a.png", unset, none, unset, 255, false},
      {L"file='a.png' fade=7", L"a.png", unset, none, unset, 255, false},       // no quote
      {L"file='a.png' fade='' corner='1,1,1,1'", L"a.png", unset, {1, 1, 1, 1}, unset, 255,
       false},
  };
  // A new attribute for each case, so that values left from an earlier string cannot hide a
  // missing default.
  for (const Case& c : kCases) {
    ui::ImageAttribute attribute;
    attribute.SetImageString(c.text);
    EXPECT_EQ(attribute.image_string, c.text);
    EXPECT_EQ(attribute.file, c.file) << c.text;
    EXPECT_TRUE(SameRect(attribute.source, c.source)) << c.text;
    EXPECT_TRUE(SameRect(attribute.corner, c.corner)) << c.text;
    EXPECT_TRUE(SameRect(attribute.dest, c.dest)) << c.text;
    EXPECT_EQ(attribute.fade, c.fade) << c.text;
    EXPECT_EQ(attribute.x_tiled, c.x_tiled) << c.text;
  }
}

class ImageFileTest : public testing::Test {
 protected:
  void SetUp() override { ui_test::EnsureToolkit(); }
};

TEST_F(ImageFileTest, GifFrameDelaysFollowThePlaybackRules) {
  struct Case {
    const wchar_t* file;
    // One delay for each frame; the size of the list is also the expected frame count.
    std::vector<int> delays;
  };
  const Case kCases[] = {{L"anim.gif", {100, 100, 50, 80}},
                         {L"equal.gif", {100, 100, 100}},
                         {L"single.gif", {0}}};
  for (const Case& c : kCases) {
    ui::Image image;
    image.SetImageString(ui_test::TestDataPath(c.file));
    // SetImageString does not supply the decoded image here, so the test puts it into the record
    // before asking for delays.
    image.image_cache = ui::GlobalResources::GetImage(ui_test::TestDataPath(c.file));
    ASSERT_NE(image.image_cache, nullptr) << c.file;
    ASSERT_EQ(image.image_cache->GetFrameCount(), static_cast<int>(c.delays.size()));
    for (size_t i = 0; i < c.delays.size(); ++i) {
      image.current_frame = static_cast<int>(i);
      EXPECT_EQ(image.GetCurrentFrameDelay(), c.delays[i]) << c.file << " frame " << i;
    }
    // One past the last frame: the delay must be 0 rather than a read beyond the stored delays.
    image.current_frame = static_cast<int>(c.delays.size());
    EXPECT_EQ(image.GetCurrentFrameDelay(), 0);
  }
}

TEST_F(ImageFileTest, DecodedImagesKnowTheirAlpha) {
  auto opaque = ui::ImageInfo::LoadFromFile(ui_test::TestDataPath(L"img_red.png"));
  auto translucent = ui::ImageInfo::LoadFromFile(ui_test::TestDataPath(L"half_red.png"));
  // Both pointers are checked before use, because a failed load gives null, as the last check of
  // this test shows.
  ASSERT_TRUE(opaque && translucent);
  EXPECT_FALSE(opaque->has_alpha);
  EXPECT_TRUE(translucent->has_alpha);
  EXPECT_EQ(ui::ImageInfo::LoadFromFile(ui_test::TestDataPath(L"nothing.png")), nullptr);
}

TEST_F(ImageFileTest, AnimatedBackgroundStartsOnFirstPaintAndSteps) {
  ui::Control control;
  control.SetBkImage(ui_test::TestDataPath(L"anim.gif"));
  control.SetPos(RECT{0, 0, 4, 4});
  HDC dc = ::CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP bitmap = ui::RenderHelper::CreateDib32(dc, 4, 4, &bits);
  // The previous bitmap is kept to be selected back at the end, since GDI does not delete a bitmap
  // that is still selected into a device context.
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  control.Paint(dc, RECT{0, 0, 4, 4});
  ui::Image& image = control.GetBkImageRecord();
  EXPECT_TRUE(image.playing);
  EXPECT_EQ(image.current_frame, 0);
  // The first paint only starts the animation and draws nothing.
  EXPECT_EQ(static_cast<DWORD*>(bits)[0], 0u);
  // The frames advance while messages are pumped. Waiting for frame 2 proves that the animation
  // steps more than once, not just that it starts.
  ASSERT_TRUE(ui_test::PumpUntil([&] { return image.current_frame == 2; }));
  control.StopGifPlay();
  EXPECT_FALSE(image.playing);
  int frame = image.current_frame;
  // By the delays tested above, frame 2 lasts 50 and a full loop 330. A wait of 250 is thus long
  // enough for a running animation to leave frame 2 and too short for it to come round again.
  ui_test::PumpFor(250);
  EXPECT_EQ(image.current_frame, frame);

  // A GIF with one frame has nothing to play, so its first paint must draw it at once, unlike the
  // animated one.
  ui::Control still;
  still.SetBkImage(ui_test::TestDataPath(L"single.gif"));
  still.SetPos(RECT{0, 0, 4, 4});
  still.Paint(dc, RECT{0, 0, 4, 4});
  EXPECT_FALSE(still.GetBkImageRecord().playing);
  // The mask drops the alpha byte, leaving red as 0xRRGGBB.
  EXPECT_EQ(static_cast<DWORD*>(bits)[0] & 0x00FFFFFF, 0xFF0000u);
  ::SelectObject(dc, old);
  ui::RenderHelper::DeleteDib32(bitmap);
  ::DeleteDC(dc);
}

TEST_F(ImageFileTest, BackgroundLoadDecodesAndUnloadReleases) {
  ui::Control control;
  control.SetBkImage(ui_test::TestDataPath(L"img_red.png"));
  // Setting the image only records its string; decoding waits for a load or a paint.
  EXPECT_EQ(control.GetBkImageRecord().image_cache, nullptr);
  control.LoadBkImageAsync();
  // No worker thread decodes images: the load completes at once, so nothing
  // stays pending and painting finds the image ready.
  ASSERT_NE(control.GetBkImageRecord().image_cache, nullptr);
  EXPECT_EQ(control.GetBkImageRecord().image_cache->width, 20);
  // Holding the pointer lets the next check show that a second load keeps the decoded image
  // instead of replacing it. It also keeps that image alive past the unload, so the unload check
  // concerns the record's own pointer only.
  std::shared_ptr<ui::ImageInfo> first = control.GetBkImageRecord().image_cache;
  control.LoadBkImageAsync();
  EXPECT_EQ(control.GetBkImageRecord().image_cache, first);
  control.UnloadBkImage();
  EXPECT_EQ(control.GetBkImageRecord().image_cache, nullptr);
  control.LoadBkImageAsync();
  EXPECT_NE(control.GetBkImageRecord().image_cache, nullptr);
}

// Draws into a top-down 32-bit bitmap and reads pixels back as 0xRRGGBB.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width) {
    dc_ = ::CreateCompatibleDC(nullptr);
    bitmap_ = ui::RenderHelper::CreateDib32(dc_, width, height, &bits_);
    // The destructor undoes these steps in reverse: the old bitmap goes back first, then the DIB
    // and the device context are deleted.
    old_ = ::SelectObject(dc_, bitmap_);
  }
  ~Canvas() {
    ::SelectObject(dc_, old_);
    ui::RenderHelper::DeleteDib32(bitmap_);
    ::DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  DWORD Rgb(int x, int y) const { return Pixel(x, y) & 0x00FFFFFF; }
  BYTE Alpha(int x, int y) const { return static_cast<BYTE>(Pixel(x, y) >> 24); }

 private:
  // Rows of 32-bit pixels have no padding, so pixel (5, 5) of a canvas 120 wide is element 5 * 120
  // + 5 = 605. Nothing checks the range: x and y must lie inside the canvas.
  DWORD Pixel(int x, int y) const { return static_cast<DWORD*>(bits_)[y * width_ + x]; }
  int width_;
  HDC dc_;
  HBITMAP bitmap_;
  void* bits_ = nullptr;
  HGDIOBJ old_;
};

TEST_F(ImageFileTest, NineGridKeepsCornersUnscaled) {
  auto info = ui::GlobalResources::GetImage(ui_test::TestDataPath(L"nine.png"));
  ASSERT_NE(info, nullptr);
  const RECT whole = {0, 0, 120, 120};
  const RECT source = {0, 0, 60, 60};
  {
    Canvas canvas(120, 120);
    // The first rectangle limits the painting, the second is where the whole image goes, and the
    // third is the part of the image to take.
    ui::RenderHelper::DrawImage(canvas.dc(), false, whole, info->GetHBitmap(0), false, whole,
                                source, RECT{10, 10, 10, 10}, 255, false, false);
    EXPECT_EQ(canvas.Rgb(5, 5), 0x0000FFu);      // top-left corner stays 10 x 10
    // The middle pieces stretch 40 source pixels over 100, so x = 12 comes from source x = 10 + 2
    // * 0.4, just past the blue square. If the image were stretched as a whole, it would come from
    // x = 6 and be blue.
    EXPECT_EQ(canvas.Rgb(12, 5), 0x00FF00u);
    EXPECT_EQ(canvas.Rgb(115, 115), 0xFF0000u);  // bottom-right corner
    // Still in the middle piece, which ends at 110: it comes from source 10 + 95 * 0.4 = 48,
    // before the corner that starts at 50.
    EXPECT_EQ(canvas.Rgb(105, 105), 0x00FF00u);
    EXPECT_EQ(canvas.Rgb(60, 60), 0x00FF00u);
  }
  {
    // Without corners the image is one stretched piece: the blue square doubles.
    Canvas canvas(120, 120);
    ui::RenderHelper::DrawImage(canvas.dc(), false, whole, info->GetHBitmap(0), false, whole,
                                source, RECT{0, 0, 0, 0}, 255, false, false);
    // At double size this pixel comes from source (7, 7), inside the blue square; with corners of
    // 10 it would be green.
    EXPECT_EQ(canvas.Rgb(15, 15), 0x0000FFu);
    EXPECT_EQ(canvas.Rgb(25, 25), 0x00FF00u);
  }
  {
    // Only the paint rectangle is touched.
    Canvas canvas(120, 120);
    ui::RenderHelper::DrawImage(canvas.dc(), false, RECT{0, 0, 30, 30}, info->GetHBitmap(0), false,
                                whole, source, RECT{10, 10, 10, 10}, 255, false, false);
    // The first block finds red at this pixel, so 0 here means that the drawing was held back, not
    // that the image is empty there.
    EXPECT_EQ(canvas.Rgb(115, 115), 0u);
  }
}

TEST_F(ImageFileTest, TiledMiddleRepeatsTheSourceUnscaled) {
  auto info = ui::GlobalResources::GetImage(ui_test::TestDataPath(L"nine.png"));
  ASSERT_NE(info, nullptr);
  const RECT dest = {0, 0, 50, 40};
  const RECT source = {0, 0, 20, 20};  // blue 10 x 10 square, then green
  Canvas tiled(50, 40);
  ui::RenderHelper::DrawImage(tiled.dc(), false, dest, info->GetHBitmap(0), false, dest, source,
                              RECT{0, 0, 0, 0}, 255, true, true);
  // Tiles start at x = 0, 20 and 40 and at y = 0 and 20. Both (25, 5) and (45, 25) therefore fall
  // on source (5, 5), and the third column has room for only 10 of its 20 pixels.
  EXPECT_EQ(tiled.Rgb(25, 5), 0x0000FFu);   // second tile
  EXPECT_EQ(tiled.Rgb(45, 25), 0x0000FFu);  // last tile, cut at the edge
  EXPECT_EQ(tiled.Rgb(15, 5), 0x00FF00u);
  Canvas stretched(50, 40);
  ui::RenderHelper::DrawImage(stretched.dc(), false, dest, info->GetHBitmap(0), false, dest,
                              source, RECT{0, 0, 0, 0}, 255, false, false);
  // The scale is 2.5 across and 2 down, so this pixel comes from source (8, 7). Tiling would take
  // it from (0, 15), which is green.
  EXPECT_EQ(stretched.Rgb(20, 15), 0x0000FFu);  // the square grew to 25 x 20
  EXPECT_EQ(stretched.Rgb(30, 25), 0x00FF00u);
  // A fade below 255 lets half of a colour through onto transparent pixels.
  Canvas faded(50, 40);
  ui::RenderHelper::DrawImage(faded.dc(), false, dest, info->GetHBitmap(0), false, dest, source,
                              RECT{0, 0, 0, 0}, 128, true, true);
  // An opaque pixel faded by 128 keeps 255 * 128 / 255 = 128 of alpha; the tolerance allows for
  // rounding in the blend.
  EXPECT_NEAR(faded.Alpha(5, 5), 128, 2);
}

TEST_F(ImageFileTest, ModifierDestDrawsOnceAtThatPlace) {
  ui::Control control;
  control.SetPos(RECT{10, 10, 50, 50});
  ui::Image image;
  image.SetImageString(ui_test::TestDataPath(L"img_red.png"));
  Canvas canvas(60, 60);
  control.Paint(canvas.dc(), RECT{0, 0, 60, 60});  // sets the paint rectangle
  // The dest of the modifier counts from the control's corner at (10, 10), so the image covers 15
  // to 19 both ways. Pixel (16, 16) is inside it, while (12, 12) is in the control but outside the
  // image.
  EXPECT_TRUE(control.DrawImage(canvas.dc(), image, L"dest='5,5,9,9'"));
  EXPECT_EQ(canvas.Rgb(16, 16), 0xFF0000u);
  EXPECT_EQ(canvas.Rgb(12, 12), 0u);
  // The modifier holds for that one call; the record's own dest is still unset.
  EXPECT_EQ(image.image_attribute.dest.left, -1);
  // A file that cannot be decoded clears the record.
  ui::Image broken;
  broken.SetImageString(L"file='no_such.png' fade='100'");
  EXPECT_FALSE(control.DrawImage(canvas.dc(), broken));
  EXPECT_TRUE(broken.image_attribute.file.empty());
  // Back from 100 to the default, which shows that the whole attribute was reset and not just the
  // file name.
  EXPECT_EQ(broken.image_attribute.fade, 255);
}

TEST(RenderHelper, BlitChoiceDibAndTextMeasure) {
  const RECT small = {0, 0, 10, 10};
  const RECT big = {0, 0, 20, 20};
  // The one combination here that does without alpha blending: both flags false, full fade and
  // rectangles of different size. Each check below changes a single input of it, and any such
  // change is enough to require blending.
  EXPECT_FALSE(ui::RenderHelper::UsesAlphaBlend(false, false, 255, big, small));
  EXPECT_TRUE(ui::RenderHelper::UsesAlphaBlend(false, false, 255, small, small));
  EXPECT_TRUE(ui::RenderHelper::UsesAlphaBlend(false, true, 255, big, small));
  EXPECT_TRUE(ui::RenderHelper::UsesAlphaBlend(false, false, 254, big, small));
  EXPECT_TRUE(ui::RenderHelper::UsesAlphaBlend(true, false, 255, big, small));
  void* bits = nullptr;
  // A height of 0 gives no bitmap, and the caller gets null.
  EXPECT_EQ(ui::RenderHelper::CreateDib32(nullptr, 10, 0, &bits), nullptr);

  // This test runs without the fixture, so it sets up the toolkit itself before measuring text.
  ui_test::EnsureToolkit();
  Canvas canvas(10, 10);
  RECT one_line = ui::RenderHelper::MeasureText(canvas.dc(), L"Hello", 1, DT_SINGLELINE, -1);
  RECT limited = ui::RenderHelper::MeasureText(
      canvas.dc(), L"Hello world, a long text on one line", 1, DT_SINGLELINE, 40);
  EXPECT_GT(one_line.right, 10);
  // The height stays that of one line, so a width limit of 40 cuts the long text short instead of
  // wrapping it.
  EXPECT_LE(limited.bottom - limited.top, one_line.bottom - one_line.top + 1);
  EXPECT_LE(limited.right, 41);
}

TEST(RenderHelper, FillColorScalesTheColoursAlpha) {
  ui_test::EnsureToolkit();
  Canvas canvas(4, 4);
  ui::RenderHelper::FillColor(canvas.dc(), RECT{0, 0, 4, 4}, 0xFF00FF00, 255);
  EXPECT_EQ(canvas.Rgb(1, 1), 0x00FF00u);
  EXPECT_EQ(canvas.Alpha(1, 1), 255);
  Canvas half(4, 4);
  ui::RenderHelper::FillColor(half.dc(), RECT{0, 0, 4, 4}, 0x80FF0000, 128);
  // The alpha of the colour, 0x80 = 128, is scaled by the fade: 128 * 128 / 255 is about 64.
  EXPECT_NEAR(half.Alpha(1, 1), 64, 2);
}

}  // namespace
