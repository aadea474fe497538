// Runs the binding against the stand-in libraries of the local cloud (the
// vel.dll, vel_chatroom.dll and vel_tools_http.dll beside this program) and
// the running local service: web login, sign-in, room entry and a message
// round trip. Skipped when the
// service's fixture has not started it.
#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

#include "sdk/chatroom.h"
#include "sdk/client.h"
#include "sdk/http_tool.h"
#include "sdk/json_util.h"
#include "sdk/sdk_instance.h"
#include "sdk/test/sdk_test_support.h"

namespace sdk_test {
namespace {

using vel::Client;
using vel_chatroom::ChatRoom;

struct Service {
  std::string link;
  int http_port = 0;
  std::string app_key;
  bool has_lesson = false;  // the seed holds this test's own lesson
  bool ok = false;
};

// This test's lesson in the service's test seed: the tests of the stand-ins
// run at the same time, each signed in to a lesson of its own.
const char kLesson[] = "sdkbinding";
const char kTeacher[] = "sdkbinding_t";

std::string ReadFile(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// The fixture writes the service's ports and seed beside the build's bin folder.
Service ReadService() {
  Service service;
  const std::wstring folder = ProgramFolder() + L"..\\localcloud_service\\";
  std::istringstream ports(ReadFile(folder + L"ports"));
  std::string line;
  while (std::getline(ports, line)) {
    if (line.rfind("link=", 0) == 0)
      service.link = line.substr(5);
    if (line.rfind("http=http://", 0) == 0)
      service.http_port = atoi(line.substr(line.rfind(':') + 1).c_str());
  }
  Json::Value seed;
  vel::ParseJsonText(ReadFile(folder + L"seed.json"), seed);
  service.app_key = vel::JsonAsString(vel::JsonMember(seed, "app_key"));
  for (const Json::Value& lesson : vel::JsonMember(seed, "lessons")) {
    if (vel::JsonAsString(vel::JsonMember(lesson, "lesson_id")) == kLesson)
      service.has_lesson = true;
  }
  service.ok = !service.link.empty() && service.http_port > 0 && !service.app_key.empty();
  return service;
}

// Events from the UI thread and the libraries' threads, in arrival order.
class Events {
 public:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back({event, ::GetCurrentThreadId()});
    arrived_.notify_all();
  }

  // The first event starting with |prefix|; empty after 15 s without one.
  std::pair<std::string, DWORD> WaitFor(const std::string& prefix) {
    std::unique_lock<std::mutex> guard(lock_);
    std::pair<std::string, DWORD> found;
    arrived_.wait_for(guard, std::chrono::seconds(15), [&] {
      for (const auto& event : events_) {
        if (event.first.rfind(prefix, 0) == 0) {
          found = event;
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<std::pair<std::string, DWORD>> events_;
};

Events* g_events = nullptr;

// The lesson login of the login window, through the HTTP tool library. Its
// completion runs on the library's thread.
Json::Value LessonLogin(const Service& service, Events& events, const std::string& user,
                        const std::string& lesson) {
  Json::Value body;
  body["class_lesson_id"] = lesson;
  body["creator"] = "";
  body["password"] = "velmora01";
  body["username"] = user;
  const std::string content = vel::JsonValueToString(body);
  const std::string url = "http://127.0.0.1:" + std::to_string(service.http_port) +
                          "/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1";
  std::mutex lock;
  std::string reply;
  vel_http::HttpRequest request(url, content.data(), content.size(),
                                [&](bool ok, int status, const std::string& text) {
                                  {
                                    std::lock_guard<std::mutex> guard(lock);
                                    reply = text;
                                  }
                                  events.Add("http " + std::to_string(ok) + " " + std::to_string(status));
                                });
  request.AddHeader("Content-Type", "application/json; charset=utf-8");
  request.AddHeader("appKey", service.app_key);
  request.Post();
  const auto done = events.WaitFor("http ");
  EXPECT_EQ("http 1 200", done.first);
  EXPECT_NE(UiThreadId(), done.second);  // the HTTP tool's own thread
  Json::Value result;
  std::lock_guard<std::mutex> guard(lock);
  vel::ParseJsonText(reply, result);
  return result;
}

typedef void(__cdecl* EntryDataCb)(int error_code, const char* result, const char* json_extension,
                                   const void* user_data);
typedef void(__cdecl* RequestEnterFn)(int64_t room_id, const char* json_extension, EntryDataCb cb,
                                      const void* user_data);

std::string g_entry_data;

void __cdecl OnEntryData(int error_code, const char* result, const char*, const void*) {
  g_entry_data = vel::CStringToString(result);
  g_events->Add("entry " + std::to_string(error_code));
}

TEST(StandinTest, SignInEnterRoomAndMessageRoundTrip) {
  const Service service = ReadService();
  if (!service.ok)
    GTEST_SKIP() << "the local service is not running";
  if (!service.has_lesson)
    GTEST_SKIP() << "the service's seed has no lesson " << kLesson;
  EnsureUiThread();
  Events events;
  g_events = &events;

  vel::SDKConfig config;
  config.use_private_server = true;
  config.default_link_address = {service.link};
  ASSERT_TRUE(Client::Init(service.app_key, "Velmora", "", config));
  ASSERT_TRUE(ChatRoom::Init(""));

  // Web login, then sign-in.
  vel_http::Init();
  ASSERT_TRUE(vel_http::IsAvailable());
  const Json::Value lesson = LessonLogin(service, events, kTeacher, kLesson);
  ASSERT_TRUE(vel::JsonAsBool(vel::JsonMember(lesson, "RST"))) << vel::JsonValueToString(lesson);
  const std::string account = vel::JsonAsString(lesson["ACCID"]);
  const int64_t room_id = std::stoll(vel::JsonAsString(lesson["ROOMID"]));
  ASSERT_TRUE(Client::Login(service.app_key, account, vel::JsonAsString(lesson["TOKEN"]),
                            [&](const vel::LoginRes& res) {
                              if (res.login_step == 3 || res.res_code != vel::kVELResSuccess)
                                events.Add("login " + std::to_string(res.res_code));
                            }));
  const auto login = events.WaitFor("login ");
  EXPECT_EQ("login 200", login.first);
  EXPECT_EQ(UiThreadId(), login.second);

  // Room entry with the plugin's entry data.
  vel::CallVelFunction<RequestEnterFn>("vel_plugin_chatroom_request_enter_async", room_id, "",
                                       &OnEntryData, nullptr);
  ASSERT_EQ("entry 200", events.WaitFor("entry ").first);
  ChatRoom::RegEnterCb([&](int64_t room, vel_chatroom::VELChatRoomEnterStep step, int code,
                           const vel_chatroom::ChatRoomInfo& info,
                           const vel_chatroom::ChatRoomMemberInfo& me) {
    if (step == 5)
      events.Add("entered " + std::to_string(code) + " " + std::to_string(info.id) + " " + me.account_id);
  });
  ChatRoom::RegSendMsgAckCb([&](int64_t, int code, const vel_chatroom::ChatRoomMessage& message) {
    events.Add("ack " + std::to_string(code) + " " + message.client_msg_id);
  });
  ASSERT_TRUE(ChatRoom::Enter(room_id, g_entry_data));
  const auto entered = events.WaitFor("entered ");
  EXPECT_EQ("entered 200 " + std::to_string(room_id) + " " + account, entered.first);
  EXPECT_NE(UiThreadId(), entered.second);  // chat-room callbacks stay on the library's thread

  // A message, acknowledged and then found in the room's history.
  ChatRoom::SendMsg(room_id, ChatRoom::CreateRoomMessage(0, "sdk-standin-1", "hello class",
                                                         vel_chatroom::ChatRoomMessageSetting()));
  EXPECT_EQ("ack 200 sdk-standin-1", events.WaitFor("ack ").first);
  vel_chatroom::MsgHistoryQuery query;
  query.limit = 10;
  ChatRoom::GetMsgHistoryOnlineAsync(room_id, query,
                                     [&](int64_t, int code, const std::list<vel_chatroom::ChatRoomMessage>& messages) {
                                       std::string found = "missing";
                                       for (const auto& message : messages) {
                                         if (message.client_msg_id == "sdk-standin-1")
                                           found = message.msg_attach;
                                       }
                                       events.Add("history " + std::to_string(code) + " " + found);
                                     });
  EXPECT_EQ("history 200 hello class", events.WaitFor("history ").first);

  ChatRoom::Exit(room_id);
  Client::Logout(3, [&](vel::VELResCode code) { events.Add("logout " + std::to_string(code)); });
  EXPECT_EQ("logout 200", events.WaitFor("logout ").first);
  ChatRoom::Cleanup();
  Client::Cleanup();
  g_events = nullptr;
}

}  // namespace
}  // namespace sdk_test
