// The screen-share source picker: the listing keeps only shareable
// top-level windows (checked against windows the test makes), the list
// starts with the two desktop rows, and a click on "select" reports the
// chosen row as (window, area) while "close" reports nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "base/util/string_number_conversions.h"
#include "gui/video/window_select_form.h"
#include "ui/box/list_box.h"
#include "ui/control/label.h"
#include "ui/core/control.h"

namespace {

using vel_comp::CaptureWindowInfo;

// Windows of this class are made by the tests themselves, so results are checked by handle and
// don't depend on what else the desktop has open.
const wchar_t kTestClass[] = L"WindowSelectTestWindow";

HWND MakeWindow(const wchar_t* class_name, const wchar_t* title, DWORD style, DWORD ex_style, HWND owner) {
  return ::CreateWindowExW(ex_style, class_name, title, style, 50, 50, 200, 120, owner, nullptr,
                           ::GetModuleHandleW(nullptr), nullptr);
}

// The result of the registration is ignored: a second call with the same name in one process fails
// and leaves the first class in place, which is all the tests need.
void RegisterClassOnce(const wchar_t* name) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = name;
  ::RegisterClassW(&wc);
}

// Matches by handle, not by title, since foreign windows on the desktop may carry the same text.
bool Listed(const std::list<CaptureWindowInfo>& windows, HWND hwnd) {
  return std::any_of(windows.begin(), windows.end(), [hwnd](const CaptureWindowInfo& i) { return i.id == hwnd; });
}

class WindowSelectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_test::EnsureUiThread();
    app_test::EnsureProductToolkit();
    // The classes use the plain default window procedure. "ApplicationFrameWindow" is registered
    // here under that name because the store app test needs a window whose class name matches, not
    // a real store app.
    app_test::RunOnUiThread([] {
      RegisterClassOnce(kTestClass);
      RegisterClassOnce(L"ApplicationFrameWindow");
    });
  }
  void TearDown() override {
    app_test::RunOnUiThread([this] {
      // Newest first, because an owned window is made after its owner and Windows destroys owned
      // windows along with the owner. The other order would pass handles that are already dead.
      for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::DestroyWindow(*it);
      if (form_ && ::IsWindow(form_->GetHWND())) ::DestroyWindow(form_->GetHWND());
    });
    app_test::FlushUiThread();
  }
  // Creates on the UI thread, since a window can be destroyed only by the thread that made it and
  // TearDown destroys there too. A failed creation is recorded as null as well, so callers check
  // the handle where it matters.
  HWND Make(const wchar_t* class_name, const wchar_t* title, DWORD style, DWORD ex_style = 0,
            HWND owner = nullptr) {
    HWND hwnd = nullptr;
    app_test::RunOnUiThread([&] { hwnd = MakeWindow(class_name, title, style, ex_style, owner); });
    made_.push_back(hwnd);
    return hwnd;
  }

  // Makes a fresh picker and overwrites form_ and list_, so a test may call it once per case. It
  // leaves choices_ alone; a test that reopens the form must clear them itself.
  void OpenForm() {
    app_test::RunOnUiThread([this] {
      form_ = new vel_comp::WindowSelectForm();
      form_->Create(nullptr, L"选择窗口", 0x00CF0000, 0);
      form_->CenterWindow();
      ::ShowWindow(form_->GetHWND(), SW_SHOW);
      // Each report is appended, not overwritten, so a picker that reported twice would show up as
      // two entries.
      form_->SetSelectCallback([this](HWND hwnd, bool area) { choices_.push_back({hwnd, area}); });
      list_ = dynamic_cast<ui::ListBox*>(form_->FindControl(L"wnd_list"));
      ::RedrawWindow(form_->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    });
    ASSERT_NE(list_, nullptr);
  }
  // A real click (press and release) at the centre of |control|.
  void Click(ui::Control* control) {
    app_test::RunOnUiThread([&] {
      ::RedrawWindow(form_->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      // The position is read after the forced redraw, so pending layout is done first. A control
      // at left 10, top 20, right 50, bottom 40 is clicked at (30, 30) in the form's client
      // coordinates.
      const RECT rc = control->GetPos();
      const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
      ::SendMessageW(form_->GetHWND(), WM_MOUSEMOVE, 0, at);
      ::SendMessageW(form_->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, at);
      ::SendMessageW(form_->GetHWND(), WM_LBUTTONUP, 0, at);
    });
    app_test::FlushUiThread();
  }
  // A toolkit search callback (CALLBACK, so no lambda on 32-bit builds):
  // collects every control named like the pair's text.
  static ui::Control* CALLBACK CollectNamed(ui::Control* c, LPVOID data) {
    // The first half of the pair is the wanted name, the second points to the vector that receives
    // the matches.
    auto* pair = static_cast<std::pair<const wchar_t*, std::vector<ui::Control*>*>*>(data);
    if (c->GetName() == pair->first) pair->second->push_back(c);
    // Null tells the search that nothing was found yet, so it goes on to the remaining controls
    // instead of stopping at the first match.
    return nullptr;
  }
  // The named button of the bottom row ("close" also names the title's).
  ui::Control* BottomButton(const wchar_t* name) {
    ui::Control* found = nullptr;
    app_test::RunOnUiThread([&] {
      std::vector<ui::Control*> all;
      std::pair<const wchar_t*, std::vector<ui::Control*>*> wanted(name, &all);
      form_->GetRoot()->FindControl(&CollectNamed, &wanted, ui::kFindVisible);
      // The lowest match on screen wins: with tops at 8 and 360 the one at 360 is taken. Without a
      // match the result stays null.
      for (ui::Control* c : all)
        if (!found || c->GetPos().top > found->GetPos().top) found = c;
    });
    return found;
  }
  // Gives an empty string when the row has no such label, so a comparison fails in the test
  // instead of crashing on the UI thread.
  std::wstring RowTitle(int index) {
    std::wstring title;
    app_test::RunOnUiThread([&] {
      auto* label = dynamic_cast<ui::Label*>(form_->FindSubControl(list_->GetItemAt(index), L"wnd_name"));
      if (label) title = label->GetText();
    });
    return title;
  }
  // Whether the picker is still there once a close it asked for (after its
  // fade) has had time to happen.
  bool Open() {
    // The wait ends as soon as the window is gone, so only a picker that stays open costs the full
    // waiting time.
    app_test::WaitOnUiThreadUntil([this] { return !::IsWindow(form_->GetHWND()); });
    return ::IsWindow(form_->GetHWND()) != FALSE;
  }

  // In order of creation, which TearDown relies on.
  std::vector<HWND> made_;
  vel_comp::WindowSelectForm* form_ = nullptr;
  ui::ListBox* list_ = nullptr;
  std::vector<std::pair<HWND, bool>> choices_;
};

TEST_F(WindowSelectTest, OnlyShareableTopLevelWindowsAreListed) {
  const DWORD shown = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  // Made before the table because it also serves as the owner of two of the windows there.
  HWND plain = Make(kTestClass, L"hshare plain", shown);
  struct Case {
    const char* what;
    HWND hwnd;
    bool listed;
  } cases[] = {
      {"plain", plain, true},
      {"minimised", Make(kTestClass, L"hshare minimised", shown | WS_MINIMIZE), false},
      {"hidden", Make(kTestClass, L"hshare hidden", WS_OVERLAPPEDWINDOW), false},
      {"owned dialog", Make(kTestClass, L"hshare owned", shown, 0, plain), false},
      {"owned app window", Make(kTestClass, L"hshare owned app", shown, WS_EX_APPWINDOW, plain), true},
      {"layered", Make(kTestClass, L"hshare layered", shown, WS_EX_LAYERED), false},
      {"untitled", Make(kTestClass, L"", shown), false},
      {"button", Make(L"Button", L"hshare button", WS_POPUP | WS_VISIBLE), false},
  };
  // Listed only after the whole table exists, so that every case had its chance to appear. The two
  // owned windows differ just in WS_EX_APPWINDOW, which is what brings the second one into the
  // list.
  std::list<CaptureWindowInfo> windows;
  app_test::RunOnUiThread([&] { ASSERT_TRUE(vel_comp::EnumCaptureWindows(&windows)); });
  for (const Case& c : cases) {
    // A null handle would never be listed, and the cases that expect false would then pass without
    // testing anything.
    ASSERT_NE(c.hwnd, nullptr) << c.what;
    EXPECT_EQ(Listed(windows, c.hwnd), c.listed) << c.what;
  }
  for (const CaptureWindowInfo& info : windows) {
    if (info.id == plain) {
      EXPECT_EQ(info.title, L"hshare plain");
    }
  }
}

TEST_F(WindowSelectTest, StoreAppFramesAreLeftOutFromWindows8On) {
  HWND frame = Make(L"ApplicationFrameWindow", L"hshare frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  app_test::RunOnUiThread([&] {
    // The version is major * 100 + minor, so 601 is Windows 7 and 602 is Windows 8. Passing it in
    // lets one machine check both sides of the limit.
    EXPECT_TRUE(vel_comp::IsCaptureWindow(frame, 601));
    EXPECT_FALSE(vel_comp::IsCaptureWindow(frame, 602));
    EXPECT_FALSE(vel_comp::IsCaptureWindow(frame, 1000));
  });
}

TEST_F(WindowSelectTest, TheSystemVersionComesFromNtdll) {
  wchar_t path[MAX_PATH] = {};
  ::GetSystemDirectoryW(path, MAX_PATH);
  int major = 0, minor = 0, build = 0, revision = 0;
  ASSERT_TRUE(vel_comp::GetFileVersion((std::wstring(path) + L"\\ntdll.dll").c_str(), &major, &minor, &build,
                                       &revision));
  EXPECT_GE(major, 5);
  // Version 10.0 gives 1000 and 6.1 gives 601, the same scale that IsCaptureWindow takes.
  EXPECT_EQ(vel_comp::GetOsVersion(), major * 100 + minor);
  EXPECT_FALSE(vel_comp::GetFileVersion(L"C:\\no\\such\\file.dll", &major, &minor, &build, &revision));
}

TEST_F(WindowSelectTest, TheChosenRowIsReportedAndClosesThePicker) {
  // Must exist before the picker opens, so that the picker can list it.
  HWND mine = Make(kTestClass, L"hshare shared window", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  struct Case {
    const char* what;
    int row;  // -1: the test window's row; -2: none selected
    bool report;
    HWND hwnd;
    bool area;
  } cases[] = {
      {"full screen", 0, true, ::GetDesktopWindow(), false},
      {"desktop area", 1, true, ::GetDesktopWindow(), true},
      {"a window", -1, true, mine, false},
      {"nothing selected", -2, false, nullptr, false},
  };
  for (const Case& c : cases) {
    choices_.clear();
    OpenForm();
    // A copy, because the search below replaces -1 with the real index while c.row keeps telling
    // which case this is.
    int row = c.row;
    if (row == -1) {
      app_test::RunOnUiThread([&] {
        // A row's data ID is its window handle as decimal text, cut to 32 bits. Window handles
        // carry no more than 32 significant bits even in 64-bit programs, so the cut doesn't mix
        // up windows.
        for (int i = 0; i < list_->GetCount(); ++i)
          if (list_->GetItemAt(i)->GetDataID() ==
              vbase::UintToWString(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mine))))
            row = i;
      });
      // Rows 0 and 1 belong to the desktop, so a window starts at 2. This also catches a row still
      // at -1, meaning the window wasn't found.
      ASSERT_GE(row, 2) << c.what;
      EXPECT_EQ(RowTitle(row), L"hshare shared window");
    }
    if (row >= 0) {
      // Click aims at the row's position on the form, so a row far down a long list has to be
      // scrolled into view first.
      app_test::RunOnUiThread([&] { list_->EnsureVisible(list_->GetItemAt(row)->GetPos()); });
      Click(list_->GetItemAt(row));
    }
    if (c.row == 0) app_test::SaveScreenshot(form_, L"wnd_select");
    Click(BottomButton(L"select"));
    EXPECT_FALSE(Open()) << c.what;
    // An exact count, which catches a double report and also makes the access to choices_[0] below
    // valid.
    ASSERT_EQ(choices_.size(), c.report ? 1u : 0u) << c.what;
    if (c.report) {
      EXPECT_EQ(choices_[0].first, c.hwnd) << c.what;
      EXPECT_EQ(choices_[0].second, c.area) << c.what;
    }
  }
}

TEST_F(WindowSelectTest, TheDesktopRowsComeFirstAndCloseReportsNothing) {
  OpenForm();
  // Zero-filled, so an unset variable leaves an empty string and the Chinese titles are expected.
  wchar_t theme[32] = {};
  ::GetEnvironmentVariableW(L"VEL_TEST_THEME", theme, 32);
  const bool english = std::wstring(theme) == L"enus";
  ASSERT_GE(list_->GetCount(), 2);
  EXPECT_EQ(RowTitle(0), english ? L"Full screen" : L"全屏桌面");
  EXPECT_EQ(RowTitle(1), english ? L"Select the desktop area" : L"桌面区域取屏");
  app_test::RunOnUiThread([&] {
    EXPECT_EQ(list_->GetItemAt(0)->GetDataID(),
              vbase::UintToWString(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(::GetDesktopWindow()))));
    // The area row carries "0" instead of a handle, which keeps it apart from row 0 although both
    // report the desktop window.
    EXPECT_EQ(list_->GetItemAt(1)->GetDataID(), L"0");
  });
  // A row is selected first to prove that "close" drops an existing selection, not merely that an
  // empty one reports nothing.
  Click(list_->GetItemAt(1));
  Click(BottomButton(L"close"));
  EXPECT_FALSE(Open());
  EXPECT_TRUE(choices_.empty());
}

}  // namespace
