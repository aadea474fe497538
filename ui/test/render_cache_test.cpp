// Painting keeps fonts, drawn texts and memory DCs between calls for speed;
// these tests hold that what it draws does not change because of it.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "ui/core/global_resources.h"
#include "ui/render/render_helper.h"
#include "ui/render/scoped_memory_dc.h"
#include "ui/test/test_util.h"

namespace {

// A top-down 32-bit bitmap of the toolkit's own kind, filled with a pattern
// so that blending shows against varied backgrounds.
class Surface {
 public:
  Surface(int width, int height) : width_(width), height_(height) {
    dc_ = ::CreateCompatibleDC(nullptr);
    bitmap_ = ui::RenderHelper::CreateDib32(dc_, width, height, &bits_);
    old_ = ::SelectObject(dc_, bitmap_);
    DWORD* pixels = static_cast<DWORD*>(bits_);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const DWORD level = static_cast<DWORD>((x * 7 + y * 13) % 256);
        pixels[y * width + x] = 0xFF000000u | (level << 16) | ((255 - level) << 8) | (level / 2);
      }
    }
  }
  ~Surface() {
    ::SelectObject(dc_, old_);
    ui::RenderHelper::DeleteDib32(bitmap_);
    ::DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  std::vector<DWORD> Pixels() const {
    ::GdiFlush();
    const DWORD* pixels = static_cast<const DWORD*>(bits_);
    return std::vector<DWORD>(pixels, pixels + width_ * height_);
  }

 private:
  int width_;
  int height_;
  HDC dc_;
  HBITMAP bitmap_;
  void* bits_ = nullptr;
  HGDIOBJ old_;
};

// A plain 32-bit DIB section (not one the toolkit made) of one pixel value.
HBITMAP MakeSolidBitmap(int width, int height, DWORD pixel) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap) std::fill_n(static_cast<DWORD*>(bits), width * height, pixel);
  return bitmap;
}

class RenderCacheTest : public testing::Test {
 protected:
  void SetUp() override { ui_test::EnsureToolkit(); }
};

struct TextCase {
  const char* name;
  UINT style;
  DWORD color;
  BYTE fade;
  RECT first;   // where the text is drawn first (a cache miss)
  RECT second;  // and again, elsewhere (a cache hit)
};

class CachedTextTest : public RenderCacheTest, public testing::WithParamInterface<TextCase> {};

// A text drawn from the cache looks exactly like the same text drawn straight
// with GDI+ (forced here by an advanced graphics mode, which the cache does
// not serve), wherever it is placed.
TEST_P(CachedTextTest, DrawsTheSamePixelsAsDirectDrawing) {
  const TextCase& c = GetParam();
  const std::wstring text = L"row 1234 \x6D4B\x8BD5 Wg";
  ui::RenderHelper::ClearTextCaches();
  Surface cached(240, 120);
  ui::RenderHelper::DrawText(cached.dc(), c.first, text, c.color, 1, c.style, c.fade);
  ui::RenderHelper::DrawText(cached.dc(), c.second, text, c.color, 1, c.style, c.fade);

  Surface direct(240, 120);
  ::SetGraphicsMode(direct.dc(), GM_ADVANCED);
  ui::RenderHelper::DrawText(direct.dc(), c.first, text, c.color, 1, c.style, c.fade);
  ui::RenderHelper::DrawText(direct.dc(), c.second, text, c.color, 1, c.style, c.fade);

  Surface blank(240, 120);
  ASSERT_NE(direct.Pixels(), blank.Pixels()) << "the text drew nothing";
  EXPECT_EQ(cached.Pixels(), direct.Pixels());
}

const UINT kRowStyle = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOCLIP;

INSTANTIATE_TEST_SUITE_P(
    Styles, CachedTextTest,
    testing::Values(
        TextCase{"list_row", kRowStyle, 0xFF202020, 255, {10, 10, 200, 40}, {13, 57, 203, 87}},
        TextCase{"clipped_centre", DT_SINGLELINE | DT_CENTER | DT_VCENTER, 0xFF3060C0, 255,
                 {5, 5, 80, 25}, {101, 70, 176, 90}},
        TextCase{"ellipsis_in_narrow_row", kRowStyle, 0xFF000000, 255, {20, 20, 70, 50},
                 {150, 80, 200, 110}},
        TextCase{"translucent_fading", DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, 0x80FF0000, 120,
                 {0, 0, 150, 40}, {33, 71, 183, 111}},
        TextCase{"wrapping_clipped", 0, 0xFF000000, 255, {10, 10, 60, 60}, {170, 50, 220, 100}}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// A stretched image piece of one colour is blended without the stretch; the
// picture equals AlphaBlend of the stretched piece.
TEST_F(RenderCacheTest, StretchedSolidPieceBlendsAsAlphaBlend) {
  struct Case {
    DWORD pixel;
    BYTE fade;
  };
  for (const Case& c : {Case{0x73000000, 255}, Case{0x80402010, 255}, Case{0x73000000, 90},
                        Case{0xFF336699, 200}, Case{0x00000000, 255}}) {
    HBITMAP image = MakeSolidBitmap(8, 8, c.pixel);
    ASSERT_NE(image, nullptr);
    const RECT dest = {3, 4, 103, 64};
    const RECT source = {2, 2, 6, 6};
    const RECT paint = {0, 0, 120, 80};

    Surface fast(120, 80);
    ui::RenderHelper::DrawImage(fast.dc(), false, paint, image, true, dest, source,
                                RECT{0, 0, 0, 0}, c.fade, false, false);

    Surface reference(120, 80);
    HDC image_dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(image_dc, image);
    ::SetStretchBltMode(reference.dc(), HALFTONE);
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, c.fade, AC_SRC_ALPHA};
    ::AlphaBlend(reference.dc(), dest.left, dest.top, 100, 60, image_dc, source.left, source.top,
                 4, 4, blend);
    ::SelectObject(image_dc, old);
    ::DeleteDC(image_dc);

    EXPECT_EQ(fast.Pixels(), reference.Pixels()) << std::hex << c.pixel << " fade " << std::dec
                                                 << static_cast<int>(c.fade);
    ::DeleteObject(image);
  }
}

// A borrowed memory DC comes back without the caller's bitmap, clip and
// origin: the bitmap can be deleted, and the next borrower starts clean.
TEST_F(RenderCacheTest, BorrowedMemoryDCComesBackClean) {
  HBITMAP bitmap = MakeSolidBitmap(16, 16, 0xFF00FF00);
  HDC used = nullptr;
  {
    ui::ScopedMemoryDC scoped;
    used = scoped.Get();
    ASSERT_NE(used, nullptr);
    scoped.Select(bitmap);
    ::IntersectClipRect(used, 2, 2, 5, 5);
    ::SetWindowOrgEx(used, 7, 9, nullptr);
  }
  EXPECT_TRUE(::DeleteObject(bitmap)) << "the bitmap stayed selected";
  ui::ScopedMemoryDC again;
  HRGN clip = ::CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(::GetClipRgn(again.Get(), clip), 0);
  ::DeleteObject(clip);
  POINT origin = {-1, -1};
  ::GetWindowOrgEx(again.Get(), &origin);
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);
}

// Nested scopes each hold their own context.
TEST_F(RenderCacheTest, NestedBorrowsGetDifferentContexts) {
  ui::ScopedMemoryDC outer;
  ui::ScopedMemoryDC inner;
  EXPECT_NE(outer.Get(), inner.Get());
}

// Measuring twice answers the same, before and after the caches are cleared.
TEST_F(RenderCacheTest, MeasurementsAreStable) {
  HDC dc = ::GetDC(nullptr);
  const std::wstring text = L"a label of some width";
  RECT first = ui::RenderHelper::MeasureText(dc, text, 1, DT_SINGLELINE, -1);
  RECT again = ui::RenderHelper::MeasureText(dc, text, 1, DT_SINGLELINE, -1);
  ui::RenderHelper::ClearTextCaches();
  RECT fresh = ui::RenderHelper::MeasureText(dc, text, 1, DT_SINGLELINE, -1);
  RECT limited = ui::RenderHelper::MeasureText(dc, text, 1, DT_SINGLELINE, 40);
  ::ReleaseDC(nullptr, dc);
  EXPECT_GT(first.right - first.left, 40);
  EXPECT_TRUE(::EqualRect(&first, &again));
  EXPECT_TRUE(::EqualRect(&first, &fresh));
  EXPECT_LE(limited.right - limited.left, 41);
}

}  // namespace
