// Cards between two client processes against the local service. This
// program is the lesson's teacher (A) with real windows; the student (B) is
// the driven client in a process of its own. B writes; A clicks B's head
// image in the chat and gets B's card and adds B as a friend (the card
// closes on the service's yes), then opens its own card from its own
// message, cuts a head image out of a 1000 x 800 picture and uploads it.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <windows.h>
#include <gdiplus.h>

#include <string>

#include "app/test/app_test_support.h"
#include "app/test/driven/remote_client.h"
#include "app/test/login_test_support.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "gui/profile_form/head_controls.h"
#include "gui/profile_form/head_modify_form.h"
#include "gui/profile_form/profile_form.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/test/session_test_support.h"
#include "gui/session/test/two_clients_fixture.h"
#include "module/service/user_service.h"

namespace vel_comp {
namespace {

using app_test::RemoteClient;
using app_test::RemoteWindow;
using app_test::RunOnUiThread;
using session_test::Box;
using session_test::Form;

const RemoteWindow kRemoteSession{L"SesssionForm", L"SesssionForm"};

ProfileForm* OpenProfile() {
  return dynamic_cast<ProfileForm*>(
      WindowsManager::GetInstance()->GetWindow(ProfileForm::kClassName, ProfileForm::kClassName));
}

HeadModifyForm* OpenEditor() {
  return dynamic_cast<HeadModifyForm*>(
      WindowsManager::GetInstance()->GetWindow(HeadModifyForm::kClassName, HeadModifyForm::kClassName));
}

// Clicks the head image of the last bubble of |box|.
void ClickLastHeadImage(SessionBox* box) {
  SessionForm* form = Form();
  ASSERT_NE(nullptr, form);
  ASSERT_FALSE(box->bubbles_in_order().empty());
  ui::Control* head = form->FindSubControl(box->bubbles_in_order().back(), L"msg_header_button");
  ASSERT_NE(nullptr, head);
  ::RedrawWindow(form->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  app_test::ClickOnUiThread(form, head);
}

class ProfileTwoClientsTest : public session_test::TwoClientsTest {
 protected:
  void SetUp() override { StartLesson("proftwo"); }
  void TearDown() override {
    RunOnUiThread([] {
      if (ProfileForm* profile = OpenProfile()) ::DestroyWindow(profile->GetHWND());
      if (HeadModifyForm* editor = OpenEditor()) ::DestroyWindow(editor->GetHWND());
    });
    TwoClientsTest::TearDown();
  }

  // B writes in its chat with A; A's chat window holds the message.
  void BWrites(const wchar_t* text) {
    size_t before = 0;
    RunOnUiThread([&] { before = CountBubbles(); });
    ASSERT_TRUE(remote_.Type(kRemoteSession, L"input_edit", text));
    ASSERT_TRUE(remote_.Key(kRemoteSession, L"input_edit", VK_RETURN));
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return CountBubbles() > before; }, 2000));
  }
  size_t CountBubbles() {
    SessionBox* box = Box(lesson_.student);
    return box ? box->bubbles_in_order().size() : 0;
  }
};

TEST_F(ProfileTwoClientsTest, HeadImageOpensCardFriendRequestClosesItAndOwnHeadImageUploads) {
  const std::string b = lesson_.student;
  Json::Value open;
  open["id"] = me_;
  open["type"] = 0;
  ASSERT_TRUE(remote_.Action("session_open", open)["ok"].asBool());
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return remote_.HasWindow(kRemoteSession); }));
  BWrites(L"老师好");

  // B's head image in the chat opens B's card: not a friend yet.
  RunOnUiThread([&] {
    ::ShowWindow(Form()->GetHWND(), SW_SHOWNOACTIVATE);
    ClickLastHeadImage(Box(b));
  });
  ProfileForm* profile = nullptr;
  RunOnUiThread([&] { profile = OpenProfile(); });
  ASSERT_NE(nullptr, profile);
  RunOnUiThread([&] {
    EXPECT_EQ(b, profile->GetShownAccount());
    EXPECT_EQ(0, profile->relation());
    EXPECT_FALSE(profile->FindControl(L"alias_box")->IsVisible());
  });

  // Adding B as a friend closes the card once the service agreed.
  RunOnUiThread([&] { app_test::ClickOnUiThread(profile, profile->FindControl(L"add_friend")); });
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return OpenProfile() == nullptr; }, 2000));

  // A's own message: its head image opens A's own card.
  RunOnUiThread([&] {
    ::ShowWindow(Form()->GetHWND(), SW_SHOWNOACTIVATE);
    session_test::TypeAndReturn(Form(), L"谢谢");
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        return !Box(b)->bubbles_in_order().empty() &&
               Box(b)->bubbles_in_order().back()->GetMessageRecord().sender_accid == me_;
      },
      1000));
  RunOnUiThread([&] { ClickLastHeadImage(Box(b)); });
  RunOnUiThread([&] { profile = OpenProfile(); });
  ASSERT_NE(nullptr, profile);
  RunOnUiThread([&] {
    EXPECT_EQ(-1, profile->relation());
    ::RedrawWindow(profile->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    app_test::ClickOnUiThread(profile, profile->FindControl(L"head_image"));
  });
  HeadModifyForm* editor = nullptr;
  RunOnUiThread([&] { editor = OpenEditor(); });
  ASSERT_NE(nullptr, editor);

  // The file dialog's answer: a 1000 x 800 picture.
  const std::wstring picture = app_test::ProgramFolder() + L"profile_head_1000x800.png";
  RunOnUiThread([&] {
    Gdiplus::Bitmap bitmap(1000, 800, PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(&bitmap);
    Gdiplus::SolidBrush green(Gdiplus::Color(255, 40, 180, 90));
    graphics.FillRectangle(&green, 0, 0, 1000, 800);
    ASSERT_TRUE(SaveImageToFile(&bitmap, picture));
    editor->OnImageFileChosen(true, picture);
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !editor->loading(); }));
  RunOnUiThread([&] {
    ASSERT_NE(nullptr, editor->big_preview()->shown());
    ::RedrawWindow(editor->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    app_test::ClickOnUiThread(editor, editor->FindControl(L"save_image_btn"));
  });
  // Uploaded: the editor closes and the own card carries the new picture's address.
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return OpenEditor() == nullptr; }, 3000));
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        vel::UserNameCard card;
        UserService::GetInstance()->GetUserInfo(me_, card);
        return !card.GetIconUrl().empty();
      },
      3000));
}

}  // namespace
}  // namespace vel_comp
