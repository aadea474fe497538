/*
 * Tests the window registry and the WindowEx behaviour with real native windows. The windows live
 * on the UI thread while the tests run on their own, so work on forms and on the registry goes
 * through RunOnUiThread; the lambdas capture locals by reference, so each must have finished
 * before the test goes on. The registry is shared by the whole program, which is why each test
 * uses a class name of its own and leaves no window behind.
 */
#include "app/windows_manager/windows_manager.h"

#include <gtest/gtest.h>

#include "app/test/app_test_support.h"
#include "app/test/test_form.h"
#include "base/log/log.h"

namespace app_test {

// ShowOrActivate takes its lookup key from this name, so a form must register under the same one
// to be found again.
const wchar_t TestForm::kClassName[] = L"TestOnceForm";

namespace {

using vel_comp::WindowEx;
using vel_comp::WindowsManager;

WindowsManager* Manager() { return WindowsManager::GetInstance(); }

class WindowsManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureToolkit(); }

  // Creates a form on the UI thread; the form deletes itself when destroyed.
  TestForm* NewForm(const std::wstring& class_name, const std::wstring& window_id) {
    TestForm* form = nullptr;
    // The pointer is set inside the lambda, so it is valid only once the UI thread has run it.
    RunOnUiThread([&] {
      form = new TestForm(class_name, window_id);
      EXPECT_TRUE(form->CreateAndShow());
    });
    return form;
  }

  void Destroy(TestForm* form) {
    // Windows lets only the thread that created a window destroy it. The form deletes itself on
    // the way, so the pointer must not be used afterwards.
    RunOnUiThread([&] { ::DestroyWindow(form->GetHWND()); });
  }
};

TEST_F(WindowsManagerTest, LookupsOfUnknownKeysGiveNothing) {
  TestForm* form = NewForm(L"LookupForm", L"a");
  RunOnUiThread([&] {
    // An unknown class and an unknown id within a known class leave GetWindow at different points,
    // so both are tried.
    EXPECT_EQ(nullptr, Manager()->GetWindow(L"NoSuchForm", L"a"));
    EXPECT_EQ(nullptr, Manager()->GetWindow(L"LookupForm", L"b"));
    EXPECT_EQ(form, Manager()->GetWindow(L"LookupForm", L"a"));
    EXPECT_EQ(form, WindowsManager::FindWindowByClassAndId(L"LookupForm", L"a"));
    EXPECT_TRUE(Manager()->GetWindowsByClassName(L"NoSuchForm").empty());
  });
  Destroy(form);
  // Only the key is used here; the form itself is already deleted.
  RunOnUiThread([&] { EXPECT_EQ(nullptr, Manager()->GetWindow(L"LookupForm", L"a")); });
}

TEST_F(WindowsManagerTest, AWindowWithoutNativeWindowIsNotFound) {
  RunOnUiThread([&] {
    // A form on the stack is possible only because it never gets a native window, whose
    // destruction would make it delete itself.
    TestForm form(L"NotCreatedForm", L"x");
    EXPECT_TRUE(Manager()->RegisterWindow(&form, L"NotCreatedForm", L"x"));
    // The entry exists, but the lookups pass over a form whose handle is not a window.
    EXPECT_EQ(nullptr, Manager()->GetWindow(L"NotCreatedForm", L"x"));
    EXPECT_TRUE(Manager()->GetWindowsByClassName(L"NotCreatedForm").empty());
    form.ActiveWindow();  // nothing to activate
    // No WM_DESTROY will come to remove the entry, so it is taken out by hand before the form
    // leaves the scope and the registry's pointer dangles.
    Manager()->UnregisterWindow(&form, L"NotCreatedForm", L"x");
  });
}

TEST_F(WindowsManagerTest, TheNewerOfTwoWindowsUnderOneKeyWinsAndKeepsItsEntry) {
  TempFolder folder;
  RunOnUiThread([&] {
    LogFile::GetInstance()->SetLogFile(folder.path() + L"log.txt");
    // The registry logs the duplicate at this level, so the level is set before the second form
    // registers.
    LogFile::GetInstance()->SetLogLevel(LV_PRO);
  });
  TestForm* first = NewForm(L"DupForm", L"1");
  TestForm* second = NewForm(L"DupForm", L"1");
  RunOnUiThread([&] {
    LogFile::GetInstance()->SetLogFile(L"");
    EXPECT_EQ(second, Manager()->GetWindow(L"DupForm", L"1"));
  });
  EXPECT_NE(std::string::npos, ReadTextFile(folder.path() + L"log.txt")
                                   .find("The window <class name: DupForm, id: 1> has "
                                         "already registered !"));

  // The first one going does not take the second one's entry with it.
  Destroy(first);
  // Destroying the first form did call UnregisterWindow with the shared key, but the entry held
  // the second form's pointer and stayed.
  RunOnUiThread([&] { EXPECT_EQ(second, Manager()->GetWindow(L"DupForm", L"1")); });
  Destroy(second);
  RunOnUiThread([&] { EXPECT_EQ(nullptr, Manager()->GetWindow(L"DupForm", L"1")); });
}

TEST_F(WindowsManagerTest, WindowsOfAClassComeInIdOrderAndGoWhenDestroyed) {
  // Created in the order b, a, so that a list in creation order would fail the comparison with a,
  // b.
  TestForm* b = NewForm(L"ListForm", L"b");
  TestForm* a = NewForm(L"ListForm", L"a");
  RunOnUiThread([&] {
    EXPECT_EQ((WindowsManager::WindowList{a, b}), Manager()->GetWindowsByClassName(L"ListForm"));
  });
  Destroy(a);
  Destroy(b);
  RunOnUiThread([&] { EXPECT_TRUE(Manager()->GetWindowsByClassName(L"ListForm").empty()); });
}

TEST_F(WindowsManagerTest, ShowOrActivateOpensOneWindowPerId) {
  TestForm* first = nullptr;
  TestForm* again = nullptr;
  RunOnUiThread([&] {
    first = WindowsManager::ShowOrActivate<TestForm>(L"TestOnceForm");
    ASSERT_NE(nullptr, first);
    ::ShowWindow(first->GetHWND(), SW_MINIMIZE);
    // The second call takes the path through ActiveWindow, which restores the form minimised just
    // before.
    again = WindowsManager::ShowOrActivate<TestForm>(L"TestOnceForm");
  });
  EXPECT_EQ(first, again);
  RunOnUiThread([&] {
    EXPECT_FALSE(::IsIconic(first->GetHWND()));
    EXPECT_EQ(1u, Manager()->GetWindowsByClassName(TestForm::kClassName).size());
  });
  Destroy(first);
}

TEST_F(WindowsManagerTest, ADisabledFormStaysOpenOnClose) {
  TestForm* form = NewForm(L"CloseForm", L"1");
  HWND hwnd = nullptr;
  // The form is disabled just as an open modal dialog would disable its owner. SendMessageW
  // returns after the message is handled, so the window can be checked straight away. The second
  // WM_CLOSE destroys it, hence no Destroy at the end.
  RunOnUiThread([&] {
    hwnd = form->GetHWND();
    ::EnableWindow(hwnd, FALSE);
    ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(::IsWindow(hwnd));
    ::EnableWindow(hwnd, TRUE);
    ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(hwnd));
  });
}

TEST_F(WindowsManagerTest, EscapeClosesAFormThatDoesNotHandleIt) {
  TestForm* form = NewForm(L"EscapeForm", L"1");
  HWND hwnd = nullptr;
  RunOnUiThread([&] {
    hwnd = form->GetHWND();
    ::SendMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(1, form->escapes);
  });
  // The close that Escape asks for need not be complete when the key message returns, so the test
  // waits. Only the handle is used, as the form may be deleted by then.
  EXPECT_TRUE(WaitOnUiThreadUntil([&] { return !::IsWindow(hwnd); }));
}

TEST_F(WindowsManagerTest, ActiveWindowRestoresAMinimisedForm) {
  TestForm* form = NewForm(L"ActiveForm", L"1");
  RunOnUiThread([&] {
    ::ShowWindow(form->GetHWND(), SW_MINIMIZE);
    ASSERT_TRUE(::IsIconic(form->GetHWND()));
    form->ActiveWindow();
    EXPECT_FALSE(::IsIconic(form->GetHWND()));
  });
  Destroy(form);
}

TEST_F(WindowsManagerTest, TheBottomRightPositionIsFlushWithTheWorkArea) {
  TestForm* form = NewForm(L"PopupForm", L"1");
  RunOnUiThread([&] {
    HWND hwnd = form->GetHWND();
    // The position depends on the window's current size, so the move below keeps that size with
    // SWP_NOSIZE; the two zeros are ignored.
    POINT position = form->GetBottomRightPosition();
    ::SetWindowPos(hwnd, nullptr, position.x, position.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT rect;
    ::GetWindowRect(hwnd, &rect);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
    EXPECT_EQ(monitor.rcWork.right, rect.right);
    EXPECT_EQ(monitor.rcWork.bottom, rect.bottom);
  });
  Destroy(form);
}

TEST_F(WindowsManagerTest, TheTaskbarTitleIsTheWindowText) {
  TestForm* form = NewForm(L"TitleForm", L"1");
  RunOnUiThread([&] {
    form->SetTaskbarTitle(L"课堂");
    // Room for 31 characters and the terminating null.
    wchar_t text[32] = {};
    ::GetWindowTextW(form->GetHWND(), text, 32);
    EXPECT_EQ(std::wstring(L"课堂"), text);
  });
  Destroy(form);
}

}  // namespace
}  // namespace app_test
