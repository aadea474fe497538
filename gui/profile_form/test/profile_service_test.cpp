// A card's switches against the local service, for a user signed in through
// the program's own login flow, with a contact on a copy of the stand-in
// library. A switch whose request the service refuses, or that cannot reach
// it, goes back to where it was and says so; one that gets through changes
// the service's lists, and the black list refuses the contact's messages.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "app/login/login_session.h"
#include "app/test/app_test_support.h"
#include "app/test/login_test_support.h"
#include "app/test/small_windows_support.h"
#include "app/toast/toast.h"
#include "app/windows_manager/windows_manager.h"
#include "gui/contact_select/test/contact_test_support.h"
#include "gui/profile_form/profile_form.h"
#include "module/service/mute_black_service.h"
#include "sdk/team.h"
#include "ui/control/check_box.h"

namespace vel_comp {
namespace {

using app_test::RunOnUiThread;
using app_test::WaitOnUiThreadUntil;

bool ToastShown() { return !app_test::FindUiThreadWindows(Toast::kClassName).empty(); }

void CloseToasts() {
  RunOnUiThread([] {
    for (HWND hwnd : app_test::FindUiThreadWindows(Toast::kClassName)) ::DestroyWindow(hwnd);
  });
}

ui::CheckBox* Switch(ProfileForm* form, const wchar_t* name) {
  return dynamic_cast<ui::CheckBox*>(form->FindControl(name));
}

bool Selected(ProfileForm* form, const wchar_t* name) {
  bool selected = false;
  RunOnUiThread([&] { selected = Switch(form, name)->IsSelected(); });
  return selected;
}

// A user's click on the switch.
void ClickSwitch(ProfileForm* form, const wchar_t* name) {
  RunOnUiThread([&] {
    ::RedrawWindow(form->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ASSERT_TRUE(app_test::ClickOnUiThread(form, Switch(form, name)));
  });
}

// The click turns the switch; the refusal turns it back with a message.
void ExpectSwitchGoesBack(ProfileForm* form, const wchar_t* name) {
  CloseToasts();
  const bool before = Selected(form, name);
  ClickSwitch(form, name);
  EXPECT_TRUE(WaitOnUiThreadUntil([&] { return ToastShown(); })) << "no message for " << name;
  EXPECT_EQ(before, Selected(form, name)) << name;
}

class ProfileServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(localcloud::testing::Service().ok) << "the local service fixture is not running";
    app_test::EnsureProductToolkit();
  }
  void TearDown() override {
    CloseToasts();
    RunOnUiThread([] {
      if (WindowEx* form = WindowsManager::GetInstance()->GetWindow(ProfileForm::kClassName, ProfileForm::kClassName))
        ::DestroyWindow(form->GetHWND());
    });
    app_test::FlushUiThread();
  }
};

TEST_F(ProfileServiceTest, RefusedOrUnsentSwitchesGoBackAndSaySoAndTheOthersReachTheService) {
  const contact_test::DemoAccount me = contact_test::CreateDemoAccount("卡片主人");
  const contact_test::DemoAccount peer = contact_test::CreateDemoAccount("王五");
  contact_test::SignedInUser user;
  ASSERT_TRUE(user.SignIn(me));
  contact_test::AccountPeer other(peer);
  ASSERT_TRUE(other.signed_in());

  // The user's own team with the contact, who then leaves it.
  std::string tid;
  RunOnUiThread([&] {
    vel::TeamInfo info;
    info.SetName("卡片测试群");
    info.SetType(vel::VELTeamType(0));
    vel::Team::CreateTeamAsync(info, {peer.accid}, "", [&tid](const vel::TeamEvent& event) {
      if (event.res_code == vel::kVELResSuccess) tid = event.team_id;
    });
  });
  ASSERT_TRUE(WaitOnUiThreadUntil([&] { return !tid.empty(); }));
  ASSERT_EQ(200, other.LeaveTeam(tid));

  // Its owner's card of the former member: the mute switch is there, and the
  // service refuses it for somebody no longer in the team.
  ProfileForm* form = nullptr;
  RunOnUiThread([&] { form = ProfileForm::ShowTeamMemberProfileForm(tid, peer.accid, 1); });
  ASSERT_NE(nullptr, form);
  app_test::FlushUiThread();
  RunOnUiThread([&] { EXPECT_TRUE(Switch(form, L"mute_switch")->IsEnabled()); });
  ExpectSwitchGoesBack(form, L"mute_switch");

  // The plain card: the switches reach the service's lists...
  RunOnUiThread([&] { form = ProfileForm::ShowProfileForm(peer.accid); });
  ASSERT_NE(nullptr, form);
  ASSERT_TRUE(Selected(form, L"notify_switch"));
  ClickSwitch(form, L"notify_switch");
  EXPECT_TRUE(WaitOnUiThreadUntil([&] { return MuteBlackService::GetInstance()->IsInMuteList(peer.accid); }));
  ClickSwitch(form, L"black_switch");
  EXPECT_TRUE(WaitOnUiThreadUntil([&] { return MuteBlackService::GetInstance()->IsInBlackList(peer.accid); }));
  RunOnUiThread([&] { EXPECT_FALSE(Switch(form, L"notify_switch")->IsEnabled()); });  // blocked: no notifications
  EXPECT_EQ(7101, other.SendText(me.accid, "在吗"));  // the contact's client is refused
  ClickSwitch(form, L"black_switch");
  EXPECT_TRUE(WaitOnUiThreadUntil([&] { return !MuteBlackService::GetInstance()->IsInBlackList(peer.accid); }));
  EXPECT_EQ(200, other.SendText(me.accid, "在吗"));
  EXPECT_FALSE(ToastShown());

  // ...until the link to it is gone: then each goes back and says so.
  ASSERT_TRUE(localcloud::testing::CutLink(me.accid, true));
  EXPECT_TRUE(WaitOnUiThreadUntil([] { return !LoginSession::GetInstance()->IsLinked(); }));
  ExpectSwitchGoesBack(form, L"notify_switch");
  ExpectSwitchGoesBack(form, L"black_switch");
  EXPECT_FALSE(MuteBlackService::GetInstance()->IsInBlackList(peer.accid));
  ASSERT_TRUE(localcloud::testing::CutLink(me.accid, false));
  EXPECT_TRUE(WaitOnUiThreadUntil([] { return LoginSession::GetInstance()->IsLinked(); }, 3000));
}

}  // namespace
}  // namespace vel_comp
