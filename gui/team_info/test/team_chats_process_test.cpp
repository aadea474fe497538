// The team chats of three client processes against the local service: a
// friend made from a card in a team chat and a chat started from that card,
// a contact invited through the contact selection, a member muted from the
// owner's member panel, and the chats of a team that a member leaves and
// the owner dismisses. Everything is clicked and typed as the users do.
#include "gui/team_info/test/team_clients_fixture.h"

namespace app_test {
namespace {

class TeamChatsProcessTest : public TeamClientsTest {};

TEST_F(TeamChatsProcessTest, OwnerInvitesAContactThroughTheSelectionAndMutesAMember) {
  // Invitees of this team need not agree, so the invitation makes a member.
  const std::string tid = CreateTeam("邀请禁言组", {kFirst}, 0, 1);
  ASSERT_FALSE(tid.empty());
  // The second student meets the owner in another team's chat, opens the
  // owner's card from the head image of the owner's message and adds the
  // owner as a friend: the card closes on the service's yes.
  const std::string meeting = CreateTeam("相识组", {kSecond}, 0, 1);
  ASSERT_FALSE(meeting.empty());
  ASSERT_TRUE(OpenTeamChat(owner(), meeting, 2));
  ASSERT_TRUE(OpenTeamChat(second(), meeting, 2));
  ASSERT_TRUE(Write(owner(), meeting, L"欢迎新同学"));
  ASSERT_TRUE(OpenCardFromChat(second(), meeting, kOwner));
  EXPECT_TRUE(second()->Visible(Card(), L"add_friend"));
  EXPECT_FALSE(second()->Visible(Card(), L"delete_friend"));
  Screenshot(second(), Card(), L"profile_stranger_en");
  ASSERT_TRUE(second()->Click(Card(), L"add_friend"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return !second()->HasWindow(Card()); }));
  // The card opened again is a friend's; its "start chat" opens the chat
  // with the owner, where the second writes; the owner's chat window opens
  // with the message.
  ASSERT_TRUE(OpenCardFromChat(second(), meeting, kOwner));
  EXPECT_TRUE(second()->Visible(Card(), L"delete_friend"));
  ASSERT_TRUE(second()->Click(Card(), L"start_chat"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return second()->Visible(Chats(), InChat(kOwner, L"input_edit")); }));
  second()->Close(Card());
  ASSERT_TRUE(Write(second(), kOwner, L"Hello, may I join your team?"));
  Json::Value chat;
  chat["id"] = kSecond;
  Json::Value mine;
  mine["id"] = kOwner;
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    const Json::Value state = owner()->Action("session_state", chat);
    for (const Json::Value& m : state["messages"])
      if (m["from"].asString() == kSecond && m["body"].asString() == "Hello, may I join your team?") return true;
    return false;
  })) << "the second's chat: " << second()->Action("session_state", mine).toStyledString();
  Screenshot(second(), Chats(), L"chat_from_card_en");
  ASSERT_TRUE(OpenTeamChat(first(), tid, 2));
  ASSERT_TRUE(OpenTeamWindow(owner(), tid, 2));
  const RemoteWindow info = InfoWindow(tid);
  EXPECT_EQ(L"邀请禁言组", owner()->Text(info, L"team_name"));
  EXPECT_EQ(L"邀请禁言组 intro", owner()->Text(info, L"team_intro"));

  // The invite tile opens the team's contact selection; the friend who is
  // not a member is picked with a click and confirmed.
  owner()->Click(info, L"InviteBtn");
  const RemoteWindow selection{L"ContactSelectForm", W(tid)};
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->HasWindow(selection); }));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return owner()->Visible(selection, W(kSecond)); }));
  owner()->Click(selection, W(kSecond));
  EXPECT_TRUE(RemoteClient::WaitUntil(
      [&] { return Contains(owner()->Children(selection, L"selected_user_list"), kSecond); }));
  Screenshot(owner(), selection, L"contact_select_invite_zh");
  owner()->Click(selection, L"confirm");
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !owner()->HasWindow(selection); }));

  // The new member reaches the owner's tiles and every chat's member panel.
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return Contains(owner()->Children(info, L"user_list"), kSecond); }));
  EXPECT_TRUE(RemoteClient::WaitUntil(
      [&] { return Contains(first()->Children(Chats(), InChat(tid, L"member_list")), kSecond); }));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return TeamOf(second(), tid)["cached"].asBool(); }));
  ASSERT_TRUE(OpenTeamChat(second(), tid, 3));
  ASSERT_TRUE(OpenTeamChat(owner(), tid, 3));

  // The owner mutes the first member from the member panel's menu; the mark
  // follows on every client, and unmuting takes it away again.
  const std::wstring first_row = InChat(tid, W(kFirst));
  const RemoteWindow menu{L"MenuWnd", L""};
  for (bool mute : {true, false}) {
    std::wstring offered;
    auto open = [&] {
      if (!owner()->RightClick(Chats(), first_row) ||
          !RemoteClient::WaitUntil([&] { return owner()->HasWindow(menu); }))
        return false;
      offered = owner()->Text(menu, L"mute_text");
      return true;
    };
    ASSERT_TRUE(owner()->ChooseFromMenu(open, L"mute"));
    EXPECT_EQ(mute ? L"禁言" : L"解除禁言", offered);
    // The menu closes on the choice; the next right-click must not meet it.
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return !owner()->HasWindow(menu); }));
    for (RemoteClient* client : {owner(), first(), second()}) {
      EXPECT_TRUE(RemoteClient::WaitUntil(
          [&] { return client->Visible(Chats(), first_row + L"/icon_mute") == mute; }));
    }
  }
}

TEST_F(TeamChatsProcessTest, LeavingAndDismissingLeaveTheTeamChatsReadOnly) {
  const std::string tid = CreateTeam("解散小组", {kFirst, kSecond}, 0, 1);
  ASSERT_FALSE(tid.empty());
  for (RemoteClient* client : {owner(), first(), second()}) ASSERT_TRUE(OpenTeamChat(client, tid, 3));

  // The first member leaves after the question ("取消" keeps it in); only
  // its own chat becomes read-only.
  ASSERT_TRUE(OpenTeamWindow(first(), tid, 3));
  const RemoteWindow info = InfoWindow(tid);
  first()->Click(info, L"quit");
  Confirm(first(), L"确定要退出该群吗？", false);
  EXPECT_TRUE(first()->HasWindow(info));
  first()->Click(info, L"quit");
  Confirm(first(), L"确定要退出该群吗？");
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return LeaveTipShown(first(), tid); }));
  EXPECT_TRUE(InputRefused(first(), tid));
  EXPECT_TRUE(RemoteClient::WaitUntil(
      [&] { return !Contains(owner()->Children(Chats(), InChat(tid, L"member_list")), kFirst); }));
  EXPECT_TRUE(RemoteClient::WaitUntil(
      [&] { return !Contains(second()->Children(Chats(), InChat(tid, L"member_list")), kFirst); }));
  for (RemoteClient* client : {owner(), second()}) {
    EXPECT_FALSE(LeaveTipShown(client, tid));
    EXPECT_FALSE(InputRefused(client, tid));
  }
  // The header of a chat the user left opens nothing.
  // (The client answers a click once its handlers have run, and the header
  // opens its window there and then.)
  first()->Click(Chats(), InChat(tid, L"btn_header"));
  EXPECT_FALSE(first()->HasWindow(info));

  // The owner dismisses the team after the question: the remaining chats
  // become read-only too.
  ASSERT_TRUE(OpenTeamWindow(owner(), tid, 2));
  owner()->Click(info, L"dismiss");
  Confirm(owner(), L"确定要解散该群吗？解散后所有成员都将离开。");
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !owner()->HasWindow(info); }));
  for (RemoteClient* client : {owner(), second()}) {
    EXPECT_TRUE(RemoteClient::WaitUntil([&] { return LeaveTipShown(client, tid); }));
    EXPECT_TRUE(InputRefused(client, tid));
  }
  Screenshot(second(), Chats(), L"team_chat_dismissed_en");
}

}  // namespace
}  // namespace app_test
