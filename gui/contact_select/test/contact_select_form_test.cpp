// The contact selection window against the local service: a signed-in user
// with friends whose names file them under different letters and a team.
// The window lists them by group, finds 张三 by pinyin, keeps the tree and
// the search results in step with the tree, hands the picked ids to its
// opener, keeps
// preselected contacts checked and unreported, and follows black-list and
// name changes.
#include "gui/contact_select/test/contact_test_support.h"
#include "gui/contact_select/contact_select_form.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/login_test_support.h"
#include "app/test/small_windows_support.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "gui/contact_select/test/contact_test_support.h"
#include "localcloud/libs/test/standin_harness.h"
#include "module/service/mute_black_service.h"
#include "module/service/user_service.h"
#include "sdk/friend.h"
#include "ui/box/list_box.h"
#include "ui/control/label.h"

namespace contact_test {
namespace {

using app_test::RunOnUiThread;
using app_test::WaitOnUiThreadUntil;
using vel_comp::ContactListItemUI;
using vel_comp::ContactSelectForm;

// Ids of the rows of one list, in order.
std::vector<std::string> RowIds(ui::ListBox* list) {
  // A null list gives no ids, so an expectation of "empty" also holds for a group that has no
  // list.
  std::vector<std::string> ids;
  for (int i = 0; list && i < list->GetCount(); ++i) ids.push_back(list->GetItemAt(i)->GetUTF8DataID());
  return ids;
}

// Takes a capital letter: 'A' is the first letter group itself and 'Z' lies 25 groups after it.
size_t LetterGroup(char letter) { return ContactSelectForm::kFirstLetterGroup + (letter - 'A'); }

// The accounts, the team and the signed-in user are static and shared by the whole suite, so a
// test that renames somebody has to put the name back. The picked ids and the completion count are
// plain members: GoogleTest makes a new fixture object for each test, so they start empty and at
// zero.
class ContactSelectFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(localcloud::testing::Service().ok) << "the local service fixture is not running";
    app_test::EnsureProductToolkit();
    user_ = new SignedInUser();
    zhang_ = CreateDemoAccount("张三");
    li_ = CreateDemoAccount("李四");
    tom_ = CreateDemoAccount("Tom");
    digit_ = CreateDemoAccount("8号");
    stranger_ = CreateDemoAccount("路人");
    const DemoAccount me = CreateDemoAccount("Me");
    {
      // Lives in a block of its own, so this peer is gone before user_ signs in with the same
      // account below.
      AccountPeer peer(me);
      ASSERT_TRUE(peer.signed_in());
      // The user creates the team and so belongs to it. Its name is spelled "xuexi..." in pinyin,
      // which the search test relies on.
      team_ = peer.CreateTeam("学习小组", {zhang_.accid});
      ASSERT_FALSE(team_.empty());
    }
    ASSERT_TRUE(user_->SignIn(me));
    // Each friend adds the signed-in user, who hears of it at once.
    for (const DemoAccount* friend_account : {&zhang_, &li_, &tom_, &digit_}) {
      AccountPeer peer(*friend_account);
      ASSERT_TRUE(peer.signed_in());
      ASSERT_EQ(200, peer.AddFriend(me.accid));
    }
    // Waits until the contacts have arrived, so the first window opened already finds them.
    ASSERT_TRUE(user_->WaitForContacts({zhang_, li_, tom_, digit_}, {team_}));
  }
  static void TearDownTestSuite() {
    delete user_;
    user_ = nullptr;
  }

  void TearDown() override {
    // Closes what a test left open, even after a failure. A window that stayed would be handed
    // back by the next Open of the same mode, still bound to the callback of a fixture object that
    // is gone. DestroyWindow has to run on the thread that created the window, hence the UI
    // thread.
    RunOnUiThread([] {
      for (vel_comp::WindowEx* form :
           vel_comp::WindowsManager::GetInstance()->GetWindowsByClassName(ContactSelectForm::kClassName))
        ::DestroyWindow(form->GetHWND());
    });
  }

  // Runs Show on the UI thread and returns the window, or null if none was made. The callback
  // records its result in this fixture object, so the window must not outlive the test. Inside the
  // callback, teams is the list of picked team ids and hides the bool parameter of the same name.
  ContactSelectForm* Open(const std::string& mode, const std::list<std::string>& preselected, bool teams) {
    ContactSelectForm* form = nullptr;
    RunOnUiThread([&] {
      form = ContactSelectForm::Show(
          mode, preselected,
          [this](const std::list<std::string>& friends, const std::list<std::string>& teams) {
            picked_friends_ = friends;
            picked_teams_ = teams;
            ++completions_;
          },
          teams);
      // Every group of the few contacts fits without scrolling.
      if (form) ::SetWindowPos(form->GetHWND(), nullptr, 0, 0, 600, 760, SWP_NOMOVE | SWP_NOZORDER);
    });
    return form;
  }

  ui::ListBox* Results(ContactSelectForm* form) { return dynamic_cast<ui::ListBox*>(form->FindControl(L"search_result")); }
  ui::ListBox* Picked(ContactSelectForm* form) {
    return dynamic_cast<ui::ListBox*>(form->FindControl(L"selected_user_list"));
  }
  // Gives null when the group has no list or no row with that id, which is how the tests show that
  // a row has left a group. It stops at the first hit; TreeRowCount is there to find duplicates.
  ContactListItemUI* TreeRow(ContactSelectForm* form, size_t group, const std::string& id) {
    ui::ListBox* list = form->group_list(group);
    for (int i = 0; list && i < list->GetCount(); ++i) {
      if (list->GetItemAt(i)->GetUTF8DataID() == id) return dynamic_cast<ContactListItemUI*>(list->GetItemAt(i));
    }
    return nullptr;
  }
  void Search(ContactSelectForm* form, const std::wstring& text) {
    // The search box gets the focus before the typing, and the flush comes last, so the results
    // are read after the UI thread has dealt with the input.
    RunOnUiThread([&] { form->FindControl(L"search")->SetFocus(); });
    app_test::TypeInto(form, L"search", text);
    app_test::FlushUiThread();
  }
  // Clicks a row of the tree (all of them fit the tall test window).
  void ClickTreeRow(ContactSelectForm* form, ContactListItemUI* row) {
    // A failed ASSERT leaves just the function it stands in: this helper returns, marks the test
    // as failed, and the test body goes on.
    ASSERT_NE(nullptr, row);
    RunOnUiThread([&] { ASSERT_TRUE(app_test::ClickOnUiThread(form, row)); });
  }
  void ClearSearch(ContactSelectForm* form) {
    // The result of the click is not looked at here; the search test checks afterwards that the
    // results, the hint and the button are hidden.
    RunOnUiThread([&] { app_test::ClickOnUiThread(form, form->FindControl(L"clear_input")); });
  }

  static SignedInUser* user_;
  static DemoAccount zhang_, li_, tom_, digit_, stranger_;
  static std::string team_;
  std::list<std::string> picked_friends_, picked_teams_;
  int completions_ = 0;
};

SignedInUser* ContactSelectFormTest::user_ = nullptr;
DemoAccount ContactSelectFormTest::zhang_, ContactSelectFormTest::li_, ContactSelectFormTest::tom_,
    ContactSelectFormTest::digit_, ContactSelectFormTest::stranger_;
std::string ContactSelectFormTest::team_;

TEST_F(ContactSelectFormTest, FriendsAreFiledByPinyinLetterAndTeamsApart) {
  ContactSelectForm* form = Open(ContactSelectForm::kRetweetMessage, {}, true);
  ASSERT_NE(nullptr, form);
  RunOnUiThread([&] {
    // 张三 is filed under Z, 李四 under L and Tom under T, by the first letter of the spelling. A name
    // such as 8号, which starts with a digit, goes to the group for the rest.
    EXPECT_EQ(std::vector<std::string>{zhang_.accid}, RowIds(form->group_list(LetterGroup('Z'))));
    EXPECT_EQ(std::vector<std::string>{li_.accid}, RowIds(form->group_list(LetterGroup('L'))));
    EXPECT_EQ(std::vector<std::string>{tom_.accid}, RowIds(form->group_list(LetterGroup('T'))));
    EXPECT_EQ(std::vector<std::string>{digit_.accid}, RowIds(form->group_list(ContactSelectForm::kOtherGroup)));
    EXPECT_EQ(std::vector<std::string>{team_}, RowIds(form->group_list(ContactSelectForm::kTeamGroup)));
    EXPECT_TRUE(RowIds(form->group_list(ContactSelectForm::kStarredGroup)).empty());
    // Goes through every group, since the user's own account must not be listed under any heading.
    for (size_t g = 0; g < ContactSelectForm::kGroupCount; ++g) {
      for (const std::string& id : RowIds(form->group_list(g))) EXPECT_NE(user_->me().accid, id);
    }
    // A second open of the same mode brings the window forward.
    EXPECT_EQ(form, ContactSelectForm::Show(ContactSelectForm::kRetweetMessage, {}, nullptr, true));
    // A row builds its controls when first painted, in place inside it.
    ::RedrawWindow(form->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ContactListItemUI* row = TreeRow(form, LetterGroup('Z'), zhang_.accid);
    // IsBuilt is read before check_box(), which would build the row by itself and make the check
    // meaningless. The forced redraw above has painted the window by now, so Paint did the
    // building.
    ASSERT_TRUE(row && row->IsBuilt());
    const RECT outer = row->GetPos(), check = row->check_box()->GetPos();
    // Holds if Paint placed the new controls again after building them; the check box must lie
    // strictly inside the row at the left, top and bottom.
    EXPECT_TRUE(check.left > outer.left && check.top > outer.top && check.bottom < outer.bottom)
        << check.left - outer.left << "," << check.top - outer.top;
  });
  app_test::SaveScreenshot(form, L"contact_select_tree");
}

TEST_F(ContactSelectFormTest, SearchFindsNamesBySpellingAndInitials) {
  ContactSelectForm* form = Open(ContactSelectForm::kRetweetMessage, {}, true);
  ASSERT_NE(nullptr, form);
  // Each text reaches its row by a different key. "zs" hits the initials and "ZS" shows that case
  // is ignored; "zhang" and "han" lie in the full spelling, "han" in the middle of it; 张 is found
  // in the name itself, and "om" inside Tom. "xuexi" finds the team by its spelling, and "xxzz"
  // occurs nowhere.
  const struct {
    const wchar_t* text;
    std::vector<std::string> found;
  } cases[] = {
      {L"zs", {zhang_.accid}},     {L"zhang", {zhang_.accid}}, {L"ZS", {zhang_.accid}},
      {L"han", {zhang_.accid}},    {L"张", {zhang_.accid}},    {L"om", {tom_.accid}},
      {L"xxzz", {}},               {L"xuexi", {team_}},
  };
  for (const auto& c : cases) {
    Search(form, c.text);
    RunOnUiThread([&] {
      EXPECT_EQ(c.found, RowIds(Results(form))) << vbase::UTF16ToUTF8(c.text);
      EXPECT_TRUE(Results(form)->IsVisible());
      // The hint is the counterpart of the result list: visible exactly when the search found
      // nothing.
      EXPECT_EQ(c.found.empty(), form->FindControl(L"tool_tip")->IsVisible()) << vbase::UTF16ToUTF8(c.text);
      EXPECT_TRUE(form->FindControl(L"clear_input")->IsVisible());
    });
    if (c.found.empty()) app_test::SaveScreenshot(form, L"contact_select_no_match");
    ClearSearch(form);
    // Clearing has to hide the results, the hint and the button together, which also gives the
    // next case a fresh start.
    RunOnUiThread([&] {
      EXPECT_FALSE(Results(form)->IsVisible());
      EXPECT_FALSE(form->FindControl(L"tool_tip")->IsVisible());
      EXPECT_FALSE(form->FindControl(L"clear_input")->IsVisible());
    });
  }
  // Backspace widens the search: the row still matching stays and the team
  // comes back in front of it, in tree order, as a fresh search gives them.
  Search(form, L"is");
  RunOnUiThread([&] {
    // "is" occurs in "lisi" but not in the team's "xuexixiaozu". Backspace leaves "i", which both
    // contain, while "zhangsan", "tom" and "8hao" do not; so exactly one row joins the one already
    // shown.
    ASSERT_EQ(std::vector<std::string>{li_.accid}, RowIds(Results(form)));
    ::SendMessageW(form->GetHWND(), WM_KEYDOWN, VK_BACK, 0);
    ::SendMessageW(form->GetHWND(), WM_CHAR, VK_BACK, 0);
  });
  app_test::FlushUiThread();
  // The order matters as well as the ids: the team goes in front of the row that was there before,
  // so appending new matches at the end would fail here.
  RunOnUiThread([&] { EXPECT_EQ((std::vector<std::string>{team_, li_.accid}), RowIds(Results(form))); });
  ClearSearch(form);
}

TEST_F(ContactSelectFormTest, PickingChecksRowsAndConfirmHandsTheIdsOver) {
  ContactSelectForm* form = Open(ContactSelectForm::kRetweetMessage, {}, true);
  ASSERT_NE(nullptr, form);
  ClickTreeRow(form, TreeRow(form, LetterGroup('Z'), zhang_.accid));
  RunOnUiThread([&] {
    // Looks at the control and not at the stored flag, so the mark that the user would see is what
    // is tested.
    EXPECT_TRUE(TreeRow(form, LetterGroup('Z'), zhang_.accid)->check_box()->IsSelected());
    EXPECT_EQ(std::vector<std::string>{zhang_.accid}, RowIds(Picked(form)));
  });
  // The search results show the picked state of the tree.
  Search(form, L"zs");
  RunOnUiThread([&] {
    ASSERT_EQ(1, Results(form)->GetCount());
    // The row in the results is a separate object from the one in the tree, and copying a contact
    // leaves the check state out, so the window has to carry the mark over.
    EXPECT_TRUE(dynamic_cast<ContactListItemUI*>(Results(form)->GetItemAt(0))->check_box()->IsSelected());
  });
  app_test::SaveScreenshot(form, L"contact_select_search");
  ClearSearch(form);
  RunOnUiThread([&] {
    // Taking it back from the strip unchecks the tree row too.
    ui::Control* remove = vel_comp::FindChildByName(dynamic_cast<ui::Box*>(Picked(form)->GetItemAt(0)), L"delete");
    // The button is looked up inside the strip's item, so it is certain to belong to the contact
    // being taken back.
    ASSERT_TRUE(app_test::ClickOnUiThread(form, remove));
  });
  RunOnUiThread([&] {
    EXPECT_FALSE(TreeRow(form, LetterGroup('Z'), zhang_.accid)->check_box()->IsSelected());
    EXPECT_TRUE(RowIds(Picked(form)).empty());
  });
  // One friend and one team are picked, so that both lists handed to the opener have something to
  // show.
  ClickTreeRow(form, TreeRow(form, LetterGroup('L'), li_.accid));
  ClickTreeRow(form, TreeRow(form, ContactSelectForm::kTeamGroup, team_));
  app_test::SaveScreenshot(form, L"contact_select_picked");
  RunOnUiThread([&] { ASSERT_TRUE(app_test::ClickOnUiThread(form, form->FindControl(L"confirm"))); });
  ASSERT_TRUE(WaitOnUiThreadUntil([&] { return completions_ == 1; }));
  // 张三 was picked and taken back earlier, so his id must be missing here; an exact comparison of
  // the lists shows that.
  EXPECT_EQ(std::list<std::string>{li_.accid}, picked_friends_);
  EXPECT_EQ(std::list<std::string>{team_}, picked_teams_);
  // Confirming also closes the window, which may come after the callback, hence a second wait.
  EXPECT_TRUE(WaitOnUiThreadUntil([] {
    return vel_comp::WindowsManager::GetInstance()->GetWindowsByClassName(ContactSelectForm::kClassName).empty();
  }));
}

TEST_F(ContactSelectFormTest, PreselectedContactsStayCheckedDisabledAndUnreported) {
  // The mode is an account id this time, Tom is passed as already chosen, and teams are turned
  // off, so the team group must stay empty.
  ContactSelectForm* form = Open(tom_.accid, {tom_.accid}, false);
  ASSERT_NE(nullptr, form);
  RunOnUiThread([&] {
    ContactListItemUI* row = TreeRow(form, LetterGroup('T'), tom_.accid);
    ASSERT_NE(nullptr, row);
    EXPECT_TRUE(row->check_box()->IsSelected());
    EXPECT_FALSE(row->IsEnabled());
    EXPECT_TRUE(RowIds(form->group_list(ContactSelectForm::kTeamGroup)).empty());
    // The outcome of this click is ignored, because the row is disabled; what counts is that the
    // picked strip stays empty.
    app_test::ClickOnUiThread(form, row);
    EXPECT_TRUE(RowIds(Picked(form)).empty());
    ASSERT_TRUE(app_test::ClickOnUiThread(form, form->FindControl(L"confirm")));
  });
  // Confirming with nothing picked still calls back. The lists of this fixture start empty, so it
  // is the count of completions that proves the callback ran and reported no preselected contact.
  ASSERT_TRUE(WaitOnUiThreadUntil([&] { return completions_ == 1; }));
  EXPECT_TRUE(picked_friends_.empty());
  EXPECT_TRUE(picked_teams_.empty());
}

TEST_F(ContactSelectFormTest, BlackListAndRenamesMoveRows) {
  ContactSelectForm* form = Open(ContactSelectForm::kRetweetMessage, {}, true);
  ASSERT_NE(nullptr, form);
  // Sets or lifts the block and waits up to 3000 ms for the service to report it, so the tree is
  // looked at after the change has taken effect.
  auto black = [](const std::string& accid, bool on) {
    RunOnUiThread([&] { vel_comp::MuteBlackService::GetInstance()->SetBlack(accid, on); });
    ASSERT_TRUE(WaitOnUiThreadUntil(
        [&] { return vel_comp::MuteBlackService::GetInstance()->IsInBlackList(accid) == on; }, 3000));
  };
  black(li_.accid, true);
  RunOnUiThread([&] { EXPECT_EQ(nullptr, TreeRow(form, LetterGroup('L'), li_.accid)); });
  black(li_.accid, false);
  RunOnUiThread([&] { EXPECT_NE(nullptr, TreeRow(form, LetterGroup('L'), li_.accid)); });
  // Unblocking somebody who is no friend lists nobody.
  black(stranger_.accid, true);
  black(stranger_.accid, false);
  RunOnUiThread([&] {
    for (size_t g = 0; g < ContactSelectForm::kGroupCount; ++g) EXPECT_EQ(nullptr, TreeRow(form, g, stranger_.accid));
  });

  // A picked friend renamed to 艾伦 moves from Z to A, stays picked, and the
  // strip shows the new name.
  ClickTreeRow(form, TreeRow(form, LetterGroup('Z'), zhang_.accid));
  RunOnUiThread([&] {
    // Hands the new name card straight to the handler in UserService, so the test does not wait
    // for the service to send the change.
    vel::UserNameCard card(zhang_.accid);
    card.SetName("艾伦");
    vel_comp::UserService::GetInstance()->OnUserInfoChange({card});
  });
  app_test::FlushUiThread();
  RunOnUiThread([&] {
    EXPECT_EQ(nullptr, TreeRow(form, LetterGroup('Z'), zhang_.accid));
    // The row is looked up anew under A and not kept from before, since moving between groups may
    // replace the control.
    ContactListItemUI* moved = TreeRow(form, LetterGroup('A'), zhang_.accid);
    ASSERT_NE(nullptr, moved);
    EXPECT_TRUE(moved->check_box()->IsSelected());
    auto* name = dynamic_cast<ui::Label*>(
        vel_comp::FindChildByName(dynamic_cast<ui::Box*>(Picked(form)->GetItemAt(0)), L"show_name"));
    ASSERT_NE(nullptr, name);
    EXPECT_EQ(L"艾伦", name->GetText());
    // Puts the shared account's name back; other tests expect to find it under Z.
    vel::UserNameCard back(zhang_.accid);
    back.SetName("张三");
    vel_comp::UserService::GetInstance()->OnUserInfoChange({back});
  });
}

// Rows of |id| in every group of the tree.
int TreeRowCount(ContactSelectForm* form, const std::string& id) {
  // Adds one for each match, so two rows with the same id are counted even within a single group.
  int count = 0;
  for (size_t g = 0; g < ContactSelectForm::kGroupCount; ++g) {
    ui::ListBox* list = form->group_list(g);
    for (int i = 0; list && i < list->GetCount(); ++i) count += list->GetItemAt(i)->GetUTF8DataID() == id;
  }
  return count;
}

// An alias given at the service renames a friend for the user: the row
// moves to the alias's letter, once, and stays single when news of the
// friend comes again (blocked and unblocked); the alias taken back moves it
// home.
TEST_F(ContactSelectFormTest, AnAliasMovesAFriendOnceAndNewsOfItKeepsItSingle) {
  ContactSelectForm* form = Open(ContactSelectForm::kRetweetMessage, {}, true);
  ASSERT_NE(nullptr, form);
  // Changes the alias at the service and waits until UserService returns it, compared as UTF-16.
  // An empty text takes the alias away.
  auto set_alias = [](const std::string& alias) {
    RunOnUiThread([&] {
      vel::FriendProfile profile(tom_.accid);
      profile.SetAlias(alias);
      vel::Friend::Update(profile, vel::Friend::FriendOptCallback());
    });
    ASSERT_TRUE(WaitOnUiThreadUntil(
        [&] { return vel_comp::UserService::GetInstance()->GetFriendAlias(tom_.accid) == vbase::UTF8ToUTF16(alias); },
        3000));
  };
  RunOnUiThread([&] { ASSERT_NE(nullptr, TreeRow(form, LetterGroup('T'), tom_.accid)); });
  // The lambda's ASSERT ends the lambda alone; this wrapper stops the test as well, so the tree is
  // not checked against an alias that never arrived.
  ASSERT_NO_FATAL_FAILURE(set_alias("艾伦"));
  RunOnUiThread([&] {
    EXPECT_NE(nullptr, TreeRow(form, LetterGroup('A'), tom_.accid));
    // A row under A and a count of one together show that the old row under T is gone.
    EXPECT_EQ(1, TreeRowCount(form, tom_.accid));
  });
  // Blocking takes the friend out and unblocking lists him again. The new row has to follow the
  // alias to A, and not the account's own name to T, and must not join a row that is still there.
  for (bool on : {true, false}) {
    RunOnUiThread([&] { vel_comp::MuteBlackService::GetInstance()->SetBlack(tom_.accid, on); });
    ASSERT_TRUE(WaitOnUiThreadUntil(
        [&] { return vel_comp::MuteBlackService::GetInstance()->IsInBlackList(tom_.accid) == on; }, 3000));
  }
  app_test::FlushUiThread();
  RunOnUiThread([&] {
    EXPECT_NE(nullptr, TreeRow(form, LetterGroup('A'), tom_.accid));
    EXPECT_EQ(1, TreeRowCount(form, tom_.accid));
  });
  // Without an alias the display name falls back to Tom, so the row returns to T. This also leaves
  // the shared account as the other tests expect it.
  ASSERT_NO_FATAL_FAILURE(set_alias(""));
  RunOnUiThread([&] {
    EXPECT_NE(nullptr, TreeRow(form, LetterGroup('T'), tom_.accid));
    EXPECT_EQ(1, TreeRowCount(form, tom_.accid));
  });
}

}  // namespace
}  // namespace contact_test
