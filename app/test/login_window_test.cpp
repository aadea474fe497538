// The login window with the program's own skins: checks of the three
// boxes, the password filter, the result and relaunch texts, and how the
// window looks in both languages.
#include "app/test/login_test_support.h"

#include <gtest/gtest.h>

#include "app/login/login_form.h"

#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/login/login_flow.h"
#include "app/login/login_flow_backend.h"
#include "app/login/login_session.h"
#include "app/test/app_test_support.h"
#include "app/test/login_test_support.h"
#include "ui/control/label.h"
#include "ui/richedit/rich_edit.h"

namespace app_test {
namespace {

// Counts SDK logins without starting any.
class CountingBackend : public LoginFlowBackend {
 public:
  // Returns true without ever calling the callback, so the flow is told that a login began but no
  // result follows by itself. A test that needs a result hands it over through OnLoginResultUI.
  bool Login(const std::string&, const std::string&, const std::string&,
             const vel::Client::LoginCallback&) override {
    ++logins;
    return true;
  }
  void Relogin() override {}
  void Logout(int, const vel::Client::LogoutCallback&) override {}
  void QuitMessageLoop() override {}
  void DestroyAllWindows() override {}
  void ShowLinkForm() override {}
  int logins = 0;
};

// Opens the real login form on the UI thread while the test body runs on its own thread, so form
// and control access goes through RunOnUiThread or the support helpers. The fixture owns the
// backend; form_ and hwnd_ refer to the window opened last.
class LoginWindowTest : public ::testing::Test {
 protected:
  // The session is a singleton and keeps its status from one test to the next, so it is put back
  // to kLoginStatusNone before a window opens. Tests for English call UseProgramSkins again before
  // Open.
  void SetUp() override {
    UseProgramSkins(false);
    RunOnUiThread([this] {
      SetLoginFlowBackendForTesting(&backend_);
      LoginSession::GetInstance()->SetLoginStatus(kLoginStatusNone);
    });
  }

  void TearDown() override {
    RunOnUiThread([this] {
      // The saved handle is checked instead of asking the form for it, so form_ is not
      // dereferenced here after its window has gone.
      if (form_ && ::IsWindow(hwnd_))
        ::DestroyWindow(hwnd_);
      // The flow holds a plain pointer to backend_, which dies with this fixture, so the pointer
      // must be taken back first.
      SetLoginFlowBackendForTesting(nullptr);
      // Command line values outlive a test. A left-over exit reason would give the next test's
      // window a tip that it does not expect.
      RemoveCommandLineValue(kSwitchExitWhy);
      RemoveCommandLineValue(kSwitchAccount);
    });
  }

  void Open() {
    form_ = OpenLoginForm();
    ASSERT_NE(nullptr, form_);
    hwnd_ = form_->GetHWND();
  }

  // Gives an empty string when the label is missing, hidden or blank. Expecting L"" therefore
  // means that the user sees no tip, whichever of the three is the cause.
  std::wstring TipText() {
    std::wstring text;
    RunOnUiThread([&] {
      auto* tip = dynamic_cast<ui::Label*>(form_->FindControl(L"login_error_tip"));
      if (tip && tip->IsVisible())
        text = tip->GetText();
    });
    return text;
  }

  // The icons beside the boxes show an error by being disabled, so false here means marked. The
  // name must exist in the skin, as the control is used without a null check.
  bool Enabled(const wchar_t* name) {
    bool enabled = false;
    RunOnUiThread([&] { enabled = form_->FindControl(name)->IsEnabled(); });
    return enabled;
  }

  // The named control must be a RichEdit: the cast result is used at once, and any other type
  // would give null.
  std::wstring EditText(const wchar_t* name) {
    std::wstring text;
    RunOnUiThread([&] { text = dynamic_cast<ui::RichEdit*>(form_->FindControl(name))->GetText(); });
    return text;
  }

  CountingBackend backend_;
  LoginForm* form_ = nullptr;
  HWND hwnd_ = nullptr;
};

// One row of the empty box test. The name becomes part of the test's name, so it may hold only
// letters and digits.
struct EmptyBoxCase {
  const char* name;
  const wchar_t* account;
  const wchar_t* password;
  const wchar_t* lesson;
  const wchar_t* tip;
  const wchar_t* marked_icon;
};

// GoogleTest finds PrintTo through the namespace of its argument, so it has to stay beside the
// struct. Without it a failure would print the raw bytes of the row.
void PrintTo(const EmptyBoxCase& c, std::ostream* os) { *os << c.name; }

class LoginWindowEmptyBoxTest : public LoginWindowTest,
                                public ::testing::WithParamInterface<EmptyBoxCase> {};

TEST_P(LoginWindowEmptyBoxTest, NamesTheFirstEmptyBoxAndSendsNothing) {
  const EmptyBoxCase& c = GetParam();
  Open();
  TypeInto(form_, L"username", c.account);
  TypeInto(form_, L"password", c.password);
  TypeInto(form_, L"roomid", c.lesson);
  ClickControl(form_, L"btn_login");
  EXPECT_EQ(c.tip, TipText());
  EXPECT_FALSE(Enabled(c.marked_icon));
  // The tip alone would not prove that the click was stopped. The form must not think a login is
  // running, and the backend must not have been asked for one.
  RunOnUiThread([&] { EXPECT_FALSE(form_->IsLoginUnderWay()); });
  EXPECT_EQ(0, backend_.logins);
}

// Each row leaves one box blank and fills the other two, so the tip and the icon can come from
// that box alone. The rows with L"   " for the account and L" " for the lesson show that spaces
// count as empty there.
INSTANTIATE_TEST_SUITE_P(
    Boxes, LoginWindowEmptyBoxTest,
    ::testing::Values(EmptyBoxCase{"Account", L"", L"velmora01", L"1001", L"帐号为空", L"usericon"},
                      EmptyBoxCase{"BlankAccount", L"   ", L"velmora01", L"1001", L"帐号为空",
                                   L"usericon"},
                      EmptyBoxCase{"Password", L"student01", L"", L"1001", L"密码为空",
                                   L"passwordicon"},
                      EmptyBoxCase{"Lesson", L"student01", L"velmora01", L" ", L"房间号为空",
                                   L"roomid_icon"}),
    [](const ::testing::TestParamInfo<EmptyBoxCase>& info) { return std::string(info.param.name); });

// TypeInto adds to what the box holds. From "ab登" the filter keeps "ab" and raises the tip and the
// mark; typing "c" then gives "abc" and must clear both again.
TEST_F(LoginWindowTest, ChineseCharactersNeverReachThePasswordBox) {
  Open();
  TypeInto(form_, L"password", L"ab登");
  EXPECT_EQ(L"ab", EditText(L"password"));
  EXPECT_EQ(L"密码不能含有中文字符", TipText());
  EXPECT_FALSE(Enabled(L"passwordicon"));
  TypeInto(form_, L"password", L"c");
  EXPECT_EQ(L"abc", EditText(L"password"));
  EXPECT_EQ(L"", TipText());
  EXPECT_TRUE(Enabled(L"passwordicon"));
}

// One more character is enough: "student01" becomes "student01x", and the password typed for the
// former account must be gone.
TEST_F(LoginWindowTest, ChangingTheAccountEmptiesThePassword) {
  Open();
  TypeInto(form_, L"username", L"student01");
  TypeInto(form_, L"password", L"velmora01");
  TypeInto(form_, L"username", L"x");
  EXPECT_EQ(L"student01x", EditText(L"username"));
  EXPECT_EQ(L"", EditText(L"password"));
}

struct ResultCase {
  int code;
  const wchar_t* tip;
  bool icons_marked;
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.code; }

class LoginWindowResultTest : public LoginWindowTest,
                              public ::testing::WithParamInterface<ResultCase> {};

// No click starts this login. The session is put into kLoginStatusLogin by hand and the result is
// delivered directly, so the account box can stay as it is. GetParam is static, which is why the
// lambda needs no capture.
TEST_P(LoginWindowResultTest, AFailedSdkLoginShowsItsText) {
  Open();
  TypeInto(form_, L"password", L"velmora01");
  RunOnUiThread([] {
    LoginSession::GetInstance()->SetLoginStatus(kLoginStatusLogin);
    OnLoginResultUI(GetParam().code, false);
  });
  EXPECT_EQ(GetParam().tip, TipText());
  // Enabled is the opposite of marked, hence the negation. Code 302 has icons_marked true, so both
  // icons must be disabled; code 415 has it false, so both must stay enabled.
  EXPECT_EQ(!GetParam().icons_marked, Enabled(L"usericon"));
  EXPECT_EQ(!GetParam().icons_marked, Enabled(L"passwordicon"));
  // A failed login must not cost the user the typed password, nor hide the window.
  EXPECT_EQ(L"velmora01", EditText(L"password"));
  RunOnUiThread([&] { EXPECT_TRUE(::IsWindowVisible(hwnd_)); });
}

// Code 500 stands for codes without a text of their own: the number itself is put into the general
// message. Only 302, which concerns the typed name and password, marks the icons.
INSTANTIATE_TEST_SUITE_P(Codes, LoginWindowResultTest,
                         ::testing::Values(ResultCase{302, L"用户名或密码错误，请重新输入", true},
                                           ResultCase{415, L"网络出现问题，请确认网络连接", false},
                                           ResultCase{417, L"你在其他设备上登录过，请重新登录", false},
                                           ResultCase{500, L"登录失败，错误码：500", false}),
                         [](const ::testing::TestParamInfo<ResultCase>& info) {
                           return std::to_string(info.param.code);
                         });

struct RelaunchCase {
  const char* name;
  bool english;
  const wchar_t* exit_why;
  const wchar_t* tip;
};

void PrintTo(const RelaunchCase& c, std::ostream* os) { *os << c.name; }

class LoginWindowRelaunchTest : public LoginWindowTest,
                                public ::testing::WithParamInterface<RelaunchCase> {};

TEST_P(LoginWindowRelaunchTest, ShowsWhyTheLastRunEndedOnce) {
  const RelaunchCase& c = GetParam();
  // Replaces the Chinese skins chosen in SetUp. It has to happen before Open, as must the two
  // command line values below, because the window shows them from the start.
  UseProgramSkins(c.english);
  RunOnUiThread([&] {
    SetCommandLineValue(kSwitchAccount, L"x");
    SetCommandLineValue(kSwitchExitWhy, c.exit_why);
  });
  Open();
  EXPECT_EQ(L"x", EditText(L"username"));
  EXPECT_EQ(c.tip, TipText());
  // Opening the window uses up the reason. That is what leaves the second window without a tip,
  // although the process still runs with the same command line.
  RunOnUiThread([] { EXPECT_EQ(L"", GetCommandLineValue(kSwitchExitWhy)); });

  // The next window of the same run has nothing to tell.
  RunOnUiThread([&] { ::DestroyWindow(hwnd_); });
  // Overwrites form_ and hwnd_, so TearDown knows only this second window. The first had to be
  // destroyed by hand before.
  Open();
  EXPECT_EQ(L"", TipText());
}

// A reason that is no number is reported as code 0, as "abc" shows in both languages. Reason 302
// gets the general text with its number here, not the wrong password text that the same code has
// as an SDK login result.
INSTANTIATE_TEST_SUITE_P(
    Reasons, LoginWindowRelaunchTest,
    ::testing::Values(RelaunchCase{"KickedEnglish", true, L"2", L"You've been kicked out"},
                      RelaunchCase{"Kicked", false, L"2", L"你已被踢出"},
                      RelaunchCase{"Relogin", false, L"4", L"网络连接已断开"},
                      RelaunchCase{"Elsewhere", false, L"417", L"你在其他设备上登录过，请重新登录"},
                      RelaunchCase{"NotANumber", false, L"abc", L"登录失败，错误码：0"},
                      RelaunchCase{"NotANumberEnglish", true, L"abc",
                                   L"Login failure, error code: 0"},
                      RelaunchCase{"Other", false, L"302", L"登录失败，错误码：302"}),
    [](const ::testing::TestParamInfo<RelaunchCase>& info) { return std::string(info.param.name); });

// Counts the columns of text pixels (near |ink|) in a band of the window
// and splits them into glyph groups; real glyphs of different characters
// give groups of different shapes, while a missing font draws the same
// box for each.
struct GlyphRun {
  int ink_pixels = 0;
  std::vector<std::vector<int>> glyph_columns;  // per group: ink pixels per column
};

// Compares the three low bytes one by one and ignores the top byte. The tolerance is inclusive:
// with 24, a channel of 0x2B (43) accepts 19 to 67. The channels are signed so that a difference
// can go below zero instead of wrapping.
bool NearColour(DWORD a, DWORD b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    int ca = static_cast<int>((a >> shift) & 0xFF);
    int cb = static_cast<int>((b >> shift) & 0xFF);
    if (ca - cb > tolerance || cb - ca > tolerance)
      return false;
  }
  return true;
}

// Scans from left to right and cuts a group at each column without ink. Column counts 0, 3, 5, 0,
// 2 give the groups {3, 5} and {2} and 10 ink pixels. The right and bottom edges of the band are
// not read, and characters that touch share one group.
GlyphRun ReadGlyphs(const Pixels& pixels, const RECT& band, DWORD ink) {
  GlyphRun run;
  std::vector<int> current;
  for (int x = band.left; x < band.right; ++x) {
    int column = 0;
    for (int y = band.top; y < band.bottom; ++y) {
      if (NearColour(pixels.At(x, y), ink, 60))
        ++column;
    }
    run.ink_pixels += column;
    if (column > 0) {
      current.push_back(column);
    } else if (!current.empty()) {
      run.glyph_columns.push_back(current);
      current.clear();
    }
  }
  // A group that reaches the right edge has no blank column after it to close it, so it is added
  // here.
  if (!current.empty())
    run.glyph_columns.push_back(current);
  return run;
}

class LoginWindowLookTest : public LoginWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LoginWindowLookTest, CardButtonAndTitleShowRealText) {
  const bool english = GetParam();
  UseProgramSkins(english);
  Open();
  RECT button = {}, card = {}, title = {}, band_point = {};
  // Until the alpha is 255 the window is partly transparent, and the exact colour checks below
  // could see a mixture with what lies behind it.
  ASSERT_TRUE(WaitOnUiThreadUntil([&] {
    return form_->GetWindowAlpha() == 255;
  }));
  // The window goes topmost so that others do not cover it, and RDW_UPDATENOW paints it before the
  // call returns. The positions are read in the same task and serve below as pixel coordinates in
  // the captured client area.
  RunOnUiThread([&] {
    ::SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    button = form_->FindControl(L"btn_login")->GetPos();
    card = form_->FindControl(L"login_card")->GetPos();
    title = form_->FindControl(L"welcome")->GetPos();
    band_point = form_->FindControl(L"login_bk")->GetPos();
  });
  FlushUiThread();
  // A loaded X server can show the window's last picture a little late.
  Pixels pixels;
  // Tries for about 30 seconds (300 rounds of 100 ms) until the card's inside is white. Running
  // out of rounds is no failure here; the checks after the loop judge the last picture taken.
  for (int round = 0; round < 300; ++round) {
    pixels = CaptureClient(hwnd_);
    // The width is tested first, so no pixel is read from an empty capture.
    if (pixels.width > 0 && pixels.At(card.left + 12, (card.top + card.bottom) / 2) == 0xFFFFFFu)
      break;
    ::Sleep(100);
  }
  ASSERT_GT(pixels.width, 0);
  // Saved before the colour and text checks, so the picture is there to look at when one of them
  // fails. Each language has its own file name.
  SavePng(pixels, ProgramFolder() + (english ? L"login_window_enus.png" : L"login_window_zh.png"));

  // The card is white inside its border; the band above it is blue.
  EXPECT_EQ(0xFFFFFFu, pixels.At(card.left + 12, (card.top + card.bottom) / 2));
  // Colours are 0xRRGGBB, so the low byte is blue and the byte at bit 16 is red. The band counts
  // as blue when the first is larger; its exact shade is left open.
  const DWORD band = pixels.At(band_point.left + 200, band_point.top + 100);
  EXPECT_GT(band & 0xFF, (band >> 16) & 0xFF) << std::hex << band;

  // White text on the blue button: two or more glyph groups, and the first
  // two differ in shape.
  const GlyphRun label = ReadGlyphs(pixels, button, 0xFFFFFF);
  EXPECT_GT(label.ink_pixels, 40);
  // Must be an ASSERT: the next line reads the first two groups and would run past the end of a
  // shorter list.
  ASSERT_GE(label.glyph_columns.size(), 2u);
  EXPECT_NE(label.glyph_columns[0], label.glyph_columns[1]);
  // The blue of the button surrounds it.
  const DWORD button_bk = pixels.At(button.left + 6, (button.top + button.bottom) / 2);
  EXPECT_TRUE(NearColour(button_bk, 0x2B7BE0, 24)) << std::hex << button_bk;

  // The welcome title is white text on the band.
  const GlyphRun welcome = ReadGlyphs(pixels, title, 0xFFFFFF);
  EXPECT_GT(welcome.ink_pixels, 80);
  // Counts groups instead of reading the text, so the same check serves both languages.
  ASSERT_GE(welcome.glyph_columns.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Languages, LoginWindowLookTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "English" : "Chinese");
                         });

}  // namespace
}  // namespace app_test
