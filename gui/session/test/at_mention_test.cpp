// @-mentions in a team chat of this process against the local service, with
// copies of the stand-in library as other members: "@" in the input opens
// the member list under the caret (recent speakers first), typed letters
// filter it by name, pinyin spelling, initials and account, Up, Down,
// Enter and a click choose, Backspace takes a whole mention back, and the
// sent text carries the mentioned accounts; a message that mentions the
// user shows the "@me" bar, whose click scrolls the list to it. The text
// rules are checked on their own first.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <json/json.h>

#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/at_list_form.h"
#include "gui/session/at_list_item.h"
#include "gui/session/at_me_view.h"
#include "gui/session/at_mention_rules.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/session_manager.h"
#include "gui/session/test/session_test_support.h"
#include "localcloud/libs/test/talk_peer.h"
#include "sdk/team.h"
#include "ui/box/list_box.h"
#include "ui/control/label.h"
#include "ui/core/global_resources.h"
#include "ui/core/window.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {
namespace {

using app_test::RunOnUiThread;
using session_test::Box;
using session_test::Form;

// ---- The text rules --------------------------------------------------------

TEST(AtMentionRulesTest, SentTextMentionsOnlyNamesFollowedByABlank) {
  const MentionMap mentions = {{"Ann", "a1"}, {"Bob", "b2"}, {"Cy", "c3"}, {"张三", "zs"}, {"Ann2", "a1"}};
  const struct {
    const char* text;
    std::list<std::string> accounts;
  } cases[] = {
      {"hi @Ann and @Bob", {"a1"}},          // @Bob ends the text: no blank after it
      {"@Bob @Cy ok", {"b2", "c3"}},
      {"@张三 看作业", {"zs"}},
      {"mail ann@Ann x", {"a1"}},            // an "@" inside a word still counts, as typed
      {"@Ann2 and @Ann ", {"a1"}},           // one account once, whatever names lead to it
      {"Ann Bob Cy", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.accounts, MentionedAccounts(c.text, mentions)) << c.text;

  MentionMap many;
  std::string text;
  for (int i = 0; i < 300; ++i) {
    many["n" + std::to_string(i)] = "a" + std::to_string(i);
    text += "@n" + std::to_string(i) + " ";
  }
  EXPECT_EQ(kMaxMentionsPerMessage, MentionedAccounts(text, many).size());
}

TEST(AtMentionRulesTest, SendingMarksForcedPushToTheMentionsStillInTheText) {
  const struct {
    const char* text;
    MentionMap mentions;
    int force_push;  // -1: the setting stays unset
    std::list<std::string> accounts;
  } cases[] = {
      {"hi @Ann and @Bob", {{"Ann", "a1"}, {"Bob", "b2"}}, 1, {"a1"}},
      {"@Ann @Bob ", {{"Ann", "a1"}, {"Bob", "b2"}}, 1, {"a1", "b2"}},
      // Nothing chosen.
      {"@Ann ", {}, -1, {}},
      // Every chosen mention deleted from the text again: no push to
      // everybody (an empty list), an ordinary message.
      {"hi all", {{"Ann", "a1"}}, -1, {}},
      {"@An and @Bo", {{"Ann", "a1"}, {"Bob", "b2"}}, -1, {}},
  };
  for (const auto& c : cases) {
    MentionMap mentions = c.mentions;
    vel::MessageSetting setting;
    ApplyMentions(c.text, mentions, setting);
    EXPECT_EQ(c.force_push, setting.is_force_push) << c.text;
    EXPECT_EQ(c.accounts, setting.force_push_ids_list) << c.text;
    EXPECT_EQ(c.force_push == 1 ? c.text : "", setting.force_push_content) << c.text;
    EXPECT_TRUE(mentions.empty()) << c.text;
  }
}

TEST(AtMentionRulesTest, BackspaceNextToAnAt) {
  const MentionMap mentions = {{"张三", "zs"}, {"Ann Lee", "al"}};
  const struct {
    const wchar_t* before_caret;
    AtBackspace::Action action;
    long at;
    const wchar_t* filter;
  } cases[] = {
      {L"", AtBackspace::kHideList, -1, L""},
      {L"no at here", AtBackspace::kHideList, -1, L""},
      {L"x@", AtBackspace::kHideList, -1, L""},                 // deleting the "@" itself
      {L"x@z", AtBackspace::kShowAll, 1, L""},                  // a bare "@" remains
      {L"@zha", AtBackspace::kFilter, 0, L"zh"},
      {L"hi @张三 ", AtBackspace::kRemoveMention, 3, L""},      // the whole mention goes
      {L"@Ann Lee ", AtBackspace::kRemoveMention, 0, L""},
      {L"@张三 x", AtBackspace::kNothing, 0, L""},              // one character after a mention
      {L"@word ", AtBackspace::kNothing, 0, L""},               // a hand-typed word is not a mention
      {L"a@b @张三 看", AtBackspace::kNothing, 4, L""},
  };
  for (const auto& c : cases) {
    const AtBackspace step = DecideAtBackspace(c.before_caret, mentions);
    EXPECT_EQ(c.action, step.action) << c.before_caret;
    EXPECT_EQ(c.at, step.at) << c.before_caret;
    EXPECT_EQ(std::wstring(c.filter), step.filter) << c.before_caret;
  }
}

// ---- Against the local service ---------------------------------------------

using localcloud::testing::Service;
using Peer = localcloud::testing::TalkPeer;

// The seeded members and their names.
const char* const kMembers[] = {"atm_s1", "atm_s2", "atm_s3", "atm_s4", "atm_s5", "atm_s6"};
const wchar_t* const kNames[] = {L"张三", L"李四", L"Anna Lee", L"欧阳春", L"王小明", L"Zhang Wei"};

AtlistForm* AtForm(const std::string& tid) {
  return dynamic_cast<AtlistForm*>(
      WindowsManager::GetInstance()->GetWindow(AtlistForm::kClassName, vbase::UTF8ToUTF16(tid)));
}

// The visible rows, top to bottom, as "account" or "*account" for a row of
// the recent speakers.
std::vector<std::string> VisibleRows(AtlistForm* form) {
  std::vector<std::string> rows;
  for (int i = 0; form && form->list() && i < form->list()->GetCount(); ++i) {
    auto* item = dynamic_cast<AtListItem*>(form->list()->GetItemAt(i));
    if (item && item->IsVisible()) rows.push_back((item->IsLastFive() ? "*" : "") + item->GetAccountID());
  }
  return rows;
}

// Keys as the keyboard sends them: the key-down, the character that
// TranslateMessage makes of it (for Backspace and Return), the key-up.
void Key(SessionForm* form, WPARAM vk) {
  HWND hwnd = form->GetHWND();
  ::SendMessageW(hwnd, WM_KEYDOWN, vk, 1);
  if (vk == VK_BACK || vk == VK_RETURN) ::SendMessageW(hwnd, WM_CHAR, vk, 1);
  ::SendMessageW(hwnd, WM_KEYUP, vk, 0xC0000001);
}

void Type(SessionForm* form, const std::wstring& text) {
  for (wchar_t c : text) ::SendMessageW(form->GetHWND(), WM_CHAR, c, 1);
}

std::wstring InputText(SessionBox* box) { return box->input_edit()->GetText(); }

class AtMentionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!Service().ok) return;
    lesson_ = localcloud::testing::LessonOf("atmention");
    me_ = session_test::SignInForChat(lesson_.teacher, lesson_.id);
    if (me_.empty()) return;
    RunOnUiThread([] {
      vel::TeamInfo info;
      info.SetName("周末数学组");
      info.SetType(vel::kVELTeamTypeNormal);
      vel::Team::CreateTeamAsync(info, std::list<std::string>(std::begin(kMembers), std::end(kMembers)), "",
                                 [](const vel::TeamEvent& event) {
                                   if (event.res_code == vel::kVELResSuccess) tid_ = event.team_id;
                                 });
    });
    app_test::WaitOnUiThreadUntil([] { return !tid_.empty(); });
  }

  static void TearDownTestSuite() {
    if (!me_.empty()) session_test::SignOut(me_);
  }

  void SetUp() override {
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    ASSERT_FALSE(me_.empty());
    ASSERT_FALSE(tid_.empty());
  }

  void TearDown() override { session_test::CloseSessionWindows(); }

  // Opens the team chat in front with the focus in its input, once the
  // @-list holds every member under its name.
  void OpenTeamChat() {
    RunOnUiThread([] {
      SessionManager::GetInstance()->OpenSessionBox(1, false, tid_);
      ASSERT_NE(Form(), nullptr);
      ::ShowWindow(Form()->GetHWND(), SW_RESTORE);
      ::SetForegroundWindow(Form()->GetHWND());
    });
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
        [] {
          AtlistForm* form = AtForm(tid_);
          if (!form || form->list()->GetCount() != 6) return false;
          for (size_t i = 0; i < 6; ++i) {
            auto* item = dynamic_cast<AtListItem*>(
                form->GetRoot()->GetWindow()->FindSubControl(form->list(), vbase::UTF8ToUTF16(kMembers[i])));
            if (!item || item->GetShowName() != kNames[i]) return false;
          }
          return true;
        },
        3000));
    RunOnUiThread([] { Box(tid_)->input_edit()->SetFocus(); });
  }

  static localcloud::testing::TestLesson lesson_;
  static std::string me_;
  static std::string tid_;
};

localcloud::testing::TestLesson AtMentionTest::lesson_;
std::string AtMentionTest::me_;
std::string AtMentionTest::tid_;

TEST_F(AtMentionTest, AtOffersMembersFilteredByNameAndPinyinAndEnterOrClickInsertsTheMention) {
  // Two members speak first: they lead the list, the newest on top.
  Peer li("atm_p_li"), anna("atm_p_anna");
  ASSERT_TRUE(li.Start("atm_s2", lesson_.id));
  ASSERT_TRUE(anna.Start("atm_s3", lesson_.id));
  li.SendText(1, tid_, "老师好");
  anna.SendText(1, tid_, "Hello");
  OpenTeamChat();
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return Box(tid_)->bubbles_in_order().size() == 2; }));

  RunOnUiThread([] {
    SessionForm* form = Form();
    SessionBox* box = Box(tid_);
    AtlistForm* list = AtForm(tid_);
    Type(form, L"@");
    ASSERT_TRUE(list->IsShown());
    EXPECT_EQ((std::vector<std::string>{"*atm_s3", "*atm_s2", "atm_s1", "atm_s4", "atm_s5", "atm_s6"}),
              VisibleRows(list));
    ASSERT_NE(list->SelectedItem(), nullptr);
    EXPECT_EQ("atm_s3", list->SelectedItem()->GetAccountID());
    // Under the caret, left-aligned with it.
    RECT rc = {};
    ::GetWindowRect(list->GetHWND(), &rc);
    POINT caret = box->input_edit()->GetCaretPos();
    ::ClientToScreen(form->GetHWND(), &caret);
    const RECT shadow = list->GetShadowMargin();
    EXPECT_EQ(caret.x, rc.left + shadow.left);
    EXPECT_GT(rc.top + shadow.top, caret.y);
    app_test::SaveScreenshot(list, L"at_list_all");

    // Filters: nick names, their full pinyin and initials, Latin names in
    // any case, account ids; nothing matching hides the list.
    const struct {
      const wchar_t* typed;
      std::vector<std::string> rows;
    } cases[] = {
        {L"zs", {"atm_s1"}},
        {L"zhang", {"atm_s1", "atm_s6"}},
        {L"zhangsan", {"atm_s1"}},
        {L"lisi", {"atm_s2"}},
        {L"李", {"atm_s2"}},
        {L"oyc", {"atm_s4"}},
        {L"xiaoming", {"atm_s5"}},
        {L"wxm", {"atm_s5"}},
        {L"anna", {"atm_s3"}},
        {L"ANNA", {"atm_s3"}},
        {L"ee", {"atm_s3"}},
        {L"s4", {"atm_s4"}},
        {L"atm_s", {"atm_s1", "atm_s2", "atm_s3", "atm_s4", "atm_s5", "atm_s6"}},
        {L"qqq", {}},
    };
    for (const auto& c : cases) {
      box->input_edit()->SetText(L"");
      Type(form, std::wstring(L"@") + c.typed);
      EXPECT_EQ(c.rows, VisibleRows(list)) << vbase::UTF16ToUTF8(c.typed);
      EXPECT_EQ(!c.rows.empty(), list->IsShown()) << vbase::UTF16ToUTF8(c.typed);
    }
    // More letters keep a list without match hidden; Backspace back to one
    // letter after the "@" filters all rows again.
    Type(form, L"q");
    EXPECT_FALSE(list->IsShown());
    box->input_edit()->SetText(L"");
    Type(form, L"@zx");
    EXPECT_FALSE(list->IsShown());
    Key(form, VK_BACK);
    EXPECT_EQ(L"@z", InputText(box));
    EXPECT_EQ((std::vector<std::string>{"atm_s1", "atm_s6"}), VisibleRows(list));
    EXPECT_TRUE(list->IsShown());

    // Down, Up and Enter: the key stays out of the input, which gets the
    // chosen member's name and a blank.
    box->input_edit()->SetText(L"看 ");
    Type(form, L"@zhang");
    EXPECT_EQ("atm_s1", list->SelectedItem()->GetAccountID());
    Key(form, VK_DOWN);
    EXPECT_EQ("atm_s6", list->SelectedItem()->GetAccountID());
    Key(form, VK_DOWN);  // nothing further down
    EXPECT_EQ("atm_s6", list->SelectedItem()->GetAccountID());
    Key(form, VK_UP);
    Key(form, VK_DOWN);
    Key(form, VK_RETURN);
  });
  // The choice is posted; the list hides at once.
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return InputText(Box(tid_)) == L"看 @Zhang Wei "; }))
      << vbase::UTF16ToUTF8(InputText(Box(tid_)));
  RunOnUiThread([] {
    SessionForm* form = Form();
    SessionBox* box = Box(tid_);
    EXPECT_FALSE(AtForm(tid_)->IsShown());
    EXPECT_EQ("atm_s6", box->mentions().at("Zhang Wei"));
    // Backspace right after the mention takes all of it back at once.
    Key(form, VK_BACK);
    EXPECT_EQ(L"看 ", InputText(box));
    EXPECT_FALSE(AtForm(tid_)->IsShown());

    // A click on a row chooses too.
    Type(form, L"@");
    AtlistForm* list = AtForm(tid_);
    ASSERT_TRUE(list->IsShown());
    ui::Control* row = list->GetRoot()->GetWindow()->FindSubControl(list->list(), L"atm_s4");
    ASSERT_NE(row, nullptr);
    const RECT rc = row->GetPos();
    const LPARAM middle = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    ::SendMessageW(list->GetHWND(), WM_MOUSEMOVE, 0, middle);
    ::SendMessageW(list->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, middle);
    ::SendMessageW(list->GetHWND(), WM_LBUTTONUP, 0, middle);
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return InputText(Box(tid_)) == L"看 @欧阳春 "; }))
      << vbase::UTF16ToUTF8(InputText(Box(tid_)));

  // One character after a mention and Backspace: the list stays closed.
  RunOnUiThread([] {
    Type(Form(), L"x");
    Key(Form(), VK_BACK);
    EXPECT_EQ(L"看 @欧阳春 ", InputText(Box(tid_)));
    EXPECT_FALSE(AtForm(tid_)->IsShown());
  });

  // Sent: the members still mentioned get the forced push.
  const size_t mark = li.inbox.Size();
  RunOnUiThread([] {
    Type(Form(), L"和 @李");
    Key(Form(), VK_RETURN);
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return InputText(Box(tid_)) == L"看 @欧阳春 和 @李四 "; }));
  RunOnUiThread([] {
    Type(Form(), L"交作业");
    EXPECT_EQ(L"看 @欧阳春 和 @李四 交作业", InputText(Box(tid_)));
    Key(Form(), VK_RETURN);
  });
  const Json::Value received = li.Received(mark);
  EXPECT_EQ("看 @欧阳春 和 @李四 交作业", received["msg_body"].asString());
  EXPECT_EQ(1, received["is_force_push"].asInt()) << received.toStyledString();
  Json::Value pushed;
  ASSERT_TRUE(Json::Reader().parse(received["force_push_list"].asString(), pushed)) << received.toStyledString();
  std::set<std::string> accounts;
  for (const Json::Value& id : pushed) accounts.insert(id.asString());
  EXPECT_EQ((std::set<std::string>{"atm_s2", "atm_s4"}), accounts);
  RunOnUiThread([] { EXPECT_TRUE(Box(tid_)->mentions().empty()); });
}

TEST_F(AtMentionTest, MentionOfTheUserShowsTheBarWhoseClickScrollsToTheMessage) {
  Peer zhang("atm_p_zhang");
  ASSERT_TRUE(zhang.Start("atm_s1", lesson_.id));
  OpenTeamChat();
  Json::Value to_me;
  to_me["is_force_push"] = 1;
  to_me["force_push_list"] = "[\"" + me_ + "\"]";
  const Json::Value first = zhang.SendText(1, tid_, "@atm老师 第三题怎么做？", 0, to_me);
  Json::Value to_others = to_me;
  to_others["force_push_list"] = "[\"atm_s2\"]";
  zhang.SendText(1, tid_, "@李四 你呢", 0, to_others);
  for (int i = 0; i < 24; ++i) zhang.SendText(1, tid_, "第 " + std::to_string(i + 1) + " 行草稿");
  const std::string first_id = first["client_msg_id"].asString();
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return Box(tid_)->bubbles_in_order().size() == 26; }, 3000));

  RunOnUiThread([&] {
    SessionBox* box = Box(tid_);
    AtMeView* bar = box->at_me_view();
    ASSERT_TRUE(bar->IsVisible());
    EXPECT_EQ(1u, bar->record_count());
    auto* sender = dynamic_cast<ui::Label*>(Form()->FindSubControl(bar, L"sender_name"));
    auto* body = dynamic_cast<ui::Label*>(Form()->FindSubControl(bar, L"msg_body"));
    EXPECT_EQ(L"张三 : ", sender->GetText());
    EXPECT_EQ(L"@atm老师 第三题怎么做？", body->GetText());
    // Text that is not a list of complete records changes nothing.
    for (const char* bad : {"", "not json", "{}", "[]", "[{\"sender\":\"x\",\"uuid\":\"y\"}]", "[1,\"a\",null]",
                            "[{\"sender\":1,\"uuid\":\"y\",\"msgbody\":\"z\"}]"}) {
      bar->AddAtMeMsgs(bad);
      EXPECT_EQ(1u, bar->record_count()) << bad;
    }
    EXPECT_EQ(L"@atm老师 第三题怎么做？", body->GetText());
    app_test::SaveScreenshot(Form(), L"at_me_bar");

    // The message is far above the view.
    const int y = box->msg_list()->GetScrollPos().cy;
    ui::Control* bubble = box->FindBubble(first_id);
    ASSERT_NE(bubble, nullptr);
    EXPECT_LT(bubble->GetPos().bottom - box->msg_list()->GetPos().top, y);
    const RECT bar_rc = bar->GetPos();
    const LPARAM middle = MAKELPARAM((bar_rc.left + bar_rc.right) / 2 - 40, (bar_rc.top + bar_rc.bottom) / 2);
    ::SendMessageW(Form()->GetHWND(), WM_MOUSEMOVE, 0, middle);
    ::SendMessageW(Form()->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, middle);
    ::SendMessageW(Form()->GetHWND(), WM_LBUTTONUP, 0, middle);
  });
  // It scrolls in steps and stops with the message in view; the record goes.
  std::vector<int> positions;
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        SessionBox* box = Box(tid_);
        positions.push_back(box->msg_list()->GetScrollPos().cy);
        return !box->at_scroll_running() && box->at_me_view()->record_count() == 0;
      },
      5000));
  RunOnUiThread([&] {
    SessionBox* box = Box(tid_);
    const RECT list_rc = box->msg_list()->GetPos();
    const RECT rc = box->FindBubble(first_id)->GetPos();
    const int y = box->msg_list()->GetScrollPos().cy;
    EXPECT_GE(rc.top - list_rc.top, y);
    EXPECT_LE(rc.bottom - list_rc.top, y + (list_rc.bottom - list_rc.top));
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    EXPECT_GE(positions.size(), 3u) << "not one jump but steps";
  });
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([] { return !Box(tid_)->at_me_view()->IsVisible(); }));

  // Two mentions show the newer; closing drops it and hides the bar with
  // the older one kept.
  zhang.SendText(1, tid_, "@atm老师 一", 0, to_me);
  zhang.SendText(1, tid_, "@atm老师 二", 0, to_me);
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return Box(tid_)->at_me_view()->record_count() == 2; }));
  RunOnUiThread([] {
    AtMeView* bar = Box(tid_)->at_me_view();
    auto* body = dynamic_cast<ui::Label*>(Form()->FindSubControl(bar, L"msg_body"));
    EXPECT_EQ(L"@atm老师 二", body->GetText());
    ui::Control* close = Form()->FindSubControl(bar, L"btn_close_at_me");
    const RECT rc = close->GetPos();
    const LPARAM middle = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    ::SendMessageW(Form()->GetHWND(), WM_MOUSEMOVE, 0, middle);
    ::SendMessageW(Form()->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, middle);
    ::SendMessageW(Form()->GetHWND(), WM_LBUTTONUP, 0, middle);
    EXPECT_EQ(1u, bar->record_count());
  });
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([] { return !Box(tid_)->at_me_view()->IsVisible(); }));
}

TEST_F(AtMentionTest, ReopenedTeamChatGetsTheChoicesAndEscapeClosesTheListFirst) {
  OpenTeamChat();
  RunOnUiThread([] { Form()->CloseSessionBox(tid_); });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return Form() == nullptr && AtForm(tid_) == nullptr; }));
  OpenTeamChat();
  RunOnUiThread([] {
    Type(Form(), L"@zs");
    Key(Form(), VK_RETURN);
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return InputText(Box(tid_)) == L"@张三 "; }))
      << vbase::UTF16ToUTF8(InputText(Box(tid_)));
  RunOnUiThread([] {
    Type(Form(), L"@");
    ASSERT_TRUE(AtForm(tid_)->IsShown());
    ::SendMessageW(Form()->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_FALSE(AtForm(tid_)->IsShown());
    EXPECT_NE(nullptr, Box(tid_)) << "Escape with the list shown keeps the chat open";
    // A close request only hides the list.
    Type(Form(), L"z");
    ASSERT_TRUE(AtForm(tid_)->IsShown());
    ::SendMessageW(AtForm(tid_)->GetHWND(), WM_CLOSE, 0, 0);
    ASSERT_NE(nullptr, AtForm(tid_));
    EXPECT_FALSE(AtForm(tid_)->IsShown());
  });
}

// For a person to look at (VEL_SCREENSHOT_DIR; VEL_TEST_THEME=enus for the
// English theme and texts).
TEST_F(AtMentionTest, ScreenshotsOfTheListAndTheBar) {
  Peer zhang("atm_p_shot");
  ASSERT_TRUE(zhang.Start("atm_s1", lesson_.id));
  OpenTeamChat();
  Json::Value to_me;
  to_me["is_force_push"] = 1;
  to_me["force_push_list"] = "[\"" + me_ + "\"]";
  zhang.SendText(1, tid_, "@atm老师 第三题怎么做？Could you check question three please?", 0, to_me);
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return Box(tid_)->at_me_view()->IsVisible(); }));
  app_test::WaitOnUiThreadUntil([] { return false; }, 400);  // the bar fades in
  RunOnUiThread([] {
    Type(Form(), L"@");
    ASSERT_TRUE(AtForm(tid_)->IsShown());
    app_test::SaveScreenshot(Form(), L"at_mention_chat");
    app_test::SaveScreenshot(AtForm(tid_), L"at_mention_list");
  });
}

}  // namespace
}  // namespace vel_comp
