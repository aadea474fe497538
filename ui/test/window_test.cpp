// A form built from a skin shows as a layered window with its shadow band;
// its controls are found by name, laid out as the skin says and painted.
#include <gtest/gtest.h>

#include "ui/core/box.h"
#include "ui/core/control.h"
#include "ui/core/global_resources.h"
#include "ui/core/screen_metrics.h"
#include "ui/core/window_builder.h"
#include "ui/core/window_impl_base.h"
#include "ui/render/render_helper.h"
#include "ui/test/test_form.h"
#include "ui/test/test_util.h"

namespace {

using ui_test::TestForm;

const char kFormSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200" caption="0,0,0,36" sizebox="4,4,4,4" mininfo="200,100">
  <Class name="blue_bar" value="height=&quot;36&quot; bkcolor=&quot;blue&quot;"/>
  <VBox bkcolor="white" name="content">
    <Control name="top_bar" class="blue_bar"/>
    <HBox height="60" padding="10,10,10,10" childmargin="10">
      <Control name="pic" width="40" height="40" bkimage="../../../ui_test_data/img_red.png"/>
      <TestText name="caption_text" height="40" text="Hello 你好 Wine"/>
    </HBox>
    <Control name="filler"/>
  </VBox>
</Window>
)";

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ui_test::ParkCursor();
    form_ = ui_test::ShowTestForm(L"form.xml", kFormSkin, POINT{200, 150});
    ASSERT_NE(form_, nullptr);
    form_->destroyed_flag = &destroyed_;
    hwnd_ = form_->GetHWND();
    // Pixels are read from the screen: no other test's window may cover it.
    ::SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Wait for the first layout and the end of the show fade.
    ASSERT_TRUE(ui_test::PumpUntil([this] { return form_->GetWindowAlpha() == 255; }));
    ui_test::PumpFor(50);
  }
  void TearDown() override {
    if (hwnd_ && ::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
    ui_test::PumpFor(20);
    EXPECT_TRUE(destroyed_);
  }

  RECT PosOf(const wchar_t* name) {
    ui::Control* control = form_->FindControl(name);
    EXPECT_NE(control, nullptr) << name;
    return control ? control->GetPos(true) : RECT{};
  }
  BYTE AlphaAt(int x, int y) {
    RECT client;
    ::GetClientRect(hwnd_, &client);
    const BYTE* bits = static_cast<const BYTE*>(form_->GetBackgroundBits());
    return bits[((client.bottom - 1 - y) * client.right + x) * 4 + 3];
  }

  TestForm* form_ = nullptr;
  HWND hwnd_ = nullptr;
  bool destroyed_ = false;
};

TEST_F(WindowTest, ShowsAsLayeredWindowWithShadowBand) {
  EXPECT_TRUE(form_->init_called);
  EXPECT_TRUE(::GetWindowLongW(hwnd_, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_FALSE(::GetWindowLongW(hwnd_, GWL_STYLE) & WS_CAPTION);
  RECT client;
  ::GetClientRect(hwnd_, &client);
  EXPECT_EQ(client.right, 300 + 28);
  EXPECT_EQ(client.bottom, 200 + 28);
  EXPECT_TRUE(form_->IsShadowAttached());
  RECT margin = form_->GetShadowMargin();
  EXPECT_EQ(margin.left, 14);
  EXPECT_EQ(margin.bottom, 14);
  // Track sizes are stored with the margin.
  EXPECT_EQ(form_->GetMinInfo(true).cx, 228);
  EXPECT_EQ(form_->GetMinInfo(false).cy, 100);

  // The band shows the shadow picture with its own alpha; the content is opaque
  // except its four corner pixels.
  EXPECT_LT(AlphaAt(1, 1), 20);
  BYTE band = AlphaAt(7, 114);
  EXPECT_GT(band, 0);
  EXPECT_LT(band, 255);
  EXPECT_EQ(AlphaAt(15, 14), 255);
  EXPECT_EQ(AlphaAt(160, 120), 255);
  EXPECT_LT(AlphaAt(14, 14), 255);
}

TEST_F(WindowTest, ControlsAreFoundByNameAndFollowTheSkin) {
  ASSERT_NE(form_->FindControl(L"content"), nullptr);
  EXPECT_EQ(form_->FindControl(L"TOP_BAR"), nullptr);
  EXPECT_EQ(form_->FindSubControl(nullptr, L"TOP_BAR"), form_->FindControl(L"top_bar"));
  EXPECT_EQ(form_->FindControl(L"nothing"), nullptr);

  struct Expected {
    const wchar_t* name;
    RECT rect;
  };
  const Expected kTable[] = {
      {L"content", {14, 14, 314, 214}},    {L"top_bar", {14, 14, 314, 50}},
      {L"pic", {24, 60, 64, 100}},         {L"caption_text", {74, 60, 304, 100}},
      {L"filler", {14, 110, 314, 214}},
  };
  for (const Expected& row : kTable) {
    RECT rc = PosOf(row.name);
    EXPECT_TRUE(::EqualRect(&rc, &row.rect))
        << testing::PrintToString(row.name) << " at " << rc.left << "," << rc.top << ","
        << rc.right << "," << rc.bottom;
  }
  // Without the shadow the same control sits 14 pixels up and left.
  RECT bare = form_->FindControl(L"top_bar")->GetPos(false);
  EXPECT_EQ(bare.left, 0);
  EXPECT_EQ(bare.top, 0);
}

TEST_F(WindowTest, PixelsShowBackgroundImageAndText) {
  // A loaded X server shows the window's last picture late.
  ui_test::PumpUntil([this] {
    return ui_test::ReadWindowPixel(hwnd_, 160, 30) == 0x2B7BE0u && ui_test::ReadWindowPixel(hwnd_, 44, 80) == 0xFF0000u &&
           ui_test::ReadWindowPixel(hwnd_, 160, 160) == 0xFFFFFFu;
  });
  ui_test::SaveWindowPng(hwnd_, ui::GlobalResources::GetExecutableDirectory() + L"window_test.png");
  if (::GetEnvironmentVariableW(L"VEL_UI_TEST_HOLD", nullptr, 0)) ui_test::PumpFor(6000);
  EXPECT_EQ(ui_test::ReadWindowPixel(hwnd_, 160, 30), 0x2B7BE0u);   // blue bar
  EXPECT_EQ(ui_test::ReadWindowPixel(hwnd_, 44, 80), 0xFF0000u);    // the image
  EXPECT_EQ(ui_test::ReadWindowPixel(hwnd_, 160, 160), 0xFFFFFFu);  // background
  // Some pixels of the text's rectangle are dark.
  int dark = 0;
  for (int x = 74; x < 304; ++x) {
    DWORD pixel = ui_test::ReadWindowPixel(hwnd_, x, 80);
    if ((pixel & 0xFF) < 0x80 && ((pixel >> 8) & 0xFF) < 0x80) ++dark;
  }
  EXPECT_GT(dark, 5);
}

TEST_F(WindowTest, HitTestSkipsShadowBandAndDragsCaption) {
  RECT window_rect;
  ::GetWindowRect(hwnd_, &window_rect);
  auto hit = [&](int x, int y) {
    return ::SendMessageW(hwnd_, WM_NCHITTEST, 0,
                          MAKELPARAM(window_rect.left + x, window_rect.top + y));
  };
  EXPECT_EQ(hit(5, 100), HTCLIENT);     // shadow band
  EXPECT_EQ(hit(15, 100), HTLEFT);      // resize border of the visible frame
  EXPECT_EQ(hit(15, 15), HTTOPLEFT);
  EXPECT_EQ(hit(160, 30), HTCAPTION);   // caption area over a plain control
  EXPECT_EQ(hit(160, 150), HTCLIENT);
}

TEST_F(WindowTest, CloseFadesOutAndDestroysTheForm) {
  form_->Close(1);
  EXPECT_TRUE(::IsWindow(hwnd_));
  EXPECT_TRUE(ui_test::PumpUntil([this] { return destroyed_; }));
  EXPECT_FALSE(::IsWindow(hwnd_));
  hwnd_ = nullptr;
}

// The screen's size is read once for all paints, and again after a window
// hears that the display or its settings changed.
TEST_F(WindowTest, ScreenSizeIsReadAgainOnlyAfterADisplayChange) {
  const SIZE system = {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  ui::ScreenMetrics::SetSourceForTesting(nullptr);
  EXPECT_EQ(ui::ScreenMetrics::PrimaryScreenSize().cx, system.cx);
  EXPECT_EQ(ui::ScreenMetrics::PrimaryScreenSize().cy, system.cy);

  int reads = 0;
  SIZE reported = {800, 600};
  ui::ScreenMetrics::SetSourceForTesting([&] {
    ++reads;
    return reported;
  });
  const struct {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
  } kChanges[] = {
      {WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768)},
      {WM_SETTINGCHANGE, SPI_SETWORKAREA, 0},
      {WM_DPICHANGED, MAKEWPARAM(120, 120), 0},
  };
  for (const auto& change : kChanges) {
    SCOPED_TRACE(change.message);
    const int before = reads;
    const SIZE old_size = ui::ScreenMetrics::PrimaryScreenSize();
    // Paints and other reads keep what was read.
    form_->Invalidate(PosOf(L"filler"));
    ASSERT_TRUE(ui_test::PumpUntil([&] { return !::GetUpdateRect(hwnd_, nullptr, FALSE); }));
    ui_test::PumpFor(20);
    ui::ScreenMetrics::PrimaryScreenSize();
    EXPECT_LE(reads, before + 1);
    const int settled = reads;
    ui::ScreenMetrics::PrimaryScreenSize();
    EXPECT_EQ(reads, settled);

    reported = SIZE{old_size.cx + 100, old_size.cy + 50};
    RECT rc = {};
    if (change.message == WM_DPICHANGED) {
      ::GetWindowRect(hwnd_, &rc);
      ::SendMessageW(hwnd_, change.message, change.wparam, reinterpret_cast<LPARAM>(&rc));
    } else {
      ::SendMessageW(hwnd_, change.message, change.wparam, change.lparam);
    }
    const SIZE now = ui::ScreenMetrics::PrimaryScreenSize();
    EXPECT_EQ(reads, settled + 1);
    EXPECT_EQ(now.cx, reported.cx);
    EXPECT_EQ(now.cy, reported.cy);
  }
  ui::ScreenMetrics::SetSourceForTesting(nullptr);
}

TEST(WindowPlain, NonLayeredWindowCopiesItsBitmapToTheScreen) {
  ui_test::EnsureToolkit();
  ui_test::ParkCursor();
  ui_test::WriteSkin(L"ui_test", L"form.xml", kFormSkin);
  TestForm* form = new TestForm(L"form.xml");
  HWND hwnd = form->Create(nullptr, L"plain form", WS_POPUP, 0, false, RECT{240, 180, 240, 180});
  ASSERT_NE(hwnd, nullptr);
  EXPECT_FALSE(::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_TRUE(ui_test::PumpUntil([form] { return form->GetWindowAlpha() == 255; }));
  // Expose events of the X server may still be on their way.
  ui_test::PumpUntil([hwnd] {
    return ui_test::ReadWindowPixel(hwnd, 160, 30) == 0x2B7BE0u && ui_test::ReadWindowPixel(hwnd, 44, 80) == 0xFF0000u;
  });
  EXPECT_EQ(ui_test::ReadWindowPixel(hwnd, 160, 30), 0x2B7BE0u);
  EXPECT_EQ(ui_test::ReadWindowPixel(hwnd, 44, 80), 0xFF0000u);
  ::DestroyWindow(hwnd);
  ui_test::PumpFor(10);
}

TEST(WindowSizes, ShadowMarginIsAddedToTrackAndInitialSizes) {
  ui::Window window;
  window.SetMinInfo(0, 300);
  EXPECT_EQ(window.GetMinInfo(true).cx, 0);
  EXPECT_EQ(window.GetMinInfo(true).cy, 328);
  EXPECT_EQ(window.GetMinInfo(false).cy, 300);
  window.SetInitSize(0, 0);
  EXPECT_EQ(window.GetInitSize(true).cx, 28);
  EXPECT_EQ(window.GetInitSize(true).cy, 28);
  window.SetShadowAttached(false);
  window.SetMaxInfo(500, 400);
  EXPECT_EQ(window.GetMaxInfo(true).cx, 500);
}

TEST(WindowRegistry, NamesOptionGroupsAndResourcePath) {
  ui::Window window;
  ui::Box* root = new ui::Box();
  ui::Control* first = new ui::Control();
  first->SetName(L"same");
  ui::Control* second = new ui::Control();
  second->SetName(L"same");
  root->Add(first);
  root->Add(second);
  ASSERT_TRUE(window.AttachRoot(root));
  EXPECT_EQ(window.FindControl(L"same"), second);
  EXPECT_NE(window.FindSubControl(nullptr, L"SAME"), nullptr);
  root->SetDelayedDestroy(false);
  // Removing a control that lost its name to a newer one leaves the newer
  // one findable; removing the holder of the name takes it away.
  root->Remove(first);
  EXPECT_EQ(window.FindControl(L"same"), second);
  root->Remove(second);
  EXPECT_EQ(window.FindControl(L"same"), nullptr);

  ui::Control option;
  EXPECT_TRUE(window.JoinOptionGroup(L"g", &option));
  EXPECT_FALSE(window.JoinOptionGroup(L"g", &option));
  EXPECT_EQ(window.GetOptionGroup(L"g")->size(), 1u);
  window.LeaveOptionGroup(L"g", &option);
  EXPECT_EQ(window.GetOptionGroup(L"g"), nullptr);

  window.SetWindowResourcePath(L"msgbox");
  EXPECT_EQ(window.GetWindowResourcePath(), L"msgbox\\");
  window.SetWindowResourcePath(L"menu/");
  EXPECT_EQ(window.GetWindowResourcePath(), L"menu/");
}

TEST(WindowSkin, MissingSkinBuildsNothing) {
  ui_test::EnsureToolkit();
  // A form would show its load-failure message box, which blocks a test; the
  // builder's null result is what makes the form's creation fail.
  ui::WindowBuilder builder;
  EXPECT_EQ(builder.Create(L"ui_test\\does_not_exist.xml"), nullptr);
}

}  // namespace
