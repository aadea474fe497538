// An opaque form draws its shadow apart: the form is an ordinary window cut
// to its content and painted by copying what changed, and a layered,
// click-through shadow window lies beneath it, follows it and goes with it.
// Forms that paint alpha themselves stay layered.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ui/core/control.h"
#include "ui/core/shadow_window.h"
#include "ui/test/test_form.h"
#include "ui/test/test_util.h"

namespace {

using ui_test::TestForm;

const char kShadowSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200" caption="0,0,0,36" sizebox="4,4,4,4">
  <VBox bkcolor="white" name="content">
    <Control name="top_bar" height="36" bkcolor="blue"/>
    <Control name="spot" width="40" height="30" margin="20,20,0,0" bkcolor="white"/>
    <Control/>
  </VBox>
</Window>
)";

std::string ClassOf(HWND hwnd) {
  char name[64] = {};
  if (hwnd) ::GetClassNameA(hwnd, name, 64);
  return name;
}

// The next window in the stacking order that is shown, going |direction|.
HWND NextShown(HWND hwnd, UINT direction) {
  for (HWND next = ::GetWindow(hwnd, direction); next; next = ::GetWindow(next, direction)) {
    if (::IsWindowVisible(next)) return next;
  }
  return nullptr;
}

bool SameRect(const RECT& a, const RECT& b) { return ::EqualRect(&a, &b) != FALSE; }

RECT WindowRectOf(HWND hwnd) {
  RECT rc = {};
  ::GetWindowRect(hwnd, &rc);
  return rc;
}

bool Near(DWORD pixel, DWORD expected, int tolerance) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) >
        tolerance) {
      return false;
    }
  }
  return true;
}

// A topmost plain window of one colour, lying where a form is about to show.
class Backdrop {
 public:
  static constexpr COLORREF kColour = RGB(0, 160, 0);
  static constexpr DWORD kShown = 0x00A000;  // as ReadWindowPixel gives it

  explicit Backdrop(const RECT& rc) {
    static const wchar_t kClass[] = L"UiTestBackdrop";
    static const bool registered = [] {
      WNDCLASSW window_class = {};
      window_class.lpfnWndProc = &::DefWindowProcW;
      window_class.hInstance = ::GetModuleHandleW(nullptr);
      window_class.hbrBackground = ::CreateSolidBrush(kColour);
      window_class.lpszClassName = kClass;
      return ::RegisterClassW(&window_class) != 0;
    }();
    if (!registered) return;
    hwnd_ = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kClass, L"", WS_POPUP | WS_VISIBLE,
                              rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr);
  }
  ~Backdrop() {
    if (hwnd_) ::DestroyWindow(hwnd_);
  }
  Backdrop(const Backdrop&) = delete;
  Backdrop& operator=(const Backdrop&) = delete;
  HWND GetHWND() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

class ShadowWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ui_test::ParkCursor();
    form_ = ui_test::ShowTestForm(L"shadow.xml", kShadowSkin, POINT{180, 140}, true);
    ASSERT_NE(form_, nullptr);
    form_->destroyed_flag = &destroyed_;
    hwnd_ = form_->GetHWND();
    // Pixels are read from the screen: no other test's window may cover it.
    ::SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(ui_test::PumpUntil([this] { return form_->GetWindowAlpha() == 255 && ShadowFollows(); }))
        << Describe();
  }
  void TearDown() override {
    if (hwnd_ && ::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
    ui_test::PumpUntil([this] { return destroyed_; });
    EXPECT_TRUE(destroyed_);
  }

  HWND Shadow() const { return form_->GetShadowWindow(); }
  // Shown over the form's rectangle (beneath it: Wine may restack it later
  // on its own, see ShadowWindow; the shadow shows the same either way).
  bool ShadowFollows() const {
    HWND shadow = Shadow();
    return shadow && ::IsWindowVisible(shadow) && SameRect(WindowRectOf(shadow), WindowRectOf(hwnd_));
  }
  bool ShadowHidden() const { return Shadow() && !::IsWindowVisible(Shadow()); }
  // The first shown window beneath the form is its shadow (hidden ones,
  // such as the form's IME window, may lie between).
  bool ShadowBeneath() const { return Shadow() && NextShown(hwnd_, GW_HWNDNEXT) == Shadow(); }
  // The state of both windows, for a failure's message.
  std::string Describe() const {
    HWND shadow = Shadow();
    const RECT form = WindowRectOf(hwnd_), own = WindowRectOf(shadow);
    return testing::PrintToString(std::vector<long>{form.left, form.top, form.right, form.bottom}) + " shadow " +
           (shadow && ::IsWindowVisible(shadow) ? "shown " : "hidden ") +
           testing::PrintToString(std::vector<long>{own.left, own.top, own.right, own.bottom}) +
           (ShadowBeneath()
                ? " beneath"
                : " elsewhere in order, after " + ClassOf(::GetWindow(shadow, GW_HWNDPREV)) + ", before " +
                      ClassOf(::GetWindow(shadow, GW_HWNDNEXT)) + "; the form after " +
                      ClassOf(::GetWindow(hwnd_, GW_HWNDPREV)) + ", before " +
                      ClassOf(::GetWindow(hwnd_, GW_HWNDNEXT)));
  }

  TestForm* form_ = nullptr;
  HWND hwnd_ = nullptr;
  bool destroyed_ = false;
};

TEST_F(ShadowWindowTest, FormIsOrdinaryAndItsShadowAClickThroughLayeredWindow) {
  EXPECT_FALSE(form_->IsLayeredWindow());
  EXPECT_FALSE(::GetWindowLongW(hwnd_, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_TRUE(ui::ShadowWindow::HasShadowApart(hwnd_));
  HWND shadow = Shadow();
  ASSERT_NE(shadow, nullptr);
  EXPECT_TRUE(ui::ShadowWindow::IsShadowWindow(shadow));
  EXPECT_FALSE(ui::ShadowWindow::IsShadowWindow(hwnd_));
  // Placed beneath the form; Wine may later raise it just above on its own
  // (see ShadowWindow), where it shows the same: it is clear over the form.
  // Hidden windows (the thread's IME window) may lie between the two.
  EXPECT_TRUE(ui_test::PumpUntil([&] {
    return NextShown(hwnd_, GW_HWNDNEXT) == shadow || NextShown(hwnd_, GW_HWNDPREV) == shadow;
  })) << Describe();
  const LONG ex_style = ::GetWindowLongW(shadow, GWL_EXSTYLE);
  for (LONG bit : {LONG{WS_EX_LAYERED}, LONG{WS_EX_TRANSPARENT}, LONG{WS_EX_NOACTIVATE}, LONG{WS_EX_TOOLWINDOW},
                   LONG{WS_EX_TOPMOST}}) {
    EXPECT_TRUE(ex_style & bit) << std::hex << bit;
  }
  // The form is still laid out with its band; the band is not the form's.
  const RECT margin = form_->GetShadowMargin();
  EXPECT_EQ(margin.left, 14);
  const RECT rc = WindowRectOf(hwnd_);
  EXPECT_EQ(rc.right - rc.left, 300 + 28);
  EXPECT_EQ(::WindowFromPoint(POINT{rc.left + 160, rc.top + 100}), hwnd_);
  EXPECT_NE(::WindowFromPoint(POINT{rc.left + 5, rc.top + 100}), hwnd_);
  EXPECT_NE(::WindowFromPoint(POINT{rc.left + 5, rc.top + 100}), shadow);
}

// Each change of the form is followed: the shadow is shown beneath it over
// its rectangle, or hidden while the form is hidden, minimized or
// maximized (a maximized form has no band).
TEST_F(ShadowWindowTest, ShadowFollowsMovesSizesAndShowStates) {
  struct Step {
    const char* what;
    std::function<void(HWND)> act;
    bool shadow_shown;
  };
  static constexpr UINT kQuiet = SWP_NOZORDER | SWP_NOACTIVATE;
  const Step kSteps[] = {
      {"moved", [](HWND hwnd) { ::SetWindowPos(hwnd, nullptr, 260, 170, 0, 0, kQuiet | SWP_NOSIZE); }, true},
      {"resized", [](HWND hwnd) { ::SetWindowPos(hwnd, nullptr, 0, 0, 420, 300, kQuiet | SWP_NOMOVE); }, true},
      {"hidden", [](HWND hwnd) { ::ShowWindow(hwnd, SW_HIDE); }, false},
      {"shown", [](HWND hwnd) { ::ShowWindow(hwnd, SW_SHOWNOACTIVATE); }, true},
      {"minimized", [](HWND hwnd) { ::ShowWindow(hwnd, SW_SHOWMINNOACTIVE); }, false},
      {"restored", [](HWND hwnd) { ::ShowWindow(hwnd, SW_RESTORE); }, true},
      {"maximized", [](HWND hwnd) { ::ShowWindow(hwnd, SW_SHOWMAXIMIZED); }, false},
      {"restored from maximized", [](HWND hwnd) { ::ShowWindow(hwnd, SW_RESTORE); }, true},
      {"raised", [](HWND hwnd) { ::SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); },
       true},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    step.act(hwnd_);
    if (step.shadow_shown) {
      EXPECT_TRUE(ui_test::PumpUntil([this] { return ShadowFollows(); })) << Describe();
    } else {
      EXPECT_TRUE(ui_test::PumpUntil([this] { return ShadowHidden(); })) << Describe();
    }
  }
  EXPECT_TRUE(ui_test::PumpUntil([this] { return ShadowBeneath(); })) << Describe();
  const RECT rc = WindowRectOf(hwnd_);
  EXPECT_EQ(rc.right - rc.left, 420);
  EXPECT_EQ(rc.bottom - rc.top, 300);
  EXPECT_FALSE(::GetWindowLongW(hwnd_, GWL_EXSTYLE) & WS_EX_LAYERED);

  HWND shadow = Shadow();
  ::DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  EXPECT_FALSE(::IsWindow(shadow));
}

// A paint of a small area copies that area to the form, which never
// becomes layered for it; the screen shows the new content, the old
// content around it and the shadow band blended over what lies behind.
TEST_F(ShadowWindowTest, SmallPaintShowsOnScreenWithTheShadowBand) {
  ui::Control* spot = form_->FindControl(L"spot");
  ASSERT_NE(spot, nullptr);
  const RECT spot_rect = spot->GetPos(true);
  const int spot_x = (spot_rect.left + spot_rect.right) / 2, spot_y = (spot_rect.top + spot_rect.bottom) / 2;
  spot->SetBkColor(L"red");
  // The screen shows what the form painted there.
  auto painted = [this](int x, int y) {
    RECT client;
    ::GetClientRect(hwnd_, &client);
    const auto* bits = static_cast<const DWORD*>(form_->GetBackgroundBits());
    return bits[static_cast<size_t>(client.bottom - 1 - y) * client.right + x] & 0x00FFFFFF;
  };
  EXPECT_TRUE(ui_test::PumpUntil([&] {
    return painted(spot_x, spot_y) != 0xFFFFFFu && ui_test::ReadWindowPixel(hwnd_, spot_x, spot_y) == painted(spot_x, spot_y);
  }));
  EXPECT_FALSE(::GetWindowLongW(hwnd_, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_EQ(ui_test::ReadWindowPixel(hwnd_, spot_rect.right + 10, spot_y), 0xFFFFFFu);
  EXPECT_EQ(ui_test::ReadWindowPixel(hwnd_, 160, 30), 0x2B7BE0u);

  // The band: the shadow picture the form painted, blended over what lies
  // behind: a backdrop of a known colour, so that what the screen shows can
  // be awaited (the compositor shows a layered window's picture a while
  // after it was given, later still on a busy machine).
  const RECT rc = WindowRectOf(hwnd_);
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  Backdrop backdrop(RECT{rc.left - 20, rc.top - 20, rc.right + 20, rc.bottom + 20});
  ASSERT_NE(backdrop.GetHWND(), nullptr);
  ::SetWindowPos(backdrop.GetHWND(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Shown last, the backdrop lies on top for the display whatever the
  // system's order says: the shadow is shown again over it as the form moves.
  ::ShowWindow(Shadow(), SW_HIDE);
  ::SetWindowPos(hwnd_, nullptr, rc.left + 1, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(ui_test::PumpUntil([this] { return ShadowFollows(); })) << Describe();
  const DWORD behind = Backdrop::kShown;
  const POINT kBand[] = {{3, 100}, {8, 100}, {12, 100}, {150, 5}, {150, height - 6}, {width - 9, 120}};
  const auto* bits = static_cast<const BYTE*>(form_->GetBackgroundBits());
  ASSERT_NE(bits, nullptr);
  int darkened = 0;
  for (POINT at : kBand) {
    SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
    const BYTE* pixel = bits + (static_cast<size_t>(height - 1 - at.y) * width + at.x) * 4;
    const int alpha = pixel[3];
    DWORD expected = 0;
    for (int channel = 0; channel < 3; ++channel) {
      const int back = (behind >> (8 * channel)) & 0xFF;
      expected |= static_cast<DWORD>(pixel[channel] + back * (255 - alpha) / 255) << (8 * channel);
    }
    if (alpha > 40) ++darkened;
    DWORD shown = 0;
    EXPECT_TRUE(ui_test::PumpUntil([&] {
      shown = ui_test::ReadWindowPixel(hwnd_, at.x, at.y);
      return Near(shown, expected, 6);
    })) << std::hex << shown << " for " << expected;
  }
  EXPECT_GT(darkened, 0);
  // Without the shadow the backdrop shows as it is.
  ::ShowWindow(Shadow(), SW_HIDE);
  const POINT darkest = kBand[0];
  EXPECT_TRUE(ui_test::PumpUntil([&] { return ui_test::ReadWindowPixel(hwnd_, darkest.x, darkest.y) == behind; }));
}

// While the form takes a new size its shadow, painted for the old one, is
// hidden; the paint at the new size brings it back.
TEST_F(ShadowWindowTest, ShadowHiddenWhileResizedUntilTheNextPaint) {
  ::SetWindowPos(hwnd_, nullptr, 0, 0, 400, 280, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  EXPECT_TRUE(ShadowHidden()) << Describe();
  EXPECT_TRUE(ui_test::PumpUntil([this] { return ShadowFollows(); })) << Describe();
  EXPECT_EQ(WindowRectOf(Shadow()).right - WindowRectOf(Shadow()).left, 400);
}

// Raised above its form by anyone (Wine restacks windows the X server
// exposes), the shadow goes back beneath it.
TEST_F(ShadowWindowTest, ShadowRaisedAboveItsFormGoesBackBeneath) {
  HWND shadow = Shadow();
  ASSERT_TRUE(ui_test::PumpUntil([&] { return ShadowBeneath(); })) << Describe();
  ::SetWindowPos(shadow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_TRUE(ui_test::PumpUntil([&] { return ShadowBeneath(); })) << Describe();
  form_->FindControl(L"spot")->SetBkColor(L"red");
  ::SetWindowPos(shadow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_TRUE(ui_test::PumpUntil([&] { return ShadowBeneath(); })) << Describe();
}

// Handles every message of the thread but paints, which stay waiting.
void PumpAllButPaints() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, WM_PAINT - 1, PM_REMOVE) ||
         ::PeekMessageW(&msg, nullptr, WM_PAINT + 1, 0xFFFF, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// A form made visible shows nothing until its first paint, and then its
// picture: never the empty window the system would show meanwhile, nor its
// shadow without it.
TEST(ShadowWindowShowing, FormMadeVisibleIsFirstSeenWithItsFirstPaint) {
  ui_test::EnsureToolkit();
  ui_test::ParkCursor();
  ui_test::WriteSkin(L"ui_test", L"shadow.xml", kShadowSkin);
  const POINT corner = {220, 160};
  Backdrop backdrop(RECT{corner.x, corner.y, corner.x + 400, corner.y + 300});
  ASSERT_NE(backdrop.GetHWND(), nullptr);
  // A point of the form's top bar and one of its band, in the form.
  const POINT bar = {160, 30}, band = {4, 100};
  // What the screen shows there (the backdrop's client area lies where the
  // form will).
  auto seen = [&](POINT at) { return ui_test::ReadWindowPixel(backdrop.GetHWND(), at.x, at.y); };
  ASSERT_TRUE(ui_test::PumpUntil([&] { return seen(bar) == Backdrop::kShown; })) << std::hex << seen(bar);

  bool destroyed = false;
  auto* form = new TestForm(L"shadow.xml");
  form->SetSeparateShadow(true);
  form->destroyed_flag = &destroyed;
  const HWND hwnd = form->Create(nullptr, L"showing", WS_POPUP, 0, true, RECT{corner.x, corner.y, corner.x, corner.y});
  ASSERT_NE(hwnd, nullptr);
  ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  // Until its first paint, the system and the screen go on without it.
  for (int look = 0; look < 40; ++look) {
    PumpAllButPaints();
    SCOPED_TRACE(look);
    ASSERT_EQ(seen(bar), Backdrop::kShown) << std::hex << seen(bar);
    ASSERT_EQ(seen(band), Backdrop::kShown) << std::hex << seen(band);
  }
  EXPECT_TRUE(ui_test::PumpUntil([&] { return seen(bar) == 0x2B7BE0u; })) << std::hex << seen(bar);
  EXPECT_TRUE(ui_test::PumpUntil([&] {
    return form->GetWindowAlpha() == 255 && !(::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) &&
           form->GetShadowWindow() && ::IsWindowVisible(form->GetShadowWindow());
  }));
  EXPECT_EQ(seen(bar), 0x2B7BE0u);
  // The compositor shows the shadow's picture a while after it was given.
  EXPECT_TRUE(ui_test::PumpUntil([&] { return seen(band) != Backdrop::kShown; })) << "the shadow darkens the band";
  ::DestroyWindow(hwnd);
  EXPECT_TRUE(ui_test::PumpUntil([&] { return destroyed; }));
}

// Made visible after its first paint (the form painted while hidden), the
// form shows at its next paint.
TEST(ShadowWindowShowing, FormPaintedWhileHiddenShowsWhenMadeVisible) {
  ui_test::EnsureToolkit();
  ui_test::WriteSkin(L"ui_test", L"shadow.xml", kShadowSkin);
  bool destroyed = false;
  auto* form = new TestForm(L"shadow.xml");
  form->SetSeparateShadow(true);
  form->destroyed_flag = &destroyed;
  const HWND hwnd = form->Create(nullptr, L"hidden", WS_POPUP, 0, true, RECT{240, 180, 240, 180});
  ASSERT_NE(hwnd, nullptr);
  ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Painted and faded in while hidden: still layered, given nothing.
  ASSERT_TRUE(ui_test::PumpUntil([&] { return form->GetBackgroundBits() && form->GetWindowAlpha() == 255; }));
  EXPECT_TRUE(::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  EXPECT_TRUE(ui_test::PumpUntil([&] {
    return !(::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) &&
           ui_test::ReadWindowPixel(hwnd, 160, 30) == 0x2B7BE0u && ::IsWindowVisible(form->GetShadowWindow());
  })) << std::hex << ui_test::ReadWindowPixel(hwnd, 160, 30);
  ::DestroyWindow(hwnd);
  EXPECT_TRUE(ui_test::PumpUntil([&] { return destroyed; }));
}

TEST(ShadowWindowKinds, FormsThatPaintAlphaStayLayered) {
  ui_test::EnsureToolkit();
  ui_test::WriteSkin(L"ui_test", L"shadow.xml", kShadowSkin);
  struct Kind {
    const char* what;
    DWORD ex_style;
    bool separate;
    bool layered_asked;
    bool layered;
  };
  const Kind kKinds[] = {
      {"asked for per-pixel alpha", WS_EX_LAYERED, true, true, true},
      {"kept with its shadow inside", 0, false, true, true},
      {"made an ordinary window", 0, true, false, false},
  };
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.what);
    auto* form = new TestForm(L"shadow.xml");
    form->SetSeparateShadow(kind.separate);
    HWND hwnd =
        form->Create(nullptr, L"kind", WS_POPUP, kind.ex_style, kind.layered_asked, RECT{200, 200, 200, 200});
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(form->IsLayeredWindow(), kind.layered);
    EXPECT_EQ((::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0, kind.layered);
    EXPECT_EQ(form->GetShadowWindow(), nullptr);
    EXPECT_FALSE(ui::ShadowWindow::HasShadowApart(hwnd));
    ::DestroyWindow(hwnd);
  }
}

}  // namespace
