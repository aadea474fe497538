#include "app/link/link_form.h"

#include <gtest/gtest.h>

#include "app/login/login_flow.h"
#include "app/login/login_session.h"
#include "app/notify/notify_center.h"
#include "app/test/small_windows_support.h"
#include "app/windows_manager/windows_manager.h"
#include "base/framework/thread_manager.h"
#include "base/time/time.h"
#include "ui/core/control.h"
#include "ui/core/event_args.h"

namespace app_test {
namespace {

using vel_comp::LinkForm;

class LinkFormTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureProductToolkit(); }

  void TearDown() override {
    RunOnUiThread([] {
      if (LinkForm* form = Find())
        ::DestroyWindow(form->GetHWND());
    });
  }

  static LinkForm* Find() {
    return static_cast<LinkForm*>(vel_comp::WindowsManager::GetInstance()->GetWindow(
        LinkForm::kClassName, LinkForm::kClassName));
  }

  // The relogin ended with |code|: the login flow publishes the link state
  // and, for a network failure, opens the link window.
  void ReloginEnds(int code) {
    RunOnUiThread([code] { OnLoginResultUI(code, true); });
  }

  static void Notify(bool link) {
    RunOnUiThread([link] {
      Json::Value notice(Json::objectValue);
      notice["link"] = link;
      vel_comp::NotifyCenter::GetInstance()->Invoke(vel_comp::kNotifyLink, notice);
    });
  }

  // Names of the visible pages, in page order.
  std::wstring VisiblePages() {
    std::wstring pages;
    RunOnUiThread([&] {
      LinkForm* form = Find();
      for (const wchar_t* name : {L"link_tip_page", L"link_ing_page", L"link_success_page"}) {
        ui::Control* page = form ? form->FindControl(name) : nullptr;
        if (page && page->IsVisible())
          pages += name;
      }
    });
    return pages;
  }

  // Returns once every task due within |ms| from now on the UI thread has
  // run: delayed tasks run in the order of their due time.
  static void RunTasksDueWithin(int ms) {
    bool ran = false;
    RunOnUiThread([&ran, ms] {
      vbase::ThreadManager::PostDelayedTaskToCurrentThread(
          [&ran] { ran = true; }, vbase::TimeDelta::FromMilliseconds(ms));
    });
    ASSERT_TRUE(WaitLong([&ran] { return ran; }));
  }
};

TEST_F(LinkFormTest, ANetworkFailureOfTheReloginShowsTheWindowInTheBottomRightCorner) {
  ReloginEnds(415);
  HWND hwnd = nullptr;
  RunOnUiThread([&] {
    LinkForm* form = Find();
    ASSERT_NE(nullptr, form);
    hwnd = form->GetHWND();
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    EXPECT_TRUE(::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    RECT work = WorkAreaOf(hwnd);
    EXPECT_EQ(work.right, rc.right);
    EXPECT_EQ(work.bottom, rc.bottom);
    // Moved away, it comes back to the corner when shown again, on its page.
    ::SetWindowPos(hwnd, nullptr, work.left, work.top, 0, 0, SWP_NOSIZE);
    form->SwitchPage(LinkForm::kPageReconnecting);
    EXPECT_EQ(form, LinkForm::ShowLinkForm());
    ::GetWindowRect(hwnd, &rc);
    EXPECT_EQ(work.right, rc.right);
    EXPECT_EQ(work.bottom, rc.bottom);
  });
  EXPECT_EQ(L"link_ing_page", VisiblePages());
}

TEST_F(LinkFormTest, TheRestoredLinkShowsItsPageAndClosesTheWindowSoonAfter) {
  ReloginEnds(415);
  EXPECT_EQ(L"link_tip_page", VisiblePages());
  HWND hwnd = nullptr;
  RunOnUiThread([&] {
    hwnd = Find()->GetHWND();
    SaveScreenshot(Find(), L"link_lost");
    // The reconnect button shows its page at once, before any answer.
    Find()->SendNotify(Find()->FindControl(L"btn_relink"), ui::kEventClick);
    EXPECT_EQ(kLoginStatusLogin, LoginSession::GetInstance()->GetLoginStatus());
  });
  EXPECT_EQ(L"link_ing_page", VisiblePages());
  RunOnUiThread([] { SaveScreenshot(Find(), L"link_reconnecting"); });
  ReloginEnds(200);  // publishes "link": true
  EXPECT_EQ(L"link_success_page", VisiblePages());
  RunOnUiThread([] {
    if (Find())
      SaveScreenshot(Find(), L"link_restored");
  });
  EXPECT_TRUE(WaitLong([hwnd] { return !::IsWindow(hwnd); }));
  RunOnUiThread([] { EXPECT_EQ(nullptr, Find()); });
}

TEST_F(LinkFormTest, ALinkLostAgainBeforeTheCloseKeepsTheWindowOpen) {
  ReloginEnds(415);
  HWND hwnd = nullptr;
  RunOnUiThread([&] { hwnd = Find()->GetHWND(); });
  Notify(true);
  Notify(false);
  EXPECT_EQ(L"link_tip_page", VisiblePages());
  RunTasksDueWithin(LinkForm::kCloseDelayMs + 500);
  RunOnUiThread([hwnd] { EXPECT_TRUE(::IsWindow(hwnd)); });
  EXPECT_EQ(L"link_tip_page", VisiblePages());
  // A new restored link starts a new wait and closes the window.
  Notify(true);
  EXPECT_TRUE(WaitLong([hwnd] { return !::IsWindow(hwnd); }));
}

TEST_F(LinkFormTest, NoticesWithoutABooleanTrueCountAsALostLink) {
  ReloginEnds(415);
  RunOnUiThread([] { Find()->SwitchPage(LinkForm::kPageReconnecting); });
  for (const char* text : {"{}", "{\"link\":\"true\"}", "{\"link\":1}", "[true]", "null"}) {
    RunOnUiThread([text] {
      Find()->SwitchPage(LinkForm::kPageReconnecting);
      Json::Value notice;
      Json::Reader().parse(text, notice);
      vel_comp::NotifyCenter::GetInstance()->Invoke(vel_comp::kNotifyLink, notice);
    });
    EXPECT_EQ(L"link_tip_page", VisiblePages()) << text;
  }
}

}  // namespace
}  // namespace app_test
