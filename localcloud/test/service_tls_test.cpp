// velcloud over TLS, the real program: its certificate made on the first
// start and kept, a client pinned to it signs in, the addresses it hands out
// name the configured public host, and a client that does not speak TLS is
// refused.
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/test/lesson_login.h"
#include "localcloud/test/link_client.h"
#include "localcloud/test/process_fixture.h"

namespace localcloud::testing {
namespace {

namespace fs = std::filesystem;
using namespace protocol;

constexpr const char* kPublicHost = "velcloud.school.test";

class ServiceTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velcloud-tls-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<Service> StartTls(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--transport", "tls", "--public-host", kPublicHost};
    args.insert(args.end(), more.begin(), more.end());
    return std::make_unique<Service>(dir_, args);
  }

  static Json::Value LessonLogin(const Service& service, const std::string& user) {
    return HttpsLessonLogin(service.http_port, user);
  }

  // The lesson login, tried again while the service refuses the connection
  // for want of room; with the number of attempts it took.
  static std::pair<Json::Value, int> LessonLoginWhenServed(const Service& service, const std::string& user) {
    std::signal(SIGPIPE, SIG_IGN);  // a refused connection is a failed write, not the test's end
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(45);  // only a hung test
    for (int attempt = 1;; ++attempt) {
      Json::Value reply = LessonLogin(service, user);
      if (!reply.isNull() || std::chrono::steady_clock::now() > give_up) return {reply, attempt};
    }
  }

  fs::path dir_;
};

TEST_F(ServiceTlsTest, PinnedClientSignsInAndFileUrlsNameThePublicHost) {
  std::string fingerprint;
  {
    auto service = StartTls();
    ASSERT_GT(service->link_port, 0) << service->Log();
    fingerprint = service->fingerprint;
    ASSERT_EQ(fingerprint.size(), 32u * 3 - 1);
    EXPECT_NE(service->Log().find("TLS certificate SHA-256 fingerprint: " + fingerprint), std::string::npos);
    EXPECT_TRUE(fs::exists(dir_ / "data" / "tls" / "server-key.pem"));
    EXPECT_EQ(fs::status(dir_ / "data" / "tls" / "server-key.pem").permissions() & fs::perms::group_all,
              fs::perms::none);
    EXPECT_EQ(service->link_address, std::string(kPublicHost) + ":" + std::to_string(service->link_port));
    EXPECT_EQ(service->http_address, "https://" + std::string(kPublicHost) + ":" + std::to_string(service->http_port));

    LinkClient link(service->link_port, fingerprint);
    ASSERT_TRUE(link.connected);
    const Json::Value login = LessonLogin(*service, "teacher01");
    ASSERT_TRUE(login["RST"].asBool()) << ToCompactJson(login);
    Json::Value req;
    req["app_key"] = SeedAppKey();
    req["accid"] = login["ACCID"];
    req["token"] = login["TOKEN"];
    ASSERT_EQ(link.Call(op::kLogin, req)["code"].asInt(), 200);

    Json::Value begin;
    begin["name"] = "notes.txt";
    begin["size"] = 5;
    const std::string upload_id = link.Call(op::kVosUploadBegin, begin)["upload_id"].asString();
    Json::Value chunk;
    chunk["op"] = op::kVosUploadChunk;
    chunk["sn"] = 1000;
    chunk["upload_id"] = upload_id;
    chunk["offset"] = 0;
    link.SendRaw(EncodeFrame(chunk, "hello"));
    Json::Value end;
    end["upload_id"] = upload_id;
    const std::string url = link.Call(op::kVosUploadEnd, end)["url"].asString();
    const std::string base = "https://" + std::string(kPublicHost) + ":" + std::to_string(service->http_port);
    ASSERT_EQ(url.rfind(base + "/vos/", 0), 0u) << url;

    // Served over HTTPS, and the room's link is the public one too.
    httplib::SSLClient https("127.0.0.1", service->http_port);
    https.enable_server_certificate_verification(false);
    auto file = https.Get(url.substr(base.size()).c_str());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->body, "hello");
    Json::Value enter;
    enter["room_id"] = 10001;
    Json::Value entry;
    ASSERT_TRUE(ParseJson(link.Call(op::kChatroomRequestEnter, enter)["entry"].asString(), &entry));
    EXPECT_EQ(entry["link"].asString(), service->link_address);
  }
  // The certificate is kept: a restart has the same fingerprint.
  auto again = StartTls();
  EXPECT_EQ(again->fingerprint, fingerprint);
  EXPECT_EQ(again->Log().find("made a self-signed"), std::string::npos);
}

TEST_F(ServiceTlsTest, ClientsOfAnotherCertificateOrWithoutTlsAreRefused) {
  auto service = StartTls();
  ASSERT_GT(service->link_port, 0) << service->Log();
  LinkClient other(service->link_port, "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF");
  EXPECT_FALSE(other.connected);

  // A plain client's first frame is no handshake: the link closes unanswered.
  LinkClient plain(service->link_port);
  ASSERT_TRUE(plain.connected);
  Json::Value ping;
  ping["op"] = "ping";
  ping["sn"] = 1;
  plain.SendRaw(EncodeFrame(ping));
  EXPECT_TRUE(plain.WaitClosed(60));
  httplib::Client http("127.0.0.1", service->http_port);
  auto res = http.Get("/vos/00000000000000000000000000000000");
  EXPECT_TRUE(!res || res->status != 404);  // never answered as plain HTTP

  LinkClient pinned(service->link_port, service->fingerprint);
  ASSERT_TRUE(pinned.connected);
  EXPECT_EQ(pinned.Call("ping")["code"].asInt(), 200);
  EXPECT_NE(service->Log().find("a link's TLS handshake failed from 127.0.0.1"), std::string::npos);
}

TEST_F(ServiceTlsTest, PlainTransportOffLoopbackAndHalfACertificateAreRefusedAtStart) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--listen", "0.0.0.0", "--public-host", "10.1.2.3"},
        std::vector<std::string>{"--transport", "tls", "--tls-cert", (dir_ / "missing.pem").string(), "--tls-key",
                                 (dir_ / "missing-key.pem").string()}}) {
    Service service(dir_, args);
    service.Stop();
    EXPECT_FALSE(service.exited_cleanly);
    EXPECT_EQ(service.link_port, 0);
  }
}

// A client that sends a ClientHello a byte at a time, never fast enough to
// finish it, until the service closes the connection (each byte well within
// any read time-out: only a deadline on the whole handshake ends it).
class HandshakeTrickler {
 public:
  explicit HandshakeTrickler(int port) : socket_(port) {
    thread_ = std::thread([this] {
      // A record announcing 16 KB of ClientHello: minutes of bytes at this pace.
      std::string hello("\x16\x03\x01\x40\x00\x01\x00\x3f\xfc\x03\x03", 11);
      hello.resize(16389, '\x5a');
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);  // only a hung test
      for (size_t sent = 0; sent < hello.size() && std::chrono::steady_clock::now() < give_up; ++sent) {
        if (!socket_.TrySendRaw(hello.substr(sent, 1)) || socket_.ClosedWithin(100)) {
          closed_by_service_ = true;
          return;
        }
      }
    });
  }
  ~HandshakeTrickler() { Join(); }
  // True once the service closed the connection before the hello was whole.
  bool Join() {
    if (thread_.joinable()) thread_.join();
    return closed_by_service_;
  }

 private:
  LinkClient socket_;
  std::thread thread_;
  bool closed_by_service_ = false;
};

// Handshakes that never finish, garbage where a handshake should be, a
// handshake sent too slowly and more half-open handshakes than the service
// takes at once, on the link's port and on the web API's: each is closed (at
// once beyond the bound, else when its time is up), while a signed-in link
// and new clients of both are served.
TEST_F(ServiceTlsTest, HostileHandshakesAreBoundedAndOthersKeepBeingServed) {
  constexpr int kMaxHandshakes = 8;
  constexpr int kSilentPerPort = 32;
  // The web API's reads may wait far longer than a handshake may take: only
  // the handshake's own deadline can close the slow ones there.
  // The served link pings without signing in: it may stay as long as the test.
  auto service = StartTls({"--handshake-timeout", "1", "--max-handshakes", std::to_string(kMaxHandshakes),
                           "--http-threads", "2", "--http-max-waiting", "4", "--http-timeout", "300",
                           "--sign-in-timeout", "300"});
  ASSERT_GT(service->link_port, 0) << service->Log();
  LinkClient served(service->link_port, service->fingerprint);
  ASSERT_TRUE(served.connected);
  ASSERT_EQ(served.Call("ping")["code"].asInt(), 200);

  struct Port {
    const char* name;
    int port;
    std::string out_of_time;  // the log's line for a handshake cut short
    std::string refused;      // the log's line for one beyond the bound
  };
  const Port ports[] = {
      {"link", service->link_port, "a link's TLS handshake failed from 127.0.0.1: out of time",
       "a link was refused: " + std::to_string(kMaxHandshakes) + " TLS handshakes in progress"},
      {"web", service->http_port, "an HTTPS connection's TLS handshake failed from 127.0.0.1: out of time",
       "an HTTPS connection was refused from 127.0.0.1"},
  };
  std::string noise(4096, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u) >> 3);
  const std::string hostile_bytes[] = {
      noise,                                                  // garbage
      std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11),  // a ClientHello cut short
      "",                                                     // nothing at all
  };

  for (const Port& port : ports) {
    SCOPED_TRACE(port.name);
    HandshakeTrickler trickler(port.port);
    std::vector<std::unique_ptr<LinkClient>> hostile;
    for (const std::string& bytes : hostile_bytes) {
      const int count = bytes.empty() ? kSilentPerPort : 1;
      for (int i = 0; i < count; ++i) {
        hostile.push_back(std::make_unique<LinkClient>(port.port));
        ASSERT_TRUE(hostile.back()->connected);
        if (!bytes.empty()) hostile.back()->SendRaw(bytes);
      }
    }

    // Served while they are there: the signed-in link at once, the web API
    // as soon as it has room (a connection refused for want of it tries again).
    for (int i = 0; i < 20; ++i) ASSERT_EQ(served.Call("ping")["code"].asInt(), 200);
    const auto [login, attempts] = LessonLoginWhenServed(*service, "teacher01");
    EXPECT_TRUE(login["RST"].asBool()) << ToCompactJson(login);
    std::cout << port.name << ": " << hostile.size() + 1 << " hostile connections; the web API answered at attempt "
              << attempts << std::endl;

    for (auto& link : hostile) EXPECT_TRUE(link->WaitClosed(60));
    EXPECT_TRUE(trickler.Join());
    EXPECT_TRUE(service->WaitForLog(port.out_of_time));
    EXPECT_TRUE(service->WaitForLog(port.refused));
  }

  // With them gone, new clients get in again.
  for (int i = 0; i < kMaxHandshakes + 2; ++i) {
    LinkClient fresh(service->link_port, service->fingerprint);
    ASSERT_TRUE(fresh.connected) << i;
    EXPECT_EQ(fresh.Call("ping")["code"].asInt(), 200);
    EXPECT_TRUE(LessonLogin(*service, "student01")["RST"].asBool()) << i;
  }
  EXPECT_EQ(served.Call("ping")["code"].asInt(), 200);
  EXPECT_TRUE(service->Alive());
}

}  // namespace
}  // namespace localcloud::testing
