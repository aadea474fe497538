// The libraries against the TLS-only fixture on 127.0.0.2: pinned to its
// self-signed certificate they sign in (the lesson login over HTTPS through
// the HTTP tool), enter a room and chat; pinned to another certificate, or
// trusting only Windows' roots, they are refused with a message saying why.
#include <gtest/gtest.h>

#include "localcloud/libs/common/text.h"
#include "localcloud/libs/include/localcloud/vel_tools_http_api.h"
#include "localcloud/libs/test/standin_harness.h"
#include "localcloud/protocol/frame.h"

namespace localcloud::testing {
namespace {

// A copy of the HTTP tool in a library copy's folder, so it reads the same
// settings file.
class HttpToolCopy {
 public:
  explicit HttpToolCopy(const Standin& beside) {
    path_ = beside.folder() + L"vel_tools_http_copy.dll";
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring dir(program);
    dir = dir.substr(0, dir.find_last_of(L"\\/") + 1);
    CopyFileW((dir + L"vel_tools_http.dll").c_str(), path_.c_str(), FALSE);
    library_ = LoadLibraryW(path_.c_str());
    if (library_) Fn<decltype(&vel_http_init)>("vel_http_init")();
  }
  ~HttpToolCopy() {
    if (library_) FreeLibrary(library_);
    DeleteFileW(path_.c_str());
  }

  // The lesson login of the login window; the completion record.
  Json::Value LessonLogin(const ServiceInfo& service, const std::string& user) {
    Json::Value body(Json::objectValue);
    body["class_lesson_id"] = "tlslink";
    body["password"] = "velmora01";
    body["username"] = user;
    const std::string text = protocol::ToCompactJson(body);
    const std::string url = service.http + "/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1";
    auto handle = Fn<decltype(&vel_http_create_request)>("vel_http_create_request")(
        url.c_str(), text.data(), text.size(), RecordHttpCompletion, &inbox_);
    Fn<decltype(&vel_http_add_request_header)>("vel_http_add_request_header")(handle, "appKey", service.app_key.c_str());
    Fn<decltype(&vel_http_add_request_header)>("vel_http_add_request_header")(handle, "Content-Type",
                                                                              "application/json; charset=utf-8");
    const size_t mark = inbox_.Size();
    Fn<decltype(&vel_http_post_request)>("vel_http_post_request")(handle);
    return inbox_.WaitForKind("complete", 30000, mark);
  }

 private:
  template <typename F>
  F Fn(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library_, name)));
  }
  std::wstring path_;
  HMODULE library_ = nullptr;
  Inbox inbox_;
};

class TlsLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TlsService().ok) << "the TLS service fixture is not running";
    ASSERT_EQ(TlsService().link.rfind("127.0.0.2:", 0), 0u) << TlsService().link;
    ASSERT_EQ(TlsService().http.rfind("https://127.0.0.2:", 0), 0u) << TlsService().http;
    ASSERT_FALSE(TlsService().fingerprint.empty());
  }

  // Signs in through the HTTP tool and the link of |who|; the login record.
  static Json::Value SignIn(Standin& who, const std::string& user) {
    HttpToolCopy http(who);
    const Json::Value done = http.LessonLogin(TlsService(), user);
    EXPECT_EQ(done["status"].asInt(), 200) << done["body"].asString();
    const Json::Value login = ParseText(done["body"].asString().c_str());
    EXPECT_TRUE(login["RST"].asBool()) << done["body"].asString();
    EXPECT_TRUE(who.Init(TlsService().link));
    return who.SignInWithToken(TlsService().app_key, login["ACCID"].asString(), login["TOKEN"].asString());
  }
};

TEST_F(TlsLinkTest, PinnedLibrariesSignInEnterAClassAndChat) {
  const std::string conf = PinnedServerConf(TlsService().fingerprint);
  Standin teacher("tlslink_t", conf), student("tlslink_s", conf);
  ASSERT_EQ(SignIn(teacher, "tlslink_t")["result"]["err_code"].asInt(), 200);
  ASSERT_EQ(SignIn(student, "tlslink_s")["result"]["err_code"].asInt(), 200);
  ASSERT_EQ(teacher.EnterRoom(37801), 200);
  ASSERT_EQ(student.EnterRoom(37801), 200);

  Json::Value msg(Json::objectValue);
  msg["msg_type"] = 0;
  msg["msg_attach"] = "over TLS";
  msg["client_msg_id"] = "tls-1";
  const size_t mark = student.inbox.Size();
  teacher.Chatroom<decltype(&vel_chatroom_send_msg)>("vel_chatroom_send_msg")(37801, protocol::ToCompactJson(msg).c_str(),
                                                                              "");
  const Json::Value got = student.inbox.WaitFor(
      [](const Json::Value& r) { return r["kind"] == "msg" && r["msg"]["client_msg_id"] == "tls-1"; }, kEventWaitMs, mark);
  ASSERT_FALSE(got.isNull());
  EXPECT_EQ(got["msg"]["msg_attach"].asString(), "over TLS");
}

TEST_F(TlsLinkTest, AnotherCertificateIsRefusedWithItsMessage) {
  std::string other = TlsService().fingerprint;
  other[0] = other[0] == 'A' ? 'B' : 'A';
  const struct {
    std::string conf;
    std::string says;
  } kCases[] = {
      {PinnedServerConf(other), "is not the one pinned in server_conf.txt"},
      // Not pinned: the self-signed certificate does not chain to Windows' roots.
      {"<config />", "is not trusted"},
  };
  for (const auto& c : kCases) {
    Standin client("tlsrefused", c.conf);
    {
      HttpToolCopy http(client);
      const Json::Value done = http.LessonLogin(TlsService(), "tlslink_s");
      EXPECT_EQ(done["status"].asInt(), 0);
      EXPECT_FALSE(done["ok"].asBool());
      EXPECT_NE(done["body"].asString().find(c.says), std::string::npos) << "[" << done["body"].asString() << "]";
    }
    ASSERT_TRUE(client.Init(TlsService().link));
    const Json::Value refused = client.SignInWithToken(TlsService().app_key, "tlslink_s", "no-token-needed");
    EXPECT_EQ(refused["result"]["err_code"].asInt(), 415);
    EXPECT_EQ(refused["result"]["login_step"].asInt(), 1);
    const std::string why = refused["result"]["description"].asString();
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    if (c.conf != "<config />") {
      EXPECT_NE(why.find(TlsService().fingerprint), std::string::npos) << why;  // what it was shown
    }
  }
}

}  // namespace
}  // namespace localcloud::testing
