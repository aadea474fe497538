// The driven client as scenario tests use it: a teacher signs in through the
// login window of a client process of its own, typed and clicked from here,
// and the classroom it enters is read back: its title, its member list and
// its painted pixels.
#include <winsock2.h>  // first: the link code needs it before windows.h

#include <gtest/gtest.h>

#include <string>

#include "app/test/driven/remote_client.h"
#include "base/util/unicode_conversion.h"
#include "localcloud/libs/test/standin_harness.h"

namespace app_test {
namespace {

const RemoteWindow kLogin{L"LoginForm", L""};
const RemoteWindow kClassroom{L"ChatroomForm", L""};

std::wstring TitleOf(RemoteClient* client, const std::wstring& window_class) {
  Json::Value reply = client->Call([] {
    Json::Value request;
    request["op"] = "windows";
    return request;
  }());
  for (const Json::Value& window : reply["windows"]) {
    if (window["class"].asString() == std::string(window_class.begin(), window_class.end()) &&
        window["visible"].asBool()) {
      return vbase::UTF8ToUTF16(window["title"].asString());
    }
  }
  return std::wstring();
}

TEST(DrivenClientTest, SignsInThroughItsLoginWindowAndEntersTheClassroom) {
  ASSERT_TRUE(localcloud::testing::Service().ok) << "the local service fixture is not running";
  ClientCopy copy;
  RemoteClient client;
  ASSERT_TRUE(client.Launch(&copy, L""));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return client.HasWindow(kLogin); }));

  client.Type(kLogin, L"username", L"drvself_t");
  client.Type(kLogin, L"password", L"velmora01");
  client.Type(kLogin, L"roomid", L"drvself");
  EXPECT_EQ(L"drvself_t", client.Text(kLogin, L"username"));
  EXPECT_TRUE(client.Visible(kLogin, L"btn_login"));
  EXPECT_FALSE(client.Visible(kLogin, L"no_such_control"));
  const Pixels login = client.Capture(kLogin, L"");
  EXPECT_GT(login.width, 200);
  EXPECT_GT(login.height, 200);
  const RECT button = client.Rect(kLogin, L"btn_login");
  const Pixels button_pixels = client.Capture(kLogin, L"btn_login");
  EXPECT_EQ(button.right - button.left, button_pixels.width);
  EXPECT_EQ(button.bottom - button.top, button_pixels.height);

  ASSERT_TRUE(client.Click(kLogin, L"btn_login"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return client.HasWindow(kClassroom); }));
  EXPECT_EQ(L"房间号：35901", TitleOf(&client, L"ChatroomForm"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    const std::vector<std::wstring> rows = client.Children(kClassroom, L"online_members_list");
    return rows.size() == 1 && rows[0] == L"drvself_t";
  }));
  const Pixels classroom = client.Capture(kClassroom, L"");
  ASSERT_GT(classroom.width, 200);
  // The dark top bar under the room number.
  EXPECT_EQ(0x1F2A44u, classroom.At(classroom.width / 2, 30));

  // Requests the agent cannot run are answered as failures, and the agent
  // goes on.
  Json::Value unknown;
  unknown["op"] = "action";
  unknown["name"] = "no such action";
  EXPECT_FALSE(client.Call(unknown)["ok"].asBool());
  EXPECT_FALSE(client.Click(RemoteWindow{L"NoSuchWindow", L""}, L"x"));
  EXPECT_EQ(L"drvself_t", client.Children(kClassroom, L"online_members_list").at(0));

  // The client's own log, in the account's data folder.
  const std::wstring folder = client.UserDataFolder("drvself_t");
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(std::string::npos, ReadTextFile(folder + L"log.txt").find("drvself_t"));
  client.Close(kClassroom);
  client.WaitForExit(5000);
  ::TerminateProcess(client.process(), 1);
  client.WaitForExit(5000);
  RemoveFolder(folder);
}

}  // namespace
}  // namespace app_test
