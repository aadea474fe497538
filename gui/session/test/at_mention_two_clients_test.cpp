// A mention between two client processes against the local service. This
// program is the lesson's teacher (A) with its real session windows; the
// student "张三丰" (B) is the driven client, a process of its own. In their
// discussion group A types "@zsf", chooses B with Return, writes and sends,
// then writes on until the message has left B's view. B's chat shows the
// "@me" bar with A's name and the text; B clicks it and the list scrolls
// back until the message is in view, and the bar goes.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <string>

#include "app/test/app_test_support.h"
#include "app/test/driven/remote_client.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/at_list_form.h"
#include "gui/session/at_list_item.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/session_manager.h"
#include "gui/session/test/session_test_support.h"
#include "gui/session/test/two_clients_fixture.h"
#include "sdk/team.h"
#include "ui/box/list_box.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {
namespace {

using app_test::RemoteClient;
using app_test::RemoteWindow;
using app_test::RunOnUiThread;
using session_test::Box;
using session_test::Form;

using session_test::kRemoteSession;

AtlistForm* AtForm(const std::string& tid) {
  return dynamic_cast<AtlistForm*>(
      WindowsManager::GetInstance()->GetWindow(AtlistForm::kClassName, vbase::UTF8ToUTF16(tid)));
}

using session_test::RemoteState;

// The message as B's list has it, null when it has not arrived.
Json::Value RemoteMessage(const Json::Value& state, const std::string& client_id) {
  for (const Json::Value& m : state["messages"]) {
    if (m["id"].asString() == client_id) return m;
  }
  return Json::Value();
}

bool InView(const Json::Value& state, const Json::Value& message) {
  const int y = state["scroll_y"].asInt();
  return message["top"].asInt() >= y && message["bottom"].asInt() <= y + state["list_height"].asInt();
}

class AtMentionTwoClientsTest : public session_test::TwoClientsTest {
 protected:
  void SetUp() override { StartLesson("attwo"); }
};

TEST_F(AtMentionTwoClientsTest, MentionChosenByPinyinShowsTheBarOnTheOtherClientWhichScrollsToIt) {
  const std::string b = lesson_.student;
  std::string tid;
  RunOnUiThread([&] {
    vel::TeamInfo info;
    info.SetName("张老师答疑");
    info.SetType(vel::kVELTeamTypeNormal);
    vel::Team::CreateTeamAsync(info, {b, "attwo_s2"}, "", [&tid](const vel::TeamEvent& event) {
      if (event.res_code == vel::kVELResSuccess) tid = event.team_id;
    });
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !tid.empty(); }));

  // A greets first: the greeting opens the group's chat on B, whose user
  // brings it forward, and B knows A's name when the mention comes.
  RunOnUiThread([&] {
    SessionManager::GetInstance()->OpenSessionBox(1, false, tid);
    ASSERT_NE(Form(), nullptr);
    ::ShowWindow(Form()->GetHWND(), SW_SHOWNOACTIVATE);
    session_test::TypeAndReturn(Form(), L"大家好");
  });
  Json::Value state;
  ASSERT_TRUE(RemoteClient::WaitUntil([&] {
    state = RemoteState(&remote_, tid);
    return state["messages"].size() == 1u && state["title"].asString() == "张老师答疑";
  })) << state.toStyledString();
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return remote_.HasWindow(kRemoteSession); }));
  ASSERT_TRUE(session_test::BringRemoteChatForward(&remote_, tid));

  // A: "@zsf" leaves only 张三丰; Return puts the name into the input.
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        AtlistForm* list = AtForm(tid);
        if (!list || list->list()->GetCount() != 2) return false;
        auto* row = dynamic_cast<AtListItem*>(list->list()->GetItemAt(0));
        auto* other = dynamic_cast<AtListItem*>(list->list()->GetItemAt(1));
        return row && other && (row->GetShowName() == L"张三丰" || other->GetShowName() == L"张三丰");
      },
      3000));
  RunOnUiThread([&] {
    SessionBox* box = Box(tid);
    box->input_edit()->SetFocus();
    for (wchar_t c : std::wstring(L"@zsf")) ::SendMessageW(Form()->GetHWND(), WM_CHAR, c, 1);
    AtlistForm* list = AtForm(tid);
    ASSERT_TRUE(list->IsShown());
    ASSERT_NE(list->SelectedItem(), nullptr);
    EXPECT_EQ(b, list->SelectedItem()->GetAccountID());
    ::SendMessageW(Form()->GetHWND(), WM_KEYDOWN, VK_RETURN, 1);
    ::SendMessageW(Form()->GetHWND(), WM_CHAR, VK_RETURN, 1);
    ::SendMessageW(Form()->GetHWND(), WM_KEYUP, VK_RETURN, 0xC0000001);
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return Box(tid)->input_edit()->GetText() == L"@张三丰 "; }));
  std::string mention_id;
  RunOnUiThread([&] {
    session_test::TypeAndReturn(Form(), L"第三题看一下");
    mention_id = Box(tid)->bubbles_in_order().back()->GetMessageRecord().client_msg_id;
    // Enough to push the mention out of B's view.
    for (int i = 1; i <= 20; ++i) session_test::TypeAndReturn(Form(), L"补充说明第 " + std::to_wstring(i) + L" 条");
  });
  ASSERT_FALSE(mention_id.empty());

  // B: the bar names A and shows the text; the message is out of view.
  ASSERT_TRUE(RemoteClient::WaitUntil([&] {
    state = RemoteState(&remote_, tid);
    return state["messages"].size() == 22u;
  })) << state.toStyledString();
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return remote_.Visible(kRemoteSession, L"btn_at_me"); }));
  EXPECT_EQ(L"attwo老师 : ", remote_.Text(kRemoteSession, L"btn_at_me/sender_name"));
  EXPECT_EQ(L"@张三丰 第三题看一下", remote_.Text(kRemoteSession, L"btn_at_me/msg_body"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] {
    state = RemoteState(&remote_, tid);
    const Json::Value last = state["messages"][state["messages"].size() - 1];
    return InView(state, last);
  })) << state.toStyledString();
  EXPECT_FALSE(InView(state, RemoteMessage(state, mention_id))) << state.toStyledString();

  // B clicks the bar: the list scrolls back to the message; the bar goes.
  ASSERT_TRUE(remote_.Click(kRemoteSession, L"btn_at_me"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    state = RemoteState(&remote_, tid);
    return InView(state, RemoteMessage(state, mention_id));
  })) << state.toStyledString();
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !remote_.Visible(kRemoteSession, L"btn_at_me"); }));
}

}  // namespace
}  // namespace vel_comp
