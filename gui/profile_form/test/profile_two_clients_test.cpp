// Cards and forwarding between two client processes against the local service. This
// program is the lesson's teacher (A) with real windows; the student (B) is
// the driven client in a process of its own. B writes; A clicks B's head
// image in the chat and gets B's card and adds B as a friend (the card
// closes on the service's yes), then opens its own card from its own
// message, cuts a head image out of a 1000 x 800 picture and uploads it;
// B's chat with A shows the new picture.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <windows.h>
#include <gdiplus.h>

#include <string>

#include "app/test/app_test_support.h"
#include "app/test/driven/remote_client.h"
#include "app/test/login_test_support.h"
#include "app/test/small_windows_support.h"
#include "app/modal_wnd/msgbox.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "gui/contact_select/contact_select_form.h"
#include "gui/contact_select/contact_select_items.h"
#include "gui/contact_select/pinyin_helper.h"
#include "gui/profile_form/head_controls.h"
#include "gui/profile_form/head_modify_form.h"
#include "gui/profile_form/profile_form.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "gui/session/merge_item.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/test/session_test_support.h"
#include "gui/session/test/two_clients_fixture.h"
#include "module/service/user_service.h"
#include "sdk/friend.h"
#include "ui/box/list_box.h"
#include "ui/control/combo.h"
#include "ui/control/label.h"

namespace vel_comp {
namespace {

using app_test::RemoteClient;
using app_test::RemoteWindow;
using app_test::RunOnUiThread;
using session_test::Box;
using session_test::Form;

using session_test::kRemoteSession;

ProfileForm* OpenProfile() {
  return dynamic_cast<ProfileForm*>(
      WindowsManager::GetInstance()->GetWindow(ProfileForm::kClassName, ProfileForm::kClassName));
}

HeadModifyForm* OpenEditor() {
  return dynamic_cast<HeadModifyForm*>(
      WindowsManager::GetInstance()->GetWindow(HeadModifyForm::kClassName, HeadModifyForm::kClassName));
}

// Whether each channel of two 0xRRGGBB colours differs by at most 24.
bool NearColor(DWORD color, DWORD expected) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = static_cast<int>((color >> shift) & 0xFF);
    const int b = static_cast<int>((expected >> shift) & 0xFF);
    if (a - b > 24 || b - a > 24) return false;
  }
  return true;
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
    // The lesson's accounts serve every test of the run: they part as strangers.
    bool parted = true;
    RunOnUiThread([&] {
      if (!UserService::GetInstance()->IsFriend(lesson_.student)) return;
      parted = false;
      vel::Friend::Delete(lesson_.student, [&parted](vel::VELResCode) { parted = true; });
    });
    app_test::WaitOnUiThreadUntil([&] { return parted; });
    RunOnUiThread([] {
      for (HWND menu : app_test::FindUiThreadWindows(L"MenuWnd")) ::DestroyWindow(menu);
      if (WindowEx* select = WindowsManager::GetInstance()->GetWindow(
              ContactSelectForm::kClassName, vbase::UTF8ToUTF16(ContactSelectForm::kRetweetMessage)))
        ::DestroyWindow(select->GetHWND());
      if (ProfileForm* profile = OpenProfile()) ::DestroyWindow(profile->GetHWND());
      if (HeadModifyForm* editor = OpenEditor()) ::DestroyWindow(editor->GetHWND());
    });
    TwoClientsTest::TearDown();
  }

  void BOpensTheChatAndGreets() {
    ASSERT_NO_FATAL_FAILURE(RemoteOpensChatWithMe());
    ASSERT_NO_FATAL_FAILURE(BWrites(L"老师好"));
  }

  // A adds B from B's card (B's message last in the chat); the service tells
  // A's own client of the new friend.
  void AddBFromItsCard() {
    ProfileForm* profile = OpenLastSendersCard();
    ASSERT_NE(nullptr, profile);
    RunOnUiThread([&] { app_test::ClickOnUiThread(profile, profile->FindControl(L"add_friend")); });
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return OpenProfile() == nullptr; }));
    ASSERT_TRUE(
        app_test::WaitOnUiThreadUntil([&] { return UserService::GetInstance()->IsFriend(lesson_.student); }));
  }

  // B writes in its chat with A; A's chat window holds the message.
  void BWrites(const wchar_t* text) {
    size_t before = 0;
    RunOnUiThread([&] { before = CountBubbles(); });
    ASSERT_TRUE(remote_.Type(kRemoteSession, L"input_edit", text));
    ASSERT_TRUE(remote_.Key(kRemoteSession, L"input_edit", VK_RETURN));
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return CountBubbles() > before; }));
  }
  Json::Value RemoteState(const std::string& session) { return session_test::RemoteState(&remote_, session); }
  size_t CountBubbles() {
    SessionBox* box = Box(lesson_.student);
    return box ? box->bubbles_in_order().size() : 0;
  }

  // A clicks the head image of the last message in its chat with B: that sender's card.
  ProfileForm* OpenLastSendersCard() {
    ProfileForm* profile = nullptr;
    RunOnUiThread([&] {
      ::ShowWindow(Form()->GetHWND(), SW_SHOWNOACTIVATE);
      ClickLastHeadImage(Box(lesson_.student));
      profile = OpenProfile();
      if (profile) ::RedrawWindow(profile->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    });
    return profile;
  }

  // What A's chat with B is titled, in the box's header and in its row of the window's list.
  void ExpectChatTitled(const std::wstring& name) {
    EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return Box(lesson_.student)->GetTitleName() == name; }))
        << vbase::UTF16ToUTF8(name);
    RunOnUiThread([&] {
      MergeItem* row = Form()->FindMergeItem(vbase::UTF8ToUTF16(lesson_.student));
      ASSERT_NE(nullptr, row);
      EXPECT_EQ(name, row->GetTitle());
    });
  }
};

TEST_F(ProfileTwoClientsTest, HeadImageOpensCardFriendRequestClosesItAndOwnHeadImageUploads) {
  const std::string b = lesson_.student;
  ASSERT_NO_FATAL_FAILURE(BOpensTheChatAndGreets());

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
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return OpenProfile() == nullptr; }));

  // A's own message: its head image opens A's own card.
  RunOnUiThread([&] {
    ::ShowWindow(Form()->GetHWND(), SW_SHOWNOACTIVATE);
    session_test::TypeAndReturn(Form(), L"谢谢");
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        return !Box(b)->bubbles_in_order().empty() &&
               Box(b)->bubbles_in_order().back()->GetMessageRecord().sender_accid == me_;
      }));
  // B's chat with A shows A's head image in its header: not yet the green
  // picture A is about to upload.
  const DWORD kGreen = 0x28B45A;  // the picture's colour, as 0xRRGGBB
  auto b_sees_green_head = [&] {
    const app_test::Pixels head = remote_.Capture(kRemoteSession, L"btn_header");
    return head.width > 0 && NearColor(head.At(head.width / 2, head.height / 2), kGreen);
  };
  EXPECT_FALSE(b_sees_green_head());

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
  // B's client hears of A's new card, fetches the picture and shows it.
  EXPECT_TRUE(RemoteClient::WaitUntil(b_sees_green_head));
}

// B's card, opened from B's head image in the chat: A adds B, names B with
// an alias that the service sends back to A's client, and the chat title and
// its row take the alias, also in the window opened by B's next message.
// Deleting B (after the confirmation) takes the alias away again.
TEST_F(ProfileTwoClientsTest, AliasSetInTheCardTitlesTheChatAndDeletingTheFriendTakesItBack) {
  const std::string b = lesson_.student;
  ASSERT_NO_FATAL_FAILURE(BOpensTheChatAndGreets());
  std::wstring b_name;
  RunOnUiThread([&] { b_name = UserService::GetInstance()->GetUserName(b, false); });
  ExpectChatTitled(b_name);

  ASSERT_NO_FATAL_FAILURE(AddBFromItsCard());

  // Now a friend's card: the alias line takes a click, typing and Return.
  ProfileForm* profile = OpenLastSendersCard();
  ASSERT_NE(nullptr, profile);
  const std::wstring alias = L"课代表小B";
  RunOnUiThread([&] {
    EXPECT_EQ(1, profile->relation());
    ui::Control* edit = profile->FindControl(L"alias_edit");
    ASSERT_TRUE(edit && edit->IsVisible());
    app_test::ClickOnUiThread(profile, edit);
    for (wchar_t c : alias) ::SendMessageW(profile->GetHWND(), WM_CHAR, c, 0);
    ::SendMessageW(profile->GetHWND(), WM_KEYDOWN, VK_RETURN, 0);
    ::SendMessageW(profile->GetHWND(), WM_KEYUP, VK_RETURN, 0);
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] { return UserService::GetInstance()->GetFriendAlias(b) == alias; }));
  RunOnUiThread([&] {
    // The card names B by the alias and shows B's own name below it.
    EXPECT_EQ(alias, dynamic_cast<ui::Label*>(profile->FindControl(L"show_name"))->GetText());
    EXPECT_TRUE(profile->FindControl(L"nickname")->IsVisible());
    app_test::ClickOnUiThread(profile, profile->FindControl(L"close_btn"));
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return OpenProfile() == nullptr; }));
  ExpectChatTitled(alias);

  // The next open: the chat window closed, B's next message opens it again.
  session_test::CloseSessionWindows();
  RunOnUiThread([&] { EXPECT_EQ(nullptr, Form()); });
  ASSERT_TRUE(remote_.Type(kRemoteSession, L"input_edit", L"还在吗"));
  ASSERT_TRUE(remote_.Key(kRemoteSession, L"input_edit", VK_RETURN));
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return Box(b) && Form(); }));
  ExpectChatTitled(alias);

  // Deleting the friend asks first; "确定" deletes, the card closes and the
  // chat is titled with B's own name again.
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return CountBubbles() > 0; }));
  profile = OpenLastSendersCard();
  ASSERT_NE(nullptr, profile);
  RunOnUiThread([&] { app_test::ClickOnUiThread(profile, profile->FindControl(L"delete_friend")); });
  ui::Window* box = nullptr;
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        for (HWND hwnd : app_test::FindUiThreadWindows(MsgBox::kClassName))
          box = reinterpret_cast<ui::Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        return box != nullptr;
      }));
  RunOnUiThread([&] {
    ::RedrawWindow(box->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    app_test::ClickOnUiThread(box, box->FindControl(L"btn_yes"));
  });
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return OpenProfile() == nullptr; }));
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !UserService::GetInstance()->IsFriend(b); }));
  ExpectChatTitled(b_name);
}

// Forwarding between the two clients: A makes B a friend from B's card,
// right-clicks B's message and chooses "forward"; the contact selection
// lists B under the letter of B's name and finds B by the pinyin typed into
// its search; picked and confirmed, the copy shows in A's chat as A's own and
// reaches B from A.
TEST_F(ProfileTwoClientsTest, ForwardedMessageReachesTheContactFoundByPinyin) {
  const std::string b = lesson_.student;
  ASSERT_NO_FATAL_FAILURE(BOpensTheChatAndGreets());
  ASSERT_NO_FATAL_FAILURE(AddBFromItsCard());

  const std::wstring text = L"第三题的答案是42";
  BWrites(text.c_str());
  // A right-clicks the message and chooses "forward" in its menu.
  ContactSelectForm* select = nullptr;
  RunOnUiThread([&] {
    SessionForm* form = Form();
    ::ShowWindow(form->GetHWND(), SW_SHOWNOACTIVATE);
    ::RedrawWindow(form->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ui::Control* body = form->FindSubControl(Box(b)->bubbles_in_order().back(), L"text");
    ASSERT_NE(nullptr, body);
    const RECT rc = body->GetPos();
    const LPARAM point = MAKELPARAM(rc.left + 4, (rc.top + rc.bottom) / 2);
    ::SendMessageW(form->GetHWND(), WM_MOUSEMOVE, 0, point);
    ::SendMessageW(form->GetHWND(), WM_RBUTTONDOWN, MK_RBUTTON, point);
    ::SendMessageW(form->GetHWND(), WM_RBUTTONUP, 0, point);
    const std::vector<HWND> menus = app_test::FindUiThreadWindows(L"MenuWnd");
    ASSERT_EQ(1u, menus.size());
    ui::Window* menu = app_test::ToolkitWindow(menus[0]);
    ::RedrawWindow(menus[0], nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    app_test::ClickOnUiThread(menu, menu->FindControl(L"retweet"));
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        select = dynamic_cast<ContactSelectForm*>(WindowsManager::GetInstance()->GetWindow(
            ContactSelectForm::kClassName, vbase::UTF8ToUTF16(ContactSelectForm::kRetweetMessage)));
        return select != nullptr;
      }));

  // B is filed under the first letter of its name's spelling; the search
  // finds B by the first letters of that spelling.
  std::string spelling;
  RunOnUiThread([&] {
    spelling = PinyinHelper::GetInstance()->ConvertToFullSpelling(UserService::GetInstance()->GetUserName(b, true));
    for (char& c : spelling) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
    ASSERT_FALSE(spelling.empty());
    ui::ListBox* group = select->group_list(ContactSelectForm::GroupOfName(UserService::GetInstance()->GetUserName(b, true)));
    ASSERT_NE(nullptr, group);
    EXPECT_NE(nullptr, select->FindSubControl(group, vbase::UTF8ToUTF16(b)));
    select->FindControl(L"search")->SetFocus();
  });
  app_test::TypeInto(select, L"search", vbase::UTF8ToUTF16(spelling.substr(0, 3)));
  app_test::FlushUiThread();
  RunOnUiThread([&] {
    auto* results = dynamic_cast<ui::ListBox*>(select->FindControl(L"search_result"));
    ASSERT_TRUE(results && results->IsVisible());
    ui::Control* row = select->FindSubControl(results, vbase::UTF8ToUTF16(b));
    ASSERT_NE(nullptr, row) << spelling;
    ::RedrawWindow(select->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ASSERT_TRUE(app_test::ClickOnUiThread(select, row));
    ::RedrawWindow(select->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ASSERT_TRUE(app_test::ClickOnUiThread(select, select->FindControl(L"confirm")));
  });

  // A's open chat shows the copy as its own; B gets it from A.
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        const MsgBubbleItem* last = Box(b)->bubbles_in_order().back();
        return last->GetMessageRecord().sender_accid == me_ &&
               last->GetMessageRecord().content == vbase::UTF16ToUTF8(text);
      }));
  EXPECT_TRUE(RemoteClient::WaitUntil(
      [&] {
        int copies = 0;
        const Json::Value state = RemoteState(me_);
        for (const Json::Value& m : state["messages"]) copies += m["body"].asString() == vbase::UTF16ToUTF8(text);
        return copies == 2;  // B's own and A's forwarded copy
      },
      20000))
      << RemoteState(me_).toStyledString() << " A's mark: " << session_test::MarkOf(Box(b)->bubbles_in_order().back());
}

// The own card edited on A reaches B: A opens its card from its own message,
// enters the edit mode, types a new nickname, mobile, e-mail and signature,
// picks gender and a 29 February birthday, and saves. A's card leaves the
// edit mode with the service's card; B's chat with A takes the new name.
TEST_F(ProfileTwoClientsTest, OwnCardEditedOnOneClientReachesTheOther) {
  const std::string b = lesson_.student;
  ASSERT_NO_FATAL_FAILURE(BOpensTheChatAndGreets());
  RunOnUiThread([&] {
    ::ShowWindow(Form()->GetHWND(), SW_SHOWNOACTIVATE);
    session_test::TypeAndReturn(Form(), L"同学好");
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] { return Box(b)->bubbles_in_order().back()->GetMessageRecord().sender_accid == me_; }));
  ProfileForm* card = OpenLastSendersCard();  // A's own message: A's own card
  ASSERT_NE(nullptr, card);
  RunOnUiThread([&] {
    ASSERT_EQ(-1, card->relation());
    app_test::ClickOnUiThread(card, card->FindControl(L"modify_info"));
    ASSERT_TRUE(card->IsEditing());
  });
  // Each edit: a click into it, End, Backspace over what was there, the new text.
  auto retype = [&](const wchar_t* name, const std::wstring& text) {
    RunOnUiThread([&] {
      ::RedrawWindow(card->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      ASSERT_TRUE(app_test::ClickOnUiThread(card, card->FindControl(name)));
      const HWND hwnd = card->GetHWND();
      ::SendMessageW(hwnd, WM_KEYDOWN, VK_END, 0);
      for (int i = 0; i < 40; ++i) {
        ::SendMessageW(hwnd, WM_KEYDOWN, VK_BACK, 0);
        ::SendMessageW(hwnd, WM_CHAR, VK_BACK, 0);
      }
      for (wchar_t c : text) ::SendMessageW(hwnd, WM_CHAR, c, 0);
    });
  };
  retype(L"nickname_edit", L"王老师");
  retype(L"phone_edit", L"13912345678");
  retype(L"email_edit", L"wang@example.com");
  retype(L"signature_edit", L"好好学习");
  SYSTEMTIME now = {};
  ::GetLocalTime(&now);
  RunOnUiThread([&] {
    dynamic_cast<ui::Combo*>(card->FindControl(L"sex_option"))->SetSelectedIndex(1);
    dynamic_cast<ui::Combo*>(card->FindControl(L"year"))->SetSelectedIndex(now.wYear - 1 - 2000);
    dynamic_cast<ui::Combo*>(card->FindControl(L"month"))->SetSelectedIndex(1);
    dynamic_cast<ui::Combo*>(card->FindControl(L"day"))->SetSelectedIndex(28);  // 29 February 2000
    card->AdjustDayItems();
    ::RedrawWindow(card->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    app_test::ClickOnUiThread(card, card->FindControl(L"save_modify"));
  });
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !card->IsEditing(); }));
  RunOnUiThread([&] {
    auto text = [&](const wchar_t* name) { return dynamic_cast<ui::Label*>(card->FindControl(name))->GetText(); };
    EXPECT_EQ(L"王老师", text(L"show_name"));
    EXPECT_EQ(L"2000-02-29", text(L"birthday"));
    EXPECT_EQ(L"13912345678", text(L"phone"));
    EXPECT_EQ(L"wang@example.com", text(L"email"));
    EXPECT_EQ(L"好好学习", text(L"signature"));
    EXPECT_TRUE(dynamic_cast<ui::CheckBox*>(card->FindControl(L"sex_icon"))->IsSelected());  // gender 2
  });
  // B: its chat with A is titled with A's new name.
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return RemoteState(me_)["title"].asString() == "王老师"; }))
      << RemoteState(me_)["title"].asString();
}

}  // namespace
}  // namespace vel_comp
