// After logout no window may open again in the life of the process, so this
// test has a program of its own.
#include <gtest/gtest.h>

#include "app/test/app_test_support.h"
#include "app/test/test_form.h"
#include "app/windows_manager/windows_manager.h"

namespace app_test {

const wchar_t TestForm::kClassName[] = L"TestOnceForm";

namespace {

using vel_comp::WindowsManager;

TEST(LogoutWindowsTest, DestroyAllWindowsDestroysEveryWindowAndRefusesNewOnes) {
  EnsureToolkit();
  HWND a = nullptr;
  HWND b = nullptr;
  HWND owned = nullptr;
  RunOnUiThread([&] {
    TestForm* first = new TestForm(L"LogoutForm", L"a");
    ASSERT_TRUE(first->CreateAndShow());
    a = first->GetHWND();
    TestForm* second = new TestForm(L"LogoutForm", L"b");
    ASSERT_TRUE(second->CreateAndShow());
    b = second->GetHWND();
    // An owned window goes with its owner, before its own turn comes.
    TestForm* child = new TestForm(L"OwnedForm", L"c");
    owned = child->Create(a, L"owned", WS_CAPTION, 0, false);
    ASSERT_NE(nullptr, owned);
  });
  RunOnUiThread([&] {
    WindowsManager* manager = WindowsManager::GetInstance();
    manager->DestroyAllWindows();
    EXPECT_FALSE(::IsWindow(a));
    EXPECT_FALSE(::IsWindow(b));
    EXPECT_FALSE(::IsWindow(owned));
    EXPECT_TRUE(manager->GetAllWindows().empty());
    EXPECT_TRUE(manager->GetWindowsByClassName(L"LogoutForm").empty());

    TestForm late(L"LateForm", L"1");
    EXPECT_EQ(nullptr, late.Create(nullptr, L"late", WS_CAPTION, 0, false));
    EXPECT_EQ(nullptr, WindowsManager::ShowOrActivate<TestForm>(L"TestOnceForm"));
  });
}

}  // namespace
}  // namespace app_test
