// velcloud as a school runs it (TLS, the packaged bounds) against students
// on the same network: floods of links that never sign in and of silent web
// connections from a few machines (other loopback addresses), links that
// never sign in or send a large frame first, malformed HTTP requests meant
// to grow the service's memory, and TLS clients that offer only the old
// CBC suites. Each is refused or cut off while the others keep being served.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/test/lesson_login.h"
#include "localcloud/test/link_client.h"
#include "localcloud/test/process_fixture.h"

namespace localcloud::testing {
namespace {

namespace fs = std::filesystem;
using namespace protocol;

// The machines of the students who attack: loopback addresses other than
// the one the real clients come from (127.0.0.1).
const char* const kHostileAddresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};

// The service's resident memory in KB (VmRSS).
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Hundreds of sockets: the test's own soft limit goes up to the hard one.
void RaiseFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// A TLS connection that writes and reads raw bytes (HTTP by hand), offering
// the given TLS 1.2 cipher suites and highest version when set.
class RawTls {
 public:
  explicit RawTls(int port, const std::string& source = "", const std::string& tls12_ciphers = "",
                  int max_version = 0)
      : socket_(port, 0, source) {
    if (!socket_.connected) return;
    context_.reset(SSL_CTX_new(TLS_client_method()));
    if (!tls12_ciphers.empty()) SSL_CTX_set_cipher_list(context_.get(), tls12_ciphers.c_str());
    if (max_version) SSL_CTX_set_max_proto_version(context_.get(), max_version);
    ssl_.reset(SSL_new(context_.get()));
    SSL_set_fd(ssl_.get(), socket_.fd());
    connected = SSL_connect(ssl_.get()) == 1;
    if (!connected) ERR_clear_error();
  }

  // Writes until done or the service stops taking bytes (it closed).
  bool Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const int n = SSL_write(ssl_.get(), bytes.data() + done, static_cast<int>(bytes.size() - done));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // Everything the service sends until it closes; |closed| tells whether it
  // did (rather than the test's socket time-out ending a hung read).
  std::string ReadToEnd(bool* closed) {
    std::string all;
    char buf[4096];
    int n;
    while ((n = SSL_read(ssl_.get(), buf, sizeof(buf))) > 0) all.append(buf, static_cast<size_t>(n));
    const int error = SSL_get_error(ssl_.get(), n);
    *closed = error == SSL_ERROR_ZERO_RETURN || error == SSL_ERROR_SSL ||
              (error == SSL_ERROR_SYSCALL && errno != EAGAIN && errno != EWOULDBLOCK);
    ERR_clear_error();
    return all;
  }
  // Whether the service closed the connection, looking for up to |ms|.
  bool ClosedWithin(int ms) { return socket_.ClosedWithin(ms); }
  const char* cipher() const { return SSL_get_cipher_name(ssl_.get()); }

  bool connected = false;

 private:
  struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
  };
  LinkClient socket_;
  std::unique_ptr<SSL_CTX, SslFree> context_;
  std::unique_ptr<SSL, SslFree> ssl_;
};

class HostileNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);  // a write to a connection the service closed fails instead
    RaiseFileLimit();
    dir_ = fs::temp_directory_path() / ("velcloud-hostile-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // TLS with the packaged bounds; |more| switches for a test that needs
  // shorter times.
  std::unique_ptr<Service> Start(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--transport", "tls"};
    args.insert(args.end(), more.begin(), more.end());
    auto service = std::make_unique<Service>(dir_, args);
    EXPECT_GT(service->link_port, 0) << service->Log();
    return service;
  }

  // A real sign-in from 127.0.0.1: the lesson login over HTTPS, then the
  // link's login with the token it gave. True when both are served.
  static bool SignIn(const Service& service, LinkClient* link) {
    const Json::Value login = HttpsLessonLogin(service.http_port, "student01");
    EXPECT_TRUE(login["RST"].asBool()) << "the lesson login was refused or not answered: " << ToCompactJson(login);
    if (!login["RST"].asBool()) return false;
    Json::Value req;
    req["app_key"] = SeedAppKey();
    req["accid"] = login["ACCID"];
    req["token"] = login["TOKEN"];
    return link->connected && link->Call(op::kLogin, req)["code"].asInt() == code::kOk;
  }

  fs::path dir_;
};

// Hundreds of links that shake hands and then say nothing, more that never
// even start a handshake, and dozens of web connections that never send a
// byte, from four machines: the service holds a bounded share of them from
// each machine and closes the rest, and a student on another machine signs
// in (over the web API and the link) while they are all still there.
TEST_F(HostileNetwork, FloodsOfIdleLinksAndSilentWebConnectionsLeaveRoomForARealSignIn) {
  constexpr int kIdleLinksPerAddress = 60;
  constexpr int kSilentLinksPerAddress = 20;
  constexpr int kSilentWebPerAddress = 16;
  auto service = Start();
  ASSERT_GT(service->link_port, 0);

  std::vector<std::unique_ptr<LinkClient>> hostile;
  int idle_links_held = 0;
  for (const char* address : kHostileAddresses) {
    for (int i = 0; i < kIdleLinksPerAddress; ++i) {
      hostile.push_back(std::make_unique<LinkClient>(service->link_port, service->fingerprint, address));
      if (hostile.back()->connected) ++idle_links_held;
    }
    for (int i = 0; i < kSilentLinksPerAddress; ++i) {
      hostile.push_back(std::make_unique<LinkClient>(service->link_port, 0, address));
    }
  }
  for (size_t a = 0; a + 1 < std::size(kHostileAddresses); ++a) {
    for (int i = 0; i < kSilentWebPerAddress; ++i) {
      hostile.push_back(std::make_unique<LinkClient>(service->http_port, 0, kHostileAddresses[a]));
      ASSERT_TRUE(hostile.back()->connected);
    }
  }
  std::cout << hostile.size() << " hostile connections, " << idle_links_held << " idle links held" << std::endl;
  // Each machine got its share of links that do not sign in, not more.
  EXPECT_GT(idle_links_held, 0);
  EXPECT_LE(idle_links_held, 32 * int(std::size(kHostileAddresses)));

  const auto started = std::chrono::steady_clock::now();
  LinkClient student(service->link_port, service->fingerprint);
  ASSERT_TRUE(student.connected);
  EXPECT_TRUE(SignIn(*service, &student));
  EXPECT_EQ(student.Call("ping")["code"].asInt(), code::kOk);
  // A figure for the reader, not a bound: a busy machine takes longer.
  std::cout << "signed in after " << std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - started).count()
            << " ms" << std::endl;

  EXPECT_TRUE(service->WaitForLog("links not signed in from there"));
  EXPECT_TRUE(service->WaitForLog("an HTTPS connection was refused from 127.0.0."));
  // All of them end: the idle links when their time to sign in is up.
  for (auto& connection : hostile) EXPECT_TRUE(connection->WaitClosed(60));
  EXPECT_TRUE(service->WaitForLog("was closed: not signed in within 10 s"));
  EXPECT_EQ(student.Call("ping")["code"].asInt(), code::kOk);
  EXPECT_TRUE(service->Alive());
}

// A link that signs in stays; one that never does is closed once its time
// is up, and one whose first frame announces more than a sign-in ever
// needs is closed at once, before the bytes come.
TEST_F(HostileNetwork, LinksThatDoNotSignInAreClosed) {
  auto service = Start({"--sign-in-timeout", "2"});
  ASSERT_GT(service->link_port, 0);
  LinkClient student(service->link_port, service->fingerprint);
  ASSERT_TRUE(SignIn(*service, &student));

  LinkClient idle(service->link_port, service->fingerprint, "127.0.0.2");
  ASSERT_TRUE(idle.connected);
  EXPECT_EQ(idle.Call("ping")["code"].asInt(), code::kOk);  // answered, but no sign-in
  EXPECT_TRUE(idle.WaitClosed(60));
  EXPECT_TRUE(service->WaitForLog("a link from 127.0.0.2 was closed: not signed in within 2 s"));

  LinkClient large(service->link_port, service->fingerprint, "127.0.0.3");
  ASSERT_TRUE(large.connected);
  large.SendRaw(std::string("\x00\x10\x00\x00\x01", 5) + "{\"op\":\"login\",\"sn\":1,\"token\":\"");  // 1 MB announced
  EXPECT_TRUE(large.WaitClosed(60));
  EXPECT_TRUE(service->WaitForLog("a link from 127.0.0.3 was closed: frame too large"));

  // The signed-in link outlived both deadlines.
  EXPECT_EQ(student.Call("ping")["code"].asInt(), code::kOk);
}

// Requests meant to make the web API read without end or keep what it
// reads: a chunked body many times the 1 MB limit, thousands of headers,
// chunk sizes that are negative or overflow. Each is refused, the service's
// memory stays within a small bound, and a real sign-in follows.
TEST_F(HostileNetwork, MalformedHttpRequestsAreRefusedWithinBoundedMemory) {
  auto service = Start();
  ASSERT_GT(service->http_port, 0);
  LinkClient warm(service->link_port, service->fingerprint);
  ASSERT_TRUE(SignIn(*service, &warm));  // every thread and buffer of a normal sign-in is in place
  const long before_kb = ResidentKb(service->pid());
  ASSERT_GT(before_kb, 0);
  std::cout << "VmRSS before: " << before_kb << " kB" << std::endl;

  const std::string post =
      "POST /api/msg/send HTTP/1.1\r\nHost: velcloud\r\nConnection: close\r\nContent-Type: application/json\r\n";
  std::string headers;
  for (int i = 0; i < 5000; ++i) headers += "X-Filler-" + std::to_string(i) + ": x\r\n";
  const std::string chunk(64 * 1024, 'a');
  char chunk_size[16];
  snprintf(chunk_size, sizeof(chunk_size), "%zx\r\n", chunk.size());
  struct Case {
    const char* name;
    std::string head;   // sent first
    std::string chunk;  // then sent again and again, up to 32 MB in all, while the service reads
    const char* status; // the answer's status line, when the service answers before it closes
  };
  const Case cases[] = {
      {"a chunked body 32 times the limit", post + "Transfer-Encoding: chunked\r\n\r\n",
       chunk_size + chunk + "\r\n", "HTTP/1.1 413"},
      {"5000 headers", post + headers + "Content-Length: 2\r\n\r\n{}", "", "HTTP/1.1 400"},
      {"a negative chunk size", post + "Transfer-Encoding: chunked\r\n\r\n-1\r\n{}\r\n0\r\n\r\n", "",
       "HTTP/1.1 400"},
      {"another negative chunk size", post + "Transfer-Encoding: chunked\r\n\r\n-fffe\r\n{}\r\n0\r\n\r\n", "",
       "HTTP/1.1 413"},
      {"an overflowing chunk size", post + "Transfer-Encoding: chunked\r\n\r\n1ffffffffffffffff\r\n{}\r\n0\r\n\r\n", "",
       "HTTP/1.1 400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawTls connection(service->http_port, "127.0.0.2");
    ASSERT_TRUE(connection.connected);
    bool taken = connection.Write(c.head);
    for (size_t sent = 0; taken && !c.chunk.empty() && sent < 32u * 1024 * 1024; sent += c.chunk.size()) {
      taken = connection.Write(c.chunk);
    }
    bool closed = false;
    const std::string answer = connection.ReadToEnd(&closed);
    // Refused: with its status, or closed before the service's answer
    // could be read; never served, never left hanging.
    EXPECT_TRUE(closed);
    if (!answer.empty()) {
      EXPECT_EQ(answer.rfind(c.status, 0), 0u) << answer.substr(0, 200);
    }
    std::cout << c.name << ": " << (answer.empty() ? "closed" : answer.substr(0, answer.find('\r'))) << ", "
              << (taken ? "every byte taken" : "bytes refused") << "; VmRSS " << ResidentKb(service->pid())
              << " kB" << std::endl;
  }
  const long after_kb = ResidentKb(service->pid());
  EXPECT_LT(after_kb - before_kb, 8 * 1024) << before_kb << " kB before, " << after_kb << " kB after";
  LinkClient student(service->link_port, service->fingerprint);
  EXPECT_TRUE(SignIn(*service, &student));
}

// A request sent a byte at a time, each well within the read time-out: only
// the deadline on the whole request ends it.
TEST_F(HostileNetwork, SlowRequestIsCutOff) {
  auto service = Start({"--http-request-timeout", "2"});
  ASSERT_GT(service->http_port, 0);
  RawTls slow(service->http_port, "127.0.0.2");
  ASSERT_TRUE(slow.connected);
  const std::string request = "POST /api/msg/send HTTP/1.1\r\nHost: velcloud\r\n" + std::string(4000, 'X');
  bool cut_off = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);  // only a hung test
  for (size_t sent = 0; sent < request.size() && !cut_off && std::chrono::steady_clock::now() < give_up; ++sent) {
    cut_off = !slow.Write(request.substr(sent, 1)) || slow.ClosedWithin(100);  // a byte every 100 ms at most
  }
  EXPECT_TRUE(cut_off);
  EXPECT_TRUE(service->WaitForLog("an HTTPS connection was closed from 127.0.0.2: its request took too long"));
  LinkClient student(service->link_port, service->fingerprint);
  EXPECT_TRUE(SignIn(*service, &student));
}

// Both TLS ports offer ECDHE with AES-GCM or ChaCha20-Poly1305 only: a
// client that offers only CBC suites, or only RSA key exchange, gets no
// connection; one that offers the modern suites does, over TLS 1.2 and 1.3.
TEST_F(HostileNetwork, TlsClientsOfferingOnlyCbcSuitesAreRefused) {
  auto service = Start();
  ASSERT_GT(service->link_port, 0);
  struct Case {
    const char* offer;
    int max_version;
    bool accepted;
  };
  const Case cases[] = {
      {"ECDHE-ECDSA-AES128-SHA:ECDHE-ECDSA-AES256-SHA:ECDHE-ECDSA-AES128-SHA256:ECDHE-ECDSA-AES256-SHA384:"
       "ECDHE-RSA-AES128-SHA:ECDHE-RSA-AES256-SHA:AES128-SHA:AES256-SHA:AES128-SHA256",
       TLS1_2_VERSION, false},
      {"AES128-GCM-SHA256:AES256-GCM-SHA384", TLS1_2_VERSION, false},
      {"ECDHE-ECDSA-AES128-GCM-SHA256", TLS1_2_VERSION, true},
      {"ECDHE-ECDSA-CHACHA20-POLY1305", TLS1_2_VERSION, true},
      {"", 0, true},  // TLS 1.3
  };
  for (int port : {service->link_port, service->http_port}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(port) + ": " + c.offer);
      RawTls client(port, "", c.offer, c.max_version);
      EXPECT_EQ(client.connected, c.accepted);
      if (client.connected) std::cout << port << ": " << client.cipher() << std::endl;
    }
  }
  EXPECT_TRUE(service->Alive());
}

}  // namespace
}  // namespace localcloud::testing
