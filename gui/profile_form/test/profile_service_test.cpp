// A card's switches against the local service, for a user signed in through
// the program's own login flow, with a contact on a copy of the stand-in
// library. A switch whose request the service refuses, or that cannot reach
// it, goes back to where it was and says so; one that gets through changes
// the service's lists, and the black list refuses the contact's messages.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "app/login/login_session.h"
#include "app/test/app_test_support.h"
#include "app/test/login_test_support.h"
#include "app/test/small_windows_support.h"
#include "app/thread_ids.h"
#include "app/toast/toast.h"
#include "app/windows_manager/windows_manager.h"
#include "app/worker_threads.h"
#include "base/util/unicode_conversion.h"
#include "gui/contact_select/test/contact_test_support.h"
#include "gui/profile_form/head_controls.h"
#include "gui/profile_form/head_modify_form.h"
#include "gui/profile_form/profile_form.h"
#include "gui/team_info/team_info_form.h"
#include "module/service/photo_service.h"
#include "module/service/mute_black_service.h"
#include "sdk/team.h"
#include "ui/control/check_box.h"
#include "ui/core/box.h"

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

HeadModifyForm* OpenEditor() {
  return dynamic_cast<HeadModifyForm*>(
      WindowsManager::GetInstance()->GetWindow(HeadModifyForm::kClassName, HeadModifyForm::kClassName));
}

// The files the team window has handed to the editor and not removed.
std::vector<std::wstring> TempTeamIcons() {
  std::vector<std::wstring> names;
  const std::wstring dir = PhotoService::GetInstance()->GetPhotoDir(kPhotoTypeTeam);
  WIN32_FIND_DATAW found = {};
  HANDLE find = ::FindFirstFileW((dir + L"temp_head_icon_*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(found.cFileName);
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return names;
}

// The head image editor works for one target at a time: a picture chosen
// for the user's own card is gone once the team's window opens it for the
// team's icon; an upload under way still reports to the card it was made
// for; and the team window's edits leave no file behind once it closes.
TEST_F(ProfileServiceTest, HeadEditorServesOneTargetAndTeamEditsLeaveNoFiles) {
  // The program's misc thread, where files are deleted.
  MiscThread misc(kThreadGlobalMisc, "Global Misc Thread");
  misc.Start();
  struct StopMisc {
    MiscThread* thread;
    ~StopMisc() { thread->Stop(); }
  } stop_misc{&misc};
  const contact_test::DemoAccount me = contact_test::CreateDemoAccount("头像主人");
  const contact_test::DemoAccount member = contact_test::CreateDemoAccount("组员");
  contact_test::SignedInUser user;
  ASSERT_TRUE(user.SignIn(me));
  std::string tid;
  RunOnUiThread([&] {
    HeadModifyForm::InstallTeamIconEditor();
    vel::TeamInfo info;
    info.SetName("头像测试群");
    info.SetType(vel::kVELTeamTypeAdvanced);
    info.SetBeInviteMode(1);
    vel::Team::CreateTeamAsync(info, {member.accid}, "", [&tid](const vel::TeamEvent& event) {
      if (event.res_code == vel::kVELResSuccess) tid = event.team_id;
    });
  });
  ASSERT_TRUE(WaitOnUiThreadUntil([&] { return !tid.empty(); }, 1500));
  // The team as its window is opened with (the team list of the shell is
  // not part of this test).
  vel::TeamInfo team_info;
  team_info.SetTeamID(tid);
  team_info.SetName("头像测试群");
  team_info.SetType(vel::kVELTeamTypeAdvanced);

  app_test::TempFolder folder;
  const std::wstring green = folder.path() + L"green.png", red = folder.path() + L"red.png";
  RunOnUiThread([&] {
    for (const auto& picture : {std::make_pair(green, Gdiplus::Color(255, 40, 180, 90)),
                                std::make_pair(red, Gdiplus::Color(255, 200, 40, 40))}) {
      Gdiplus::Bitmap bitmap(1000, 800, PixelFormat32bppARGB);
      Gdiplus::Graphics graphics(&bitmap);
      Gdiplus::SolidBrush brush(picture.second);
      graphics.FillRectangle(&brush, 0, 0, 1000, 800);
      ASSERT_TRUE(SaveImageToFile(&bitmap, picture.first));
    }
  });

  std::vector<std::pair<std::string, std::string>> own_reports;
  auto own_card = [&own_reports](const std::string& id, const std::string& url) { own_reports.emplace_back(id, url); };
  auto choose = [&](HeadModifyForm* editor, const std::wstring& picture) {
    RunOnUiThread([&] { editor->OnImageFileChosen(true, picture); });
    ASSERT_TRUE(WaitOnUiThreadUntil([&] { return !editor->loading() && editor->view()->HasImage(); }, 1000));
  };
  // The control |name| (inside |within| when given; the member tiles have
  // head images too), laid out and painted as the user sees it, clicked.
  auto click = [](ui::Window* window, const wchar_t* name, const wchar_t* within = nullptr) {
    auto find = [&] {
      return within ? window->FindSubControl(dynamic_cast<ui::Box*>(window->FindControl(within)), name)
                    : window->FindControl(name);
    };
    ASSERT_TRUE(WaitOnUiThreadUntil([&] {
      ::RedrawWindow(window->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      ui::Control* control = find();
      const RECT rc = control ? control->GetPos() : RECT{};
      return control && !window->IsArrangePending() && rc.right > rc.left && control->IsEnabled();
    }, 1000)) << vbase::UTF16ToUTF8(name);
    RunOnUiThread([&] { ASSERT_TRUE(app_test::ClickOnUiThread(window, find())); });
  };
  auto expect_clean = [&](HeadModifyForm* editor) {
    RunOnUiThread([&] {
      EXPECT_EQ(tid, editor->id());
      EXPECT_FALSE(editor->view()->HasImage());
      EXPECT_FALSE(editor->loading());
      EXPECT_FALSE(editor->FindControl(L"save_image_btn")->IsEnabled());
      EXPECT_FALSE(editor->FindControl(L"head_select_ctrl")->IsVisible());
      EXPECT_TRUE(editor->FindControl(L"local_upload_btn")->IsVisible());
    });
  };

  // A picture chosen for the own card...
  HeadModifyForm* editor = nullptr;
  RunOnUiThread([&] { editor = HeadModifyForm::Open(L"", me.accid, own_card); });
  ASSERT_NE(nullptr, editor);
  ASSERT_NO_FATAL_FAILURE(choose(editor, green));
  // ...is not what the team's window gets when it opens the editor.
  TeamInfoForm* team = nullptr;
  RunOnUiThread([&] { team = TeamInfoForm::ShowTeamInfoForm(team_info); });
  ASSERT_NE(nullptr, team);
  ASSERT_TRUE(WaitOnUiThreadUntil([&] { return team->FindControl(L"team_info_icon")->IsEnabled(); }, 1500));
  click(team, L"head_image", L"team_info_icon");
  RunOnUiThread([&] { EXPECT_EQ(editor, OpenEditor()); });
  expect_clean(editor);

  // Two edits of the team's icon, each uploaded; the editor closes after each.
  for (const std::wstring& picture : {red, green}) {
    if (!OpenEditor()) click(team, L"head_image", L"team_info_icon");
    RunOnUiThread([&] { editor = OpenEditor(); });
    ASSERT_NE(nullptr, editor);
    ASSERT_NO_FATAL_FAILURE(choose(editor, picture));
    click(editor, L"save_image_btn");
    ASSERT_TRUE(WaitOnUiThreadUntil([] { return OpenEditor() == nullptr; }, 3000));
  }
  RunOnUiThread([&] { EXPECT_EQ(2u, TempTeamIcons().size()); });

  // The own card's picture on its way up when the team's window takes the
  // editor: the card gets the address, the editor goes on for the team.
  RunOnUiThread([&] { editor = HeadModifyForm::Open(L"", me.accid, own_card); });
  ASSERT_NE(nullptr, editor);
  ASSERT_NO_FATAL_FAILURE(choose(editor, red));
  RunOnUiThread([&] {
    ASSERT_TRUE(app_test::ClickOnUiThread(editor, editor->FindControl(L"save_image_btn")));
    ASSERT_TRUE(app_test::ClickOnUiThread(
        team, team->FindSubControl(dynamic_cast<ui::Box*>(team->FindControl(L"team_info_icon")), L"head_image")));
  });
  ASSERT_TRUE(WaitOnUiThreadUntil([&] { return !own_reports.empty(); }, 3000));
  EXPECT_EQ(me.accid, own_reports.front().first);
  EXPECT_FALSE(own_reports.front().second.empty());
  RunOnUiThread([&] { EXPECT_EQ(editor, OpenEditor()); });
  expect_clean(editor);
  RunOnUiThread([&] { ::DestroyWindow(editor->GetHWND()); });

  // The team window closes: none of its files stays.
  RunOnUiThread([&] { ::SendMessageW(team->GetHWND(), WM_CLOSE, 0, 0); });
  EXPECT_TRUE(WaitOnUiThreadUntil([] { return TempTeamIcons().empty(); }, 1000));
}

}  // namespace
}  // namespace vel_comp
