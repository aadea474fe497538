// The team windows of three client processes against the local service: the
// lesson's teacher owns the teams, two students are their members (one of
// them in English). Teams are created and applications sent through named
// actions (the client has no window for either yet); everything the test
// checks is done in the team windows with clicks and keys, and read back
// from the other clients' windows and from their team services.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/driven/client_copy.h"
#include "app/test/driven/remote_client.h"
#include "app/test/login_test_support.h"
#include "base/util/unicode_conversion.h"

namespace app_test {
namespace {

const char kLesson[] = "hteam";
const char kOwner[] = "hteam_t";
const char kFirst[] = "hteam_s1";
const char kSecond[] = "hteam_s2";  // the English client
const wchar_t kInfoClass[] = L"TeamInfoFormClassName";
const RemoteWindow kMsgBox{L"MsgBox", L""};
const RemoteWindow kClassroom{L"ChatroomForm", L""};

std::wstring W(const std::string& text) { return vbase::UTF8ToUTF16(text); }

bool Contains(const std::vector<std::wstring>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), W(name)) != names.end();
}

class TeamWindowsProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!localcloud::testing::Service().ok) return;
    const char* accounts[] = {kOwner, kFirst, kSecond};
    for (int i = 0; i < 3; ++i) {
      copies_[i] = new ClientCopy();
      clients_[i] = new RemoteClient();
      launched_ = clients_[i]->LaunchLesson(copies_[i], accounts[i], "velmora01", kLesson, i == 2) && launched_;
    }
    for (RemoteClient* client : clients_) {
      launched_ = launched_ && RemoteClient::WaitUntil([client] { return client->HasWindow(kClassroom); });
    }
    // The classroom may report once that its audio and video room is not
    // there yet; that box is not the team windows' business.
    ::Sleep(5000);
    for (RemoteClient* client : clients_) {
      if (launched_ && client->HasWindow(kMsgBox)) client->Click(kMsgBox, L"btn_yes");
    }
  }
  static void TearDownTestSuite() {
    for (int i = 0; i < 3; ++i) {
      delete clients_[i];
      delete copies_[i];
      clients_[i] = nullptr;
      copies_[i] = nullptr;
    }
  }
  void SetUp() override {
    ASSERT_TRUE(localcloud::testing::Service().ok) << "the local service fixture is not running";
    ASSERT_TRUE(launched_) << "the three clients did not start";
  }
  void TearDown() override {
    // Windows left open by a failed step must not confuse the next test.
    for (RemoteClient* client : clients_) {
      for (const wchar_t* window : {L"MsgBox", L"TeamNotifyForm", L"MemberManagerForm", L"BroadForm",
                                    L"CustomMsgForm", L"TeamEventForm", kInfoClass}) {
        for (int i = 0; i < 4 && client->HasWindow(RemoteWindow{window, L""}); ++i)
          client->Close(RemoteWindow{window, L""});
      }
    }
  }

  static RemoteClient* owner() { return clients_[0]; }
  static RemoteClient* first() { return clients_[1]; }
  static RemoteClient* second() { return clients_[2]; }

  // Creates a team as the owner and returns its id.
  static std::string CreateTeam(const std::string& name, const std::vector<std::string>& members, int join_mode,
                                int be_invite_mode) {
    Json::Value args;
    args["name"] = name;
    args["intro"] = name + " intro";
    args["type"] = 1;
    args["join_mode"] = join_mode;
    args["be_invite_mode"] = be_invite_mode;
    args["members"] = Json::Value(Json::arrayValue);
    for (const std::string& member : members) args["members"].append(member);
    if (!owner()->Action("team_create", args)["ok"].asBool()) return std::string();
    std::string tid;
    RemoteClient::WaitUntil([&] {
      tid = owner()->Action("team_created")["tid"].asString();
      return !tid.empty();
    });
    return tid;
  }

  static RemoteWindow InfoWindow(const std::string& tid) { return RemoteWindow{kInfoClass, W(tid)}; }

  // Opens the team window on |client| and waits for its member tiles.
  static bool OpenTeamWindow(RemoteClient* client, const std::string& tid, size_t tiles) {
    Json::Value args;
    args["tid"] = tid;
    if (!client->Action("team_open_info", args)["ok"].asBool()) return false;
    return RemoteClient::WaitUntil(
        [&] { return client->Children(InfoWindow(tid), L"user_list").size() == tiles + 1; });
  }

  // Answers the message box that is open on |client| after checking its text.
  static void Confirm(RemoteClient* client, const std::wstring& text, bool yes = true) {
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return client->HasWindow(kMsgBox); }));
    EXPECT_EQ(text, client->Text(kMsgBox, L"content"));
    client->Click(kMsgBox, yes ? L"btn_yes" : L"btn_no");
    EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !client->HasWindow(kMsgBox); }));
  }

  static Json::Value TeamOf(RemoteClient* client, const std::string& tid) {
    Json::Value args;
    args["tid"] = tid;
    return client->Action("team_info", args);
  }

  // With VEL_SCREENSHOT_DIR set, keeps a picture of the window for a person.
  static void Screenshot(RemoteClient* client, const RemoteWindow& window, const std::wstring& name) {
    wchar_t folder[MAX_PATH] = {};
    if (!::GetEnvironmentVariableW(L"VEL_SCREENSHOT_DIR", folder, MAX_PATH)) return;
    SavePng(client->Capture(window, L""), std::wstring(folder) + L"\\" + name + L".png");
  }

  static ClientCopy* copies_[3];
  static RemoteClient* clients_[3];
  static bool launched_;
};

ClientCopy* TeamWindowsProcessTest::copies_[3] = {};
RemoteClient* TeamWindowsProcessTest::clients_[3] = {};
bool TeamWindowsProcessTest::launched_ = true;

TEST_F(TeamWindowsProcessTest, OwnerEditsTheTeamAndManagesMembersAndEveryWindowFollows) {
  const std::string tid = CreateTeam("数学小组", {kFirst, kSecond}, 0, 1);
  ASSERT_FALSE(tid.empty());
  const RemoteWindow info = InfoWindow(tid);
  ASSERT_TRUE(OpenTeamWindow(owner(), tid, 3));
  ASSERT_TRUE(OpenTeamWindow(first(), tid, 3));
  ASSERT_TRUE(OpenTeamWindow(second(), tid, 3));

  // What each side sees, by role.
  EXPECT_EQ(L"数学小组", owner()->Text(info, L"team_name"));
  EXPECT_EQ(L"数学小组 intro", owner()->Text(info, L"team_intro"));
  EXPECT_EQ(W(tid), owner()->Text(info, L"team_id"));
  EXPECT_EQ(L"群资料", owner()->Text(info, L"title"));
  EXPECT_EQ(L"Team information", second()->Text(info, L"title"));
  EXPECT_TRUE(owner()->Visible(info, L"dismiss"));
  EXPECT_FALSE(owner()->Visible(info, L"quit"));
  EXPECT_TRUE(first()->Visible(info, L"quit"));
  EXPECT_FALSE(first()->Visible(info, L"dismiss"));
  EXPECT_TRUE(first()->Visible(info, W(std::string(kOwner) + "/admin")));
  EXPECT_FALSE(first()->Visible(info, W(std::string(kFirst) + "/admin")));
  Screenshot(owner(), info, L"team_info_zh");
  Screenshot(second(), info, L"team_info_en");

  // A saved change reaches the members' windows.
  owner()->Type(info, L"team_name", L"A班");
  owner()->Click(info, L"confirm");
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !owner()->HasWindow(info); }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return first()->Text(info, L"team_name") == L"数学小组A班"; }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return second()->Text(info, L"team_name") == L"数学小组A班"; }));

  // A save the server refuses (a name longer than it keeps) says so and
  // leaves the window open.
  ASSERT_TRUE(OpenTeamWindow(owner(), tid, 3));
  owner()->Type(info, L"team_name", std::wstring(300, L'x'));
  owner()->Click(info, L"confirm");
  Confirm(owner(), L"保存群资料失败，请稍后再试");
  EXPECT_TRUE(owner()->HasWindow(info));
  owner()->Close(info);
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return !owner()->HasWindow(info); }));
  ASSERT_TRUE(OpenTeamWindow(owner(), tid, 3));

  // The owner makes the first member a manager and gives it a team card.
  const std::wstring first_tile = W(kFirst);
  const std::wstring second_tile = W(kSecond);
  const std::wstring owner_tile = W(kOwner);
  const RemoteWindow card{L"MemberManagerForm", W(tid + "#" + kFirst)};
  owner()->Click(info, first_tile + L"/head_image");
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->HasWindow(card); }));
  EXPECT_TRUE(owner()->Visible(card, L"privilege_panel"));
  Screenshot(owner(), card, L"member_manager_zh");
  owner()->Click(card, L"manager");
  owner()->Type(card, L"team_card", L"小明");
  owner()->Click(card, L"confirm");
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !owner()->HasWindow(card); }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return first()->Visible(info, first_tile + L"/admin"); }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return second()->Visible(info, first_tile + L"/admin"); }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return second()->Text(info, first_tile + L"/show_name") == L"小明"; }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return owner()->Text(info, first_tile + L"/show_name") == L"小明"; }));

  // Clearing a card is refused before anything is sent: the role stays.
  owner()->Click(info, first_tile + L"/head_image");
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->HasWindow(card); }));
  owner()->Click(card, L"member");
  owner()->Key(card, L"team_card", VK_END);
  owner()->Key(card, L"team_card", VK_BACK);
  owner()->Key(card, L"team_card", VK_BACK);
  owner()->Click(card, L"confirm");
  Confirm(owner(), L"群昵称不能为空");
  EXPECT_TRUE(owner()->HasWindow(card));
  owner()->Close(card);
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return !owner()->HasWindow(card); }));
  ::Sleep(1000);
  EXPECT_TRUE(second()->Visible(info, first_tile + L"/admin"));

  // Ownership moves only after the owner confirmed, and the creator's mark
  // moves with it on every member's window.
  owner()->Click(info, first_tile + L"/head_image");
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->HasWindow(card); }));
  owner()->Click(card, L"owner");
  owner()->Click(card, L"confirm");
  Confirm(owner(), L"确定要把群主转让给 hteam同学1 吗？", false);
  EXPECT_TRUE(owner()->HasWindow(card));
  owner()->Click(card, L"confirm");
  Confirm(owner(), L"确定要把群主转让给 hteam同学1 吗？");
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return first()->Visible(info, L"dismiss"); }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !second()->Visible(info, owner_tile + L"/admin"); }));
  EXPECT_TRUE(second()->Visible(info, first_tile + L"/admin"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return owner()->Visible(info, L"quit"); }));
  EXPECT_FALSE(first()->Visible(info, owner_tile + L"/admin"));
  EXPECT_FALSE(owner()->Visible(info, owner_tile + L"/admin"));

  // The new owner removes a member after a question; "取消" keeps it.
  first()->Click(info, second_tile);
  ASSERT_TRUE(first()->Visible(info, second_tile + L"/btn_delete"));
  first()->Click(info, second_tile + L"/btn_delete");
  Confirm(first(), L"确实要删除该成员吗？", false);
  first()->Click(info, second_tile);
  first()->Click(info, second_tile + L"/btn_delete");
  Confirm(first(), L"确实要删除该成员吗？");
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !Contains(owner()->Children(info, L"user_list"), kSecond); }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !second()->HasWindow(info); }));
  EXPECT_FALSE(Contains(first()->Children(info, L"user_list"), kSecond));

  // The former owner leaves and the new one dismisses, each after a question.
  owner()->Click(info, L"quit");
  Confirm(owner(), L"确定要退出该群吗？");
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !owner()->HasWindow(info); }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !Contains(first()->Children(info, L"user_list"), kOwner); }));
  first()->Click(info, L"dismiss");
  Confirm(first(), L"确定要解散该群吗？解散后所有成员都将离开。");
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !first()->HasWindow(info); }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !TeamOf(first(), tid)["cached"].asBool(); }));
}

TEST_F(TeamWindowsProcessTest, ApplicationsWaitTheirTurnAndInvitationsAreAnswered) {
  const std::string tid = CreateTeam("申请小组", {}, 1, 0);
  ASSERT_FALSE(tid.empty());
  ASSERT_TRUE(owner()->Action("team_open_events")["ok"].asBool());
  const RemoteWindow events{L"TeamEventForm", L"TeamEventForm"};
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->HasWindow(events); }));

  // Two applications: the second waits behind the first in the one window
  // of the team.
  Json::Value args;
  args["tid"] = tid;
  ASSERT_TRUE(first()->Action("team_apply", args)["ok"].asBool());
  const RemoteWindow requests{L"TeamNotifyForm", W(tid)};
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->HasWindow(requests); }));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] {
    return owner()->Text(requests, L"re_ask_join") == L"hteam同学1 申请加入群 申请小组";
  }));
  ASSERT_TRUE(second()->Action("team_apply", args)["ok"].asBool());
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->Visible(requests, L"waiting"); }));
  EXPECT_EQ(L"还有 1 条请求", owner()->Text(requests, L"waiting"));
  EXPECT_EQ(L"hteam同学1 申请加入群 申请小组", owner()->Text(requests, L"re_ask_join"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return owner()->Children(events, L"event_list").size() == 2; }));
  Screenshot(owner(), requests, L"team_notify_zh");
  Screenshot(owner(), events, L"team_events_zh");

  owner()->Click(requests, L"btn_ask_yes");
  ASSERT_TRUE(RemoteClient::WaitUntil([&] {
    return owner()->Text(requests, L"re_ask_join") == L"hteam同学2 申请加入群 申请小组";
  }));
  EXPECT_FALSE(owner()->Visible(requests, L"waiting"));
  owner()->Click(requests, L"btn_ask_no");
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !owner()->HasWindow(requests); }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return TeamOf(first(), tid)["cached"].asBool(); }));
  // The refused applicant hears of it in its own request window.
  const RemoteWindow refused{L"TeamNotifyForm", W(tid)};
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return second()->Visible(refused, L"page_reject"); }));
  Screenshot(second(), refused, L"team_notify_en");
  second()->Click(refused, L"btn_ok");
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !second()->HasWindow(refused); }));
  ASSERT_TRUE(OpenTeamWindow(owner(), tid, 2));
  EXPECT_TRUE(Contains(owner()->Children(InfoWindow(tid), L"user_list"), kFirst));

  // Invitations to a team whose invitees must agree: one accepts, one
  // declines, and the owner learns of the refusal.
  const std::string invited = CreateTeam("邀请小组", {kFirst, kSecond}, 0, 0);
  ASSERT_FALSE(invited.empty());
  const RemoteWindow invitation{L"TeamNotifyForm", W(invited)};
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return first()->Visible(invitation, L"page_invite"); }));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return second()->Visible(invitation, L"page_invite"); }));
  EXPECT_EQ(L"群 邀请小组 管理员邀请你加入群", first()->Text(invitation, L"re_invite"));
  first()->Click(invitation, L"btn_accept");
  second()->Click(invitation, L"btn_reject");
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return TeamOf(first(), invited)["cached"].asBool(); }));
  const RemoteWindow declined{L"TeamNotifyForm", W(invited)};
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->Visible(declined, L"page_reject"); }));
  EXPECT_EQ(L"hteam同学2 拒绝加入群 邀请小组", owner()->Text(declined, L"re_reject"));
  owner()->Click(declined, L"btn_ok");
  ASSERT_TRUE(OpenTeamWindow(owner(), invited, 2));
  const std::vector<std::wstring> tiles = owner()->Children(InfoWindow(invited), L"user_list");
  EXPECT_TRUE(Contains(tiles, kFirst));
  EXPECT_FALSE(Contains(tiles, kSecond));
}

TEST_F(TeamWindowsProcessTest, AnnouncementsKeepTheEarlierOnesAndCustomNotificationsArrive) {
  const std::string tid = CreateTeam("公告小组", {kFirst, kSecond}, 0, 1);
  ASSERT_FALSE(tid.empty());
  Json::Value args;
  args["tid"] = tid;
  const RemoteWindow broad{L"BroadForm", W(tid)};
  ASSERT_TRUE(owner()->Action("team_open_broad", args)["ok"].asBool());
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->HasWindow(broad); }));
  EXPECT_EQ(L"发布到：公告小组", owner()->Text(broad, L"team_name"));
  owner()->Type(broad, L"re_title", L"   ");
  owner()->Click(broad, L"commit");
  EXPECT_TRUE(owner()->Visible(broad, L"error_1"));
  EXPECT_EQ(L"标题不可为空", owner()->Text(broad, L"error_1"));
  owner()->Type(broad, L"re_title", L"第一次");
  EXPECT_FALSE(owner()->Visible(broad, L"error_1"));
  owner()->Click(broad, L"commit");
  EXPECT_EQ(L"公告内容不可为空", owner()->Text(broad, L"error_2"));
  owner()->Type(broad, L"re_content", L"周一考试");
  Screenshot(owner(), broad, L"broad_zh");
  owner()->Click(broad, L"commit");
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return !owner()->HasWindow(broad); }));

  // An ordinary member may not change the team: the editor says so and
  // keeps the text.
  ASSERT_TRUE(second()->Action("team_open_broad", args)["ok"].asBool());
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return second()->HasWindow(broad); }));
  EXPECT_EQ(L"Publish to: 公告小组", second()->Text(broad, L"team_name"));
  second()->Type(broad, L"re_title", L"Member");
  second()->Type(broad, L"re_content", L"Bring a pencil");
  Screenshot(second(), broad, L"broad_en");
  second()->Click(broad, L"commit");
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return second()->HasWindow(kMsgBox); }));
  EXPECT_EQ(L"The announcement was not published", second()->Text(kMsgBox, L"content"));
  second()->Click(kMsgBox, L"btn_yes");
  EXPECT_EQ(L"Member", second()->Text(broad, L"re_title"));
  second()->Close(broad);

  ASSERT_TRUE(owner()->Action("team_open_broad", args)["ok"].asBool());
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->HasWindow(broad); }));
  owner()->Type(broad, L"re_title", L"Second");
  owner()->Type(broad, L"re_content", L"Bring a pencil");
  owner()->Click(broad, L"commit");
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return !owner()->HasWindow(broad); }));

  // Every member's client holds both announcements, the earlier first.
  Json::Value list;
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    Json::Value team = TeamOf(first(), tid)["team"];
    Json::Reader().parse(team["announcement"].asString(), list);
    return list.isArray() && list.size() == 2;
  }));
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ("第一次", list[0]["title"].asString());
  EXPECT_EQ("周一考试", list[0]["content"].asString());
  EXPECT_EQ(kOwner, list[0]["creator"].asString());
  EXPECT_EQ("Second", list[1]["title"].asString());
  EXPECT_EQ(kOwner, list[1]["creator"].asString());
  EXPECT_LT(list[1]["time"].asInt64(), 100000000000LL);  // seconds, not milliseconds

  // Custom notifications: one-to-one kept and online only, and to the team.
  ASSERT_TRUE(first()->Action("team_open_events")["ok"].asBool());
  const RemoteWindow events{L"TeamEventForm", L"TeamEventForm"};
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return first()->HasWindow(events); }));
  const RemoteWindow composer{L"CustomMsgForm", L"CustomMsgForm"};
  Json::Value p2p;
  p2p["id"] = kFirst;
  p2p["type"] = 0;
  p2p["name"] = "hteam同学1";
  ASSERT_TRUE(owner()->Action("team_open_custom", p2p)["ok"].asBool());
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->HasWindow(composer); }));
  EXPECT_EQ(L"发送给 hteam同学1", owner()->Text(composer, L"receiver"));
  owner()->Type(composer, L"re_attach", L"保存的通知");
  Screenshot(owner(), composer, L"custom_msg_zh");
  owner()->Click(composer, L"btn_send");
  EXPECT_EQ(L"", owner()->Text(composer, L"re_attach"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return first()->Children(events, L"custom_list").size() == 1; }));
  owner()->Click(composer, L"msg_mode");
  owner()->Type(composer, L"re_attach", L"在线通知");
  owner()->Click(composer, L"btn_send");
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return first()->Children(events, L"custom_list").size() == 2; }));
  std::vector<std::wstring> rows = first()->Children(events, L"custom_list");
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ(L"【在线通知】\r【内容】在线通知", first()->Text(events, rows[0] + L"/text"));
  EXPECT_EQ(L"【内容】保存的通知", first()->Text(events, rows[1] + L"/text"));

  Json::Value team;
  team["id"] = tid;
  team["type"] = 1;
  team["name"] = "公告小组";
  ASSERT_TRUE(second()->Action("team_open_custom", team)["ok"].asBool());
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return second()->HasWindow(composer); }));
  Screenshot(second(), composer, L"custom_msg_en");
  second()->Type(composer, L"re_attach", L"to the team");
  second()->Click(composer, L"btn_send");
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return first()->Children(events, L"custom_list").size() == 3; }));
  rows = first()->Children(events, L"custom_list");
  ASSERT_EQ(3u, rows.size());
  EXPECT_EQ(L"【在线通知】\r【内容】to the team", first()->Text(events, rows[0] + L"/text"));
  EXPECT_EQ(L"公告小组->hteam同学2", first()->Text(events, rows[0] + L"/sender_name"));
  Screenshot(first(), events, L"team_events_custom_zh");
}

}  // namespace
}  // namespace app_test
