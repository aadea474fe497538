// The team windows of three client processes against the local service:
// the owner edits the team and manages its members, applications and
// invitations are answered, announcements and custom notifications go out;
// every other client's windows and chats follow.
#include "gui/team_info/test/team_clients_fixture.h"

namespace app_test {
namespace {

class TeamWindowsProcessTest : public TeamClientsTest {};

TEST_F(TeamWindowsProcessTest, OwnerEditsTheTeamAndManagesMembersAndEveryWindowFollows) {
  const std::string tid = CreateTeam("数学小组", {kFirst, kSecond}, 0, 1);
  ASSERT_FALSE(tid.empty());
  const RemoteWindow info = InfoWindow(tid);
  ASSERT_TRUE(OpenTeamWindow(owner(), tid, 3));
  ASSERT_TRUE(OpenTeamWindow(first(), tid, 3));
  ASSERT_TRUE(OpenTeamWindow(second(), tid, 3));

  // What each side sees, by role: the advanced team's head image, intro and
  // rules are there.
  EXPECT_EQ(L"数学小组", owner()->Text(info, L"team_name"));
  EXPECT_TRUE(owner()->Visible(info, L"head_image"));
  EXPECT_TRUE(owner()->Visible(info, L"team_info_fields"));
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
  // An ordinary member opens only the own card, without privileges.
  const RemoteWindow own_card{L"MemberManagerForm", W(tid + "#" + kSecond)};
  second()->Click(info, W(kSecond) + L"/head_image");
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return second()->HasWindow(own_card); }));
  EXPECT_FALSE(second()->Visible(own_card, L"privilege_panel"));
  Screenshot(second(), own_card, L"member_manager_en");
  second()->Close(own_card);

  // A saved change reaches the members' windows.
  owner()->Type(info, L"team_name", L"A班");
  owner()->Click(info, L"confirm");
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !owner()->HasWindow(info); }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return first()->Text(info, L"team_name") == L"数学小组A班"; }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return second()->Text(info, L"team_name") == L"数学小组A班"; }));
  for (RemoteClient* client : {owner(), first(), second()}) {
    EXPECT_TRUE(RemoteClient::WaitUntil(
        [&] { return client->Text(Chats(), InChat(tid, L"label_title")) == L"数学小组A班"; }));
  }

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
  // Every chat's member panel shows the new manager's mark and card.
  for (RemoteClient* client : {owner(), first(), second()}) {
    EXPECT_TRUE(RemoteClient::WaitUntil(
        [&] { return client->Visible(Chats(), InChat(tid, first_tile + L"/icon_admin")); }));
    EXPECT_TRUE(RemoteClient::WaitUntil(
        [&] { return client->Text(Chats(), InChat(tid, first_tile + L"/member_name")) == L"小明"; }));
  }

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
  // Nothing went out: the service's next change (the transfer below) is
  // the next one the others see.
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
  // The chats' member panels move the mark too.
  for (RemoteClient* client : {owner(), first(), second()}) {
    EXPECT_TRUE(RemoteClient::WaitUntil(
        [&] { return !client->Visible(Chats(), InChat(tid, owner_tile + L"/icon_admin")); }));
    EXPECT_TRUE(client->Visible(Chats(), InChat(tid, first_tile + L"/icon_admin")));
  }

  // The new owner removes a member after a question; "取消" keeps it.
  first()->Hover(info, second_tile);
  ASSERT_TRUE(first()->Visible(info, second_tile + L"/btn_delete"));
  first()->Click(info, second_tile + L"/btn_delete");
  Confirm(first(), L"确实要删除该成员吗？", false);
  first()->Hover(info, second_tile);
  first()->Click(info, second_tile + L"/btn_delete");
  Confirm(first(), L"确实要删除该成员吗？");
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !Contains(owner()->Children(info, L"user_list"), kSecond); }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !second()->HasWindow(info); }));
  EXPECT_FALSE(Contains(first()->Children(info, L"user_list"), kSecond));
  // The remaining chats drop the member; the removed member's chat turns
  // read-only.
  for (RemoteClient* client : {owner(), first()}) {
    EXPECT_TRUE(RemoteClient::WaitUntil(
        [&] { return !Contains(client->Children(Chats(), InChat(tid, L"member_list")), kSecond); }));
  }
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return LeaveTipShown(second(), tid); }));
  EXPECT_TRUE(InputRefused(second(), tid));
  EXPECT_FALSE(InputRefused(first(), tid));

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

  // The same member's cards of the two teams are two windows, each of its
  // own team.
  const RemoteWindow applied_card{L"MemberManagerForm", W(tid + "#" + kFirst)};
  const RemoteWindow invited_card{L"MemberManagerForm", W(invited + "#" + kFirst)};
  ASSERT_TRUE(OpenTeamWindow(owner(), tid, 2));
  owner()->Click(InfoWindow(tid), W(kFirst) + L"/head_image");
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->HasWindow(applied_card); }));
  owner()->Click(InfoWindow(invited), W(kFirst) + L"/head_image");
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->HasWindow(invited_card); }));
  EXPECT_TRUE(owner()->HasWindow(applied_card));
  EXPECT_EQ(L"申请小组", owner()->Text(applied_card, L"team_name"));
  EXPECT_EQ(L"邀请小组", owner()->Text(invited_card, L"team_name"));
  owner()->Close(applied_card);
  owner()->Close(invited_card);

  // So are the announcement editors: text typed for one team stays in its
  // own editor while the other team's is open.
  const RemoteWindow applied_broad{L"BroadForm", W(tid)};
  const RemoteWindow invited_broad{L"BroadForm", W(invited)};
  for (const std::string& team : {tid, invited}) {
    owner()->Click(Chats(), L"merge_list/" + W(team));
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->Visible(Chats(), InChat(team, L"btn_new_broad")); }));
    owner()->Click(Chats(), InChat(team, L"btn_new_broad"));
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->HasWindow(RemoteWindow{L"BroadForm", W(team)}); }));
    if (team == tid) owner()->Type(applied_broad, L"re_title", L"只给申请小组");
  }
  EXPECT_EQ(L"发布到：申请小组", owner()->Text(applied_broad, L"team_name"));
  EXPECT_EQ(L"发布到：邀请小组", owner()->Text(invited_broad, L"team_name"));
  EXPECT_EQ(L"只给申请小组", owner()->Text(applied_broad, L"re_title"));
  EXPECT_EQ(L"", owner()->Text(invited_broad, L"re_title"));
}

// The announcement list of a team chat as one line per announcement.
std::wstring Lines(std::wstring text) {
  text.erase(std::remove(text.begin(), text.end(), L'\n'), text.end());
  return text;
}

TEST_F(TeamWindowsProcessTest, AnnouncementsKeepTheEarlierOnesAndCustomNotificationsArrive) {
  const std::string tid = CreateTeam("公告小组", {kFirst, kSecond}, 0, 1);
  ASSERT_FALSE(tid.empty());
  for (RemoteClient* client : {owner(), first(), second()}) ASSERT_TRUE(OpenTeamChat(client, tid, 3));
  // Only the owner and managers are offered a new announcement.
  EXPECT_FALSE(second()->Visible(Chats(), InChat(tid, L"btn_new_broad")));
  const RemoteWindow broad{L"BroadForm", W(tid)};
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->Visible(Chats(), InChat(tid, L"btn_new_broad")); }));
  owner()->Click(Chats(), InChat(tid, L"btn_new_broad"));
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
  for (RemoteClient* client : {owner(), first(), second()}) {
    EXPECT_TRUE(RemoteClient::WaitUntil(
        [&] { return client->Text(Chats(), InChat(tid, L"re_broad")) == L"第一次 : 周一考试"; }));
  }

  // A manager gets the editor; once the rights are gone again, publishing
  // is refused, and the editor says so and keeps the text.
  const RemoteWindow info = InfoWindow(tid);
  ASSERT_TRUE(OpenTeamWindow(owner(), tid, 3));
  const RemoteWindow card{L"MemberManagerForm", W(tid + "#" + kSecond)};
  auto make = [&](const wchar_t* role) {
    owner()->Click(info, W(kSecond) + L"/head_image");
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->HasWindow(card); }));
    owner()->Click(card, role);
    owner()->Click(card, L"confirm");
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return !owner()->HasWindow(card); }));
  };
  make(L"manager");
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return second()->Visible(Chats(), InChat(tid, L"btn_new_broad")); }));
  second()->Click(Chats(), InChat(tid, L"btn_new_broad"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return second()->HasWindow(broad); }));
  EXPECT_EQ(L"Publish to: 公告小组", second()->Text(broad, L"team_name"));
  second()->Type(broad, L"re_title", L"Manager");
  second()->Type(broad, L"re_content", L"Bring a pencil");
  Screenshot(second(), broad, L"broad_en");
  make(L"member");
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return !second()->Visible(Chats(), InChat(tid, L"btn_new_broad")); }));
  second()->Click(broad, L"commit");
  Confirm(second(), L"The announcement was not published");
  EXPECT_EQ(L"Manager", second()->Text(broad, L"re_title"));
  second()->Close(broad);

  owner()->Click(Chats(), InChat(tid, L"btn_new_broad"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->HasWindow(broad); }));
  owner()->Type(broad, L"re_title", L"Second");
  owner()->Type(broad, L"re_content", L"Bring a pencil");
  owner()->Click(broad, L"commit");
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return !owner()->HasWindow(broad); }));

  // Every member's chat shows both announcements, the earlier first, and
  // the other members' clients hold who wrote them and when.
  for (RemoteClient* client : {owner(), first(), second()}) {
    EXPECT_TRUE(RemoteClient::WaitUntil([&] {
      return Lines(client->Text(Chats(), InChat(tid, L"re_broad"))) == L"第一次 : 周一考试\rSecond : Bring a pencil";
    }));
  }
  for (RemoteClient* client : {first(), second()}) {
    Json::Value list;
    Json::Reader().parse(TeamOf(client, tid)["team"]["announcement"].asString(), list);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ("第一次", list[0]["title"].asString());
    EXPECT_EQ("周一考试", list[0]["content"].asString());
    EXPECT_EQ(kOwner, list[0]["creator"].asString());
    EXPECT_EQ("Second", list[1]["title"].asString());
    EXPECT_EQ(kOwner, list[1]["creator"].asString());
    EXPECT_LE(list[0]["time"].asInt64(), list[1]["time"].asInt64());
    EXPECT_LT(list[1]["time"].asInt64(), 100000000000LL);  // seconds, not milliseconds
  }

  // Custom notifications from the chats' tool bars: one-to-one kept and
  // online only, and to the team.
  ASSERT_TRUE(first()->Action("team_open_events")["ok"].asBool());
  const RemoteWindow events{L"TeamEventForm", L"TeamEventForm"};
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return first()->HasWindow(events); }));
  const RemoteWindow composer{L"CustomMsgForm", L"CustomMsgForm"};
  // The first member writes in the team chat; the owner opens the member's
  // card from that message's head image and its chat from the card.
  ASSERT_TRUE(Write(first(), tid, L"老师，我私信您"));
  ASSERT_TRUE(OpenCardFromChat(owner(), tid, kFirst));
  ASSERT_TRUE(owner()->Click(Card(), L"start_chat"));
  owner()->Close(Card());
  // The session window now lists two chats; the user picks the new one.
  const std::wstring p2p_tab = L"merge_list/" + W(kFirst);
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->Visible(Chats(), p2p_tab); }));
  owner()->Click(Chats(), p2p_tab);
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->Visible(Chats(), InChat(kFirst, L"btn_custom_msg")); }));
  owner()->Click(Chats(), InChat(kFirst, L"btn_custom_msg"));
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

  second()->Click(Chats(), InChat(tid, L"btn_custom_msg"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return second()->HasWindow(composer); }));
  EXPECT_EQ(L"To 公告小组", second()->Text(composer, L"receiver"));
  Screenshot(second(), composer, L"custom_msg_en");
  second()->Type(composer, L"re_attach", L"to the team");
  second()->Click(composer, L"btn_send");
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return first()->Children(events, L"custom_list").size() == 3; }));
  rows = first()->Children(events, L"custom_list");
  ASSERT_EQ(3u, rows.size());
  EXPECT_EQ(L"【在线通知】\r【内容】to the team", first()->Text(events, rows[0] + L"/text"));
  EXPECT_EQ(L"公告小组->hteam同学2", first()->Text(events, rows[0] + L"/sender_name"));
  first()->Click(events, L"tab_custom");
  Screenshot(first(), events, L"team_events_custom_zh");
}

}  // namespace
}  // namespace app_test
