// Three client processes against the local service for the team tests: the
// lesson's teacher owns the teams, two students are their members (the
// second one in English). Teams are created and applications sent through
// named actions (the client has no window for either); a team chat is
// opened by name (the client has no session list), and everything else,
// cards and the chats they open included, is clicked and typed in the
// clients' windows.
#ifndef GUI_TEAM_INFO_TEST_TEAM_CLIENTS_FIXTURE_H_
#define GUI_TEAM_INFO_TEST_TEAM_CLIENTS_FIXTURE_H_

#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/driven/client_copy.h"
#include "app/test/driven/remote_client.h"
#include "app/test/login_test_support.h"
#include "base/util/unicode_conversion.h"

namespace app_test {

inline std::wstring W(const std::string& text) { return vbase::UTF8ToUTF16(text); }

inline bool Contains(const std::vector<std::wstring>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), W(name)) != names.end();
}

// What the team tests and the whole-chat scenario read and do on a driven
// client's team windows and chats.
constexpr const wchar_t* kInfoClass = L"TeamInfoFormClassName";

inline RemoteWindow MsgBox() { return RemoteWindow{L"MsgBox", L""}; }
inline RemoteWindow Classroom() { return RemoteWindow{L"ChatroomForm", L""}; }
inline RemoteWindow Chats() { return RemoteWindow{L"SesssionForm", L"SesssionForm"}; }
inline RemoteWindow InfoWindow(const std::string& tid) { return RemoteWindow{kInfoClass, W(tid)}; }
inline RemoteWindow Card() { return RemoteWindow{L"ProfileForm", L"ProfileForm"}; }
// A control of a chat in the client's session window (its tab in the
// window's list bears the same name as the chat).
inline std::wstring InChat(const std::string& id, const std::wstring& control) {
  return L"session_box_tab/" + W(id) + L"/" + control;
}

// Opens the team's chat on |client| and waits for its |members| rows.
inline bool OpenTeamChat(RemoteClient* client, const std::string& tid, size_t members) {
  Json::Value args;
  args["id"] = tid;
  args["type"] = 1;
  if (!client->Action("session_open", args)["ok"].asBool()) return false;
  return RemoteClient::WaitUntil(
      [&] { return client->Children(Chats(), InChat(tid, L"member_list")).size() == members; });
}

// Sends |text| from the chat |id| on |client|, typed and sent with Return.
inline bool Write(RemoteClient* client, const std::string& id, const std::wstring& text) {
  return client->Type(Chats(), InChat(id, L"input_edit"), text) &&
         client->Key(Chats(), InChat(id, L"input_edit"), VK_RETURN);
}

// Opens on |client| the card of |sender| with a click on the head image of
// the last message |sender| wrote in the chat |id|, as the user does.
inline ::testing::AssertionResult OpenCardFromChat(RemoteClient* client, const std::string& id,
                                                   const std::string& sender) {
  std::string row;
  Json::Value args;
  args["id"] = id;
  Json::Value state;
  if (!RemoteClient::WaitUntil([&] {
        state = client->Action("session_state", args);
        for (const Json::Value& m : state["messages"])
          if (m["from"].asString() == sender) row = m["id"].asString();
        return !row.empty();
      }))
    return ::testing::AssertionFailure() << "no message of " << sender << ": " << state.toStyledString();
  const std::wstring head = InChat(id, W(row) + L"/msg_header_button");
  if (!client->Click(Chats(), head)) return ::testing::AssertionFailure() << "no head image to click";
  if (!RemoteClient::WaitUntil([&] { return client->HasWindow(Card()); }))
    return ::testing::AssertionFailure() << "no card after the click on " << vbase::UTF16ToUTF8(head);
  return ::testing::AssertionSuccess();
}

// Opens the team window from the header of the team's open chat, as the
// user does.
inline bool OpenTeamWindowFromChat(RemoteClient* client, const std::string& tid) {
  // The header answers once the chat knows the user is in the team.
  return RemoteClient::WaitUntil([&] {
    if (!client->HasWindow(InfoWindow(tid))) client->Click(Chats(), InChat(tid, L"btn_header"));
    return RemoteClient::WaitUntil([&] { return client->HasWindow(InfoWindow(tid)); }, 2000);
  });
}

// Opens the team's chat and then its team window, and waits for the
// window's member tiles.
inline bool OpenTeamWindow(RemoteClient* client, const std::string& tid, size_t tiles) {
  if (!client->HasWindow(InfoWindow(tid)) && !OpenTeamChat(client, tid, tiles)) return false;
  if (!OpenTeamWindowFromChat(client, tid)) return false;
  return RemoteClient::WaitUntil(
      [&] { return client->Children(InfoWindow(tid), L"user_list").size() == tiles + 1; });
}

// Answers the message box that is open on |client| after checking its text.
inline void Confirm(RemoteClient* client, const std::wstring& text, bool yes = true) {
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return client->HasWindow(MsgBox()); }));
  EXPECT_EQ(text, client->Text(MsgBox(), L"content"));
  client->Click(MsgBox(), yes ? L"btn_yes" : L"btn_no");
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !client->HasWindow(MsgBox()); }));
}

// Whether the team chat on |client| is read-only: typing into its input
// changes nothing.
inline bool InputRefused(RemoteClient* client, const std::string& tid) {
  const std::wstring input = InChat(tid, L"input_edit");
  const std::wstring before = client->Text(Chats(), input);
  client->Type(Chats(), input, L"还在吗");
  return client->Text(Chats(), input) == before;
}
inline bool LeaveTipShown(RemoteClient* client, const std::string& tid) {
  return client->Visible(Chats(), InChat(tid, L"SESSION_TIP_LEAVE"));
}

inline Json::Value TeamOf(RemoteClient* client, const std::string& tid) {
  Json::Value args;
  args["tid"] = tid;
  return client->Action("team_info", args);
}

// With VEL_SCREENSHOT_DIR set, keeps a picture of the window for a person.
inline void Screenshot(RemoteClient* client, const RemoteWindow& window, const std::wstring& name) {
  wchar_t folder[MAX_PATH] = {};
  if (!::GetEnvironmentVariableW(L"VEL_SCREENSHOT_DIR", folder, MAX_PATH)) return;
  SavePng(client->Capture(window, L""), std::wstring(folder) + L"\\" + name + L".png");
}

class TeamClientsTest : public ::testing::Test {
 protected:
  static constexpr const char* kLesson = "hteam";
  static constexpr const char* kOwner = "hteam_t";
  static constexpr const char* kFirst = "hteam_s1";
  static constexpr const char* kSecond = "hteam_s2";  // the English client

  static void SetUpTestSuite() {
    if (!localcloud::testing::Service().ok) return;
    const char* accounts[] = {kOwner, kFirst, kSecond};
    for (int i = 0; i < 3; ++i) {
      copies_[i] = new ClientCopy();
      clients_[i] = new RemoteClient();
      launched_ = clients_[i]->LaunchLesson(copies_[i], accounts[i], "velmora01", kLesson, i == 2) && launched_;
    }
    for (RemoteClient* client : clients_) {
      launched_ = launched_ && RemoteClient::WaitUntil([client] { return client->HasWindow(Classroom()); });
    }
    // Each classroom joins its audio and video room, waiting without a
    // question while the room is not there yet; the team tests start once
    // every join has been taken. A message box then is none of theirs.
    for (int i = 0; i < 3 && launched_; ++i) {
      const std::wstring log = clients_[i]->UserDataFolder(accounts[i]) + L"log.txt";
      if (!RemoteClient::WaitUntil([&log] {
            return app_test::ReadTextFile(log).find("join vchat channel cb 200") != std::string::npos;
          })) {
        setup_error_ += std::string(accounts[i]) + "'s classroom never joined its audio and video room. ";
      }
    }
    for (int i = 0; i < 3 && launched_; ++i) {
      const std::string box = OpenBoxText(clients_[i]);
      if (!box.empty()) setup_error_ += std::string(accounts[i]) + " shows a message box: \"" + box + "\". ";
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
    ASSERT_TRUE(setup_error_.empty()) << setup_error_;
  }
  void TearDown() override {
    // Every box a step expects is answered by that step (Confirm): one
    // still open is a question nobody expected.
    for (RemoteClient* client : clients_) {
      if (!client) continue;
      const std::string box = OpenBoxText(client);
      EXPECT_TRUE(box.empty()) << "an unexpected message box: \"" << box << "\"";
    }
    // Windows left open by a failed step must not confuse the next test.
    for (RemoteClient* client : clients_) {
      if (!client) continue;
      for (const wchar_t* window : {L"MsgBox", L"MenuWnd", L"TeamNotifyForm", L"MemberManagerForm", L"BroadForm",
                                    L"CustomMsgForm", L"TeamEventForm", L"ContactSelectForm", L"ProfileForm",
                                    kInfoClass, L"SesssionForm"}) {
        for (int i = 0; i < 4 && client->HasWindow(RemoteWindow{window, L""}); ++i)
          client->Close(RemoteWindow{window, L""});
      }
    }
  }

  // The text of the message box open on |client|, or empty without one.
  static std::string OpenBoxText(RemoteClient* client) {
    if (!client->HasWindow(MsgBox())) return std::string();
    const std::string text = vbase::UTF16ToUTF8(client->Text(MsgBox(), L"content"));
    return text.empty() ? std::string("(no text)") : text;
  }

  static RemoteClient* owner() { return clients_[0]; }
  static RemoteClient* first() { return clients_[1]; }
  static RemoteClient* second() { return clients_[2]; }

  // Creates an advanced team as the owner and returns its id.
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

  static inline ClientCopy* copies_[3] = {};
  static inline RemoteClient* clients_[3] = {};
  static inline bool launched_ = true;
  static inline std::string setup_error_;
};

}  // namespace app_test

#endif  // GUI_TEAM_INFO_TEST_TEAM_CLIENTS_FIXTURE_H_
