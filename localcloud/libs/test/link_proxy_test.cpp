// The libraries' links through the proxy the proxy window hands them
// (vel_global_set_proxy, vel_chatroom_set_proxy): the sign-in link and the
// room link go through it and carry a class's chat, a proxy that refuses
// or never answers is a sign-in that cannot link, and type none links
// directly again.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "localcloud/libs/common/link_client.h"
#include "localcloud/libs/test/loopback_socket.h"
#include "localcloud/libs/test/proxy_server.h"
#include "localcloud/libs/test/standin_harness.h"
#include "localcloud/protocol/frame.h"

namespace localcloud::testing {
namespace {

constexpr int kProxySocks4a = 5, kProxySocks5 = 6, kProxyHttp = 1;

// Each case has a lesson of its own, so that cases running side by side
// never sign the same account in.
class LinkProxyTest : public ::testing::Test {
 protected:
  explicit LinkProxyTest(const char* lesson_id)
      : lesson(LessonOf(lesson_id)), teacher(lesson.teacher), student(lesson.student) {}
  void SetUp() override {
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    ASSERT_TRUE(teacher.Init(Service().link));
    ASSERT_TRUE(student.Init(Service().link));
    ASSERT_EQ(student.SignIn(lesson.student, lesson.id), 200);
    ASSERT_EQ(student.EnterRoom(lesson.room_id), 200);
  }
  void TearDown() override {
    teacher.Chatroom<decltype(&vel_chatroom_exit)>("vel_chatroom_exit")(lesson.room_id, "");
    student.Chatroom<decltype(&vel_chatroom_exit)>("vel_chatroom_exit")(lesson.room_id, "");
  }

  // The teacher's libraries go through this proxy from now on.
  void UseProxy(int type, int port, const std::string& user = "", const std::string& password = "") {
    teacher.Vel<decltype(&vel_global_set_proxy)>("vel_global_set_proxy")(type, "127.0.0.1", port, user.c_str(),
                                                                          password.c_str());
    teacher.Chatroom<decltype(&vel_chatroom_set_proxy)>("vel_chatroom_set_proxy")(type, "127.0.0.1", port,
                                                                                   user.c_str(), password.c_str());
  }

  // The teacher's final sign-in record.
  Json::Value TeacherSignIn() {
    const Json::Value login = LessonLogin(lesson.teacher, "velmora01", lesson.id);
    EXPECT_TRUE(login["RST"].asBool());
    return teacher.SignInWithToken(Service().app_key, login["ACCID"].asString(), login["TOKEN"].asString());
  }

  // The teacher signs in, enters the room and says |text|, which reaches
  // the student (who links directly).
  void SignInEnterAndSay(const std::string& text) {
    ASSERT_EQ(TeacherSignIn()["result"]["err_code"].asInt(), 200);
    ASSERT_EQ(teacher.EnterRoom(lesson.room_id), 200);
    Json::Value msg(Json::objectValue);
    msg["msg_type"] = 0;
    msg["msg_attach"] = text;
    msg["client_msg_id"] = text;
    const size_t mark = student.inbox.Size();
    teacher.Chatroom<decltype(&vel_chatroom_send_msg)>("vel_chatroom_send_msg")(
        lesson.room_id, protocol::ToCompactJson(msg).c_str(), "");
    const Json::Value got = student.inbox.WaitFor(
        [&](const Json::Value& r) { return r["kind"] == "msg" && r["msg"]["client_msg_id"] == text; }, kEventWaitMs,
        mark);
    ASSERT_FALSE(got.isNull()) << text;
    EXPECT_EQ(got["msg"]["from_id"].asString(), lesson.teacher);
  }

  const TestLesson lesson;
  Standin teacher;
  Standin student;
};

#define LINK_PROXY_CASE(name, lesson_id)   \
  class name : public LinkProxyTest {      \
   protected:                              \
    name() : LinkProxyTest(lesson_id) {}   \
  };
LINK_PROXY_CASE(ProxiedLinkTest, "lnkproxy")
LINK_PROXY_CASE(RefusedProxyTest, "lnkfail")

// Every link opened after the proxy was set goes through it: the sign-in
// link and the room's link, each to the service's own address.
TEST_F(ProxiedLinkTest, SignInAndClassChatGoThroughEachKindOfProxy) {
  const struct {
    const char* name;
    int type;
    std::string user, password;
    int version;  // as the proxy records it
  } kCases[] = {
      {"SOCKS5", kProxySocks5, "", "", 5},
      {"SOCKS5 with a password", kProxySocks5, "alice", "secret", 5},
      {"HTTP CONNECT", kProxyHttp, "", "", 0},
      {"HTTP CONNECT with Basic credentials", kProxyHttp, "alice", "secret", 0},
      {"SOCKS4a", kProxySocks4a, "", "", 4},
  };
  std::string link_host;
  int link_port = 0;
  ASSERT_TRUE(SplitAddress(Service().link, &link_host, &link_port));
  // Each proxy lives on to the end, so that the links the next case
  // replaces end as the library closes them, not as a drop that would
  // bring them back through the next proxy.
  std::vector<std::unique_ptr<ProxyServer>> proxies;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    proxies.push_back(std::make_unique<ProxyServer>(c.user, c.password));
    ProxyServer& proxy = *proxies.back();
    UseProxy(c.type, proxy.port(), c.user, c.password);
    SignInEnterAndSay(std::string("through ") + c.name);
    const auto seen = proxy.requests();
    ASSERT_EQ(seen.size(), 2u);  // the sign-in link, then the room's
    for (const auto& request : seen) {
      EXPECT_EQ(request.version, c.version);
      EXPECT_EQ(request.host, link_host);
      EXPECT_EQ(request.port, link_port);
      EXPECT_EQ(request.user, c.user);
    }
  }
  // Type none: direct again, the proxy (still listening) sees nothing.
  ProxyServer unused;
  UseProxy(kProxySocks5, unused.port());
  UseProxy(0, 0);
  SignInEnterAndSay("directly again");
  EXPECT_TRUE(unused.requests().empty());
}

// A proxy that refuses, cannot be reached or never answers fails the
// sign-in at its link step with the link's code, saying why; the one that
// never answers within the link's own time-out, as a dead server would.
// A room entry through a refusing proxy fails the same way.
TEST_F(RefusedProxyTest, AProxyThatDoesNotCarryTheLinkFailsTheSignIn) {
  ProxyServer guarded("alice", "secret");
  int silent_port = 0;
  const SOCKET silent = ListenOnLoopback(&silent_port);  // takes connections, never answers
  ASSERT_NE(silent, INVALID_SOCKET);
  const struct {
    const char* name;
    int type;
    int port;
    std::string password;
    std::string says;
  } kCases[] = {
      {"SOCKS5, wrong password", kProxySocks5, guarded.port(), "guess", "refused the user and password"},
      {"HTTP CONNECT, wrong password", kProxyHttp, guarded.port(), "guess", "refused the user and password"},
      {"nothing listening", kProxySocks5, 9, "secret", "cannot reach 127.0.0.1:9"},
      {"never answers", kProxyHttp, silent_port, "secret", "did not answer"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    UseProxy(c.type, c.port, "alice", c.password);
    const Json::Value failed = TeacherSignIn();
    ASSERT_FALSE(failed.isNull());
    EXPECT_EQ(failed["result"]["err_code"].asInt(), 415);
    EXPECT_EQ(failed["result"]["login_step"].asInt(), 1);
    EXPECT_NE(failed["result"]["description"].asString().find(c.says), std::string::npos)
        << failed["result"]["description"].asString();
  }
  closesocket(silent);
  // The room's link alone through a proxy that turns the password down:
  // the entry fails at its link.
  UseProxy(0, 0);
  ASSERT_EQ(TeacherSignIn()["result"]["err_code"].asInt(), 200);
  teacher.Chatroom<decltype(&vel_chatroom_set_proxy)>("vel_chatroom_set_proxy")(kProxySocks5, "127.0.0.1",
                                                                                 guarded.port(), "alice", "guess");
  EXPECT_EQ(teacher.EnterRoom(lesson.room_id), 415);
  EXPECT_TRUE(guarded.requests().empty());
}

}  // namespace
}  // namespace localcloud::testing
