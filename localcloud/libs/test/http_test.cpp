// vel_tools_http.dll against the local service's HTTP side.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "localcloud/libs/include/localcloud/vel_tools_http_api.h"
#include "localcloud/libs/common/text.h"
#include "localcloud/libs/test/proxy_server.h"
#include "localcloud/libs/test/standin_harness.h"
#include "localcloud/protocol/frame.h"

namespace localcloud::testing {
namespace {

// Sends requests through the HTTP library and compares each completion record with what the local
// service, or a proxy in between, should have produced. A request is created, given its headers,
// proxy and callbacks, and then posted; its completion arrives later in the fixture's inbox. Tests
// that post several requests share that inbox, so they note its size before posting and wait from
// there. Besides ordinary answers the tests cover SOCKS proxies, downloads, failures without an
// answer and the rule that plain HTTP stays on this computer.
void VEL_HTTP_CALL OnProgress(const void* ud, double, double, double total, double done) {
  Json::Value r(Json::objectValue);
  r["kind"] = "progress";
  r["done"] = done;
  static_cast<Inbox*>(const_cast<void*>(ud))->Add(r);
}

// Takes the third of the four numbers, the count of downloaded bytes, which a test later compares
// with the length of the answer.
void VEL_HTTP_CALL OnTransfer(const void* ud, double, double, double downloaded, double) {
  Json::Value r(Json::objectValue);
  r["kind"] = "transfer";
  r["downloaded"] = downloaded;
  static_cast<Inbox*>(const_cast<void*>(ud))->Add(r);
}

// Loads the library anew for each test and unloads it afterwards. TearDown runs before the members
// are destroyed, so the inbox still exists while the library is being unloaded.
class HttpToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    library_ = LoadLibraryW(L"vel_tools_http.dll");
    ASSERT_TRUE(library_);
    // Initialised once per test, before the first request is created.
    Fn<decltype(&vel_http_init)>("vel_http_init")();
  }
  void TearDown() override { FreeLibrary(library_); }

  template <typename F>
  F Fn(const char* name) {
    // Looks the function up at run time, so the header supplies just the type. Nothing ties the
    // type to the name: both must be spelled alike at the call. The step through void* avoids a
    // cast directly between unrelated function types.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library_, name)));
  }
  std::string Url(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(Service().http_port) + path;
  }
  // Creates, sets up and posts one request; returns its completion record.
  Json::Value Run(const std::string& url, const std::string& body,
                  const std::vector<std::pair<std::string, std::string>>& headers, bool as_post = false,
                  int proxy_type = 0) {
    // The length is passed explicitly, so the body does not depend on a terminating zero.
    auto handle = Fn<decltype(&vel_http_create_request)>("vel_http_create_request")(
        url.c_str(), body.data(), body.size(), RecordHttpCompletion, &inbox_);
    for (const auto& [k, v] : headers) Fn<decltype(&vel_http_add_request_header)>("vel_http_add_request_header")(handle, k.c_str(), v.c_str());
    if (as_post) Fn<decltype(&vel_http_set_request_method_as_post)>("vel_http_set_request_method_as_post")(handle);
    // Type 0 stands for no proxy here and leaves the request untouched.
    if (proxy_type) Fn<decltype(&vel_http_set_proxy)>("vel_http_set_proxy")(handle, proxy_type, "127.0.0.1", 9, "", "");
    Fn<decltype(&vel_http_set_request_progress_cb)>("vel_http_set_request_progress_cb")(handle, OnProgress, &inbox_);
    Fn<decltype(&vel_http_set_request_transfer_cb)>("vel_http_set_request_transfer_cb")(handle, OnTransfer, &inbox_);
    // Noted just before posting: completions of earlier requests stay in the inbox and would
    // otherwise be returned at once.
    const size_t mark = inbox_.Size();
    EXPECT_GT(Fn<decltype(&vel_http_post_request)>("vel_http_post_request")(handle), 0);
    // Gives a null value if no completion comes in time, which is why callers check isNull before
    // reading fields.
    return inbox_.WaitForKind("complete", kEventWaitMs, mark);
  }

  // A form post through a proxy; returns its completion record.
  Json::Value PostThrough(const std::string& url, int type, int port, const std::string& user,
                          const std::string& password) {
    const std::string body = "username=ab&password=x&nickname=n";
    auto handle = Fn<decltype(&vel_http_create_request)>("vel_http_create_request")(
        url.c_str(), body.data(), body.size(), RecordHttpCompletion, &inbox_);
    Fn<decltype(&vel_http_add_request_header)>("vel_http_add_request_header")(handle, "appkey", Service().app_key.c_str());
    // The port is an int in the tests but an unsigned short in the library's interface.
    Fn<decltype(&vel_http_set_proxy)>("vel_http_set_proxy")(handle, type, "127.0.0.1", static_cast<unsigned short>(port),
                                                             user.c_str(), password.c_str());
    Fn<decltype(&vel_http_set_timeout)>("vel_http_set_timeout")(handle, 10000);
    const size_t mark = inbox_.Size();
    EXPECT_GT(Fn<decltype(&vel_http_post_request)>("vel_http_post_request")(handle), 0);
    return inbox_.WaitForKind("complete", kEventWaitMs, mark);
  }

  HMODULE library_ = nullptr;
  Inbox inbox_;
};

// Every SOCKS kind the proxy window offers carries requests: the proxy sees
// the target as its version names it, the service sees the request.
TEST_F(HttpToolTest, SocksProxiesOfEveryKindCarryTheRequest) {
  ProxyServer open_proxy;
  // Accepts just this user name and password; the wrong-password case below relies on it.
  ProxyServer guarded("alice", "secret");
  const int http_port = Service().http_port;
  const std::string url = Url("/api/createDemoUser");
  struct Case {
    const char* name;
    std::string url;
    ProxyServer* proxy;
    int type;
    std::string user, password;
    bool reached;  // the service answered (with 601: the account name is too short)
    // The protocol version the proxy saw, which differs from the type passed in: types 4 and 5
    // both arrive as version 4, type 6 as version 5. Zero means that the proxy records no request
    // at all.
    int version;
    // Whether the proxy received the target as text. Plain SOCKS4 can carry only an IPv4 address,
    // so it is false there, while SOCKS4a and SOCKS5 can pass a name.
    bool by_name;
    std::string seen_user;
  } cases[] = {
      {"SOCKS4", url, &open_proxy, 4, "reader", "", true, 4, false, "reader"},
      {"SOCKS4a", url, &open_proxy, 5, "", "", true, 4, true, ""},
      {"SOCKS5", url, &open_proxy, 6, "", "", true, 5, true, ""},
      {"SOCKS5 with a password", url, &guarded, 6, "alice", "secret", true, 5, true, "alice"},
      {"SOCKS5, wrong password", url, &guarded, 6, "alice", "guess", false, 0, false, ""},
      // A tunnel for https: the service speaks no TLS, but the proxy was asked
      // for it (by another name than the proxy's, or WinHTTP under Wine skips
      // the tunnel).
      {"https through SOCKS5", "https://localhost:" + std::to_string(http_port) + "/x", &open_proxy, 6, "", "", false,
       5, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Several cases share one proxy, so its list may already hold requests; just the growth
    // counts.
    const size_t asked = c.proxy->requests().size();
    const Json::Value done = PostThrough(c.url, c.type, c.proxy->port(), c.user, c.password);
    ASSERT_FALSE(done.isNull());
    EXPECT_EQ(done["ok"].asBool(), c.reached);
    // For the https case the proxy is asked, yet no HTTP answer comes back, so the status is 0
    // although a request is recorded.
    EXPECT_EQ(done["status"].asInt(), c.reached ? 200 : 0);
    if (c.reached) {
      EXPECT_NE(done["body"].asString().find("601"), std::string::npos) << done["body"].asString();
    }
    const auto requests = c.proxy->requests();
    // With the wrong password the list must not grow, and there is no new entry for the checks
    // below to read.
    if (c.version == 0) {
      EXPECT_EQ(requests.size(), asked);
      continue;
    }
    ASSERT_GT(requests.size(), asked);
    const auto& seen = requests.back();
    EXPECT_EQ(seen.version, c.version);
    EXPECT_EQ(seen.by_name, c.by_name);
    // The https case names localhost and the others use the numeric address; the proxy must be
    // given the host as the URL wrote it.
    EXPECT_EQ(seen.host, c.url.find("localhost") != std::string::npos ? "localhost" : "127.0.0.1");
    EXPECT_EQ(seen.port, http_port);
    EXPECT_EQ(seen.user, c.seen_user);
  }
}

TEST_F(HttpToolTest, JsonBodyIsPostedAndTheAnswerComesOnTheLibrarysThread) {
  const std::string body = R"({"class_lesson_id":"http","creator":"","password":"velmora01","username":"http_s"})";
  const Json::Value done = Run(Url("/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1&QIRA_LANG=enus"),
                               body, {{"Content-Type", "application/json; charset=utf-8"}, {"appKey", Service().app_key}});
  ASSERT_FALSE(done.isNull());
  EXPECT_TRUE(done["ok"].asBool());
  EXPECT_EQ(done["status"].asInt(), 200);
  // The callback recorded the thread it ran on, and it must not be the test's own.
  EXPECT_NE(done["thread"].asUInt(), GetCurrentThreadId());
  const Json::Value reply = ParseText(done["body"].asCString());
  EXPECT_TRUE(reply["RST"].asBool());
  EXPECT_EQ(reply["ACCID"].asString(), "http_s");
  // Progress reached the whole body; the transfer summary agrees.
  const auto progress = inbox_.All("progress");
  ASSERT_FALSE(progress.empty());
  // Progress counts the bytes of the answer, not of the posted body, so the last report equals the
  // length of the text received.
  EXPECT_EQ(progress.back()["done"].asDouble(), double(done["body"].asString().size()));
  EXPECT_EQ(inbox_.WaitForKind("transfer")["downloaded"].asDouble(), double(done["body"].asString().size()));
}

TEST_F(HttpToolTest, AnswersAndFailuresAsTheyCome) {
  const std::vector<std::pair<std::string, std::string>> form_headers = {
      {"Content-Type", "application/x-www-form-urlencoded"}, {"charset", "utf-8"}, {"appkey", Service().app_key}, {"User-Agent", "Tessaly"}};
  struct Case {
    const char* name;
    std::string url, body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool as_post;
    int proxy;
    // Follows the HTTP result, not the meaning of the answer: a rejected lesson login still counts
    // as ok with status 200, while 400 and 404 do not.
    bool ok;
    // Zero where no HTTP answer was received at all: nothing listening, an unusable URL or a proxy
    // that cannot be reached.
    int status;
    // Text the answer must contain. An empty string is found in any answer, so those rows leave
    // the body unchecked.
    std::string body_has;
  } cases[] = {
      {"form post", Url("/api/createDemoUser"), "username=ab&password=x&nickname=n", form_headers, true, 0, true, 200, "601"},
      {"wrong lesson login", Url("/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1"),
       R"({"class_lesson_id":"http","creator":"","password":"bad","username":"http_s"})",
       {{"appKey", Service().app_key}}, false, 0, true, 200, "\"RST\":false"},
      {"malformed body", Url("/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1"), "{{",
       {{"appKey", Service().app_key}}, false, 0, false, 400, "RST"},
      {"unknown path", Url("/nowhere"), "", {}, false, 0, false, 404, ""},
      {"nothing listening", "http://127.0.0.1:1/x", "", {}, false, 0, false, 0, ""},
      {"not a url", "::::", "", {}, false, 0, false, 0, ""},
      {"socks proxy", Url("/nowhere"), "", {}, false, 4, false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json::Value done = Run(c.url, c.body, c.headers, c.as_post, c.proxy);
    ASSERT_FALSE(done.isNull());
    EXPECT_EQ(done["ok"].asBool(), c.ok);
    EXPECT_EQ(done["status"].asInt(), c.status);
    EXPECT_NE(done["body"].asString().find(c.body_has), std::string::npos) << done["body"].asString();
  }
}

TEST_F(HttpToolTest, DownloadOfAMissingFileFailsAndWritesNothing) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::string path = WideToUtf8(temp) + "velcloud-download-test.bin";
  // Removes what an earlier run may have left, or the check for a missing file at the end would
  // see the old one.
  DeleteFileA(path.c_str());
  auto handle = Fn<decltype(&vel_http_create_download_file_request)>("vel_http_create_download_file_request")(
      Url("/files/none").c_str(), path.c_str(), RecordHttpCompletion, &inbox_);
  ASSERT_GT(Fn<decltype(&vel_http_post_request)>("vel_http_post_request")(handle), 0);
  const Json::Value done = inbox_.WaitForKind("complete", kEventWaitMs);
  EXPECT_FALSE(done["ok"].asBool());
  EXPECT_EQ(done["status"].asInt(), 404);
  // The 404 answer must not be saved under the target path.
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
  // A handle is posted once.
  EXPECT_EQ(Fn<decltype(&vel_http_post_request)>("vel_http_post_request")(handle), -1);
}

// An IPv4 address of this computer other than loopback, from its network
// adapters ("" without one).
std::string OwnNetworkAddress() {
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  // Starts as an overflow so that the loop runs at least once.
  ULONG result = ERROR_BUFFER_OVERFLOW;
  // When the buffer is too small, the call stores the needed size in size and the next round
  // allocates it. More than one retry helps if the adapter list grows in between.
  for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    result = GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                  nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (result != NO_ERROR) return "";
  // The entries are linked by pointers into the buffer, which therefore must not be resized during
  // the walk.
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next) {
    for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(unicast->Address.lpSockaddr);
      if (v4->sin_family != AF_INET || (ntohl(v4->sin_addr.s_addr) >> 24) == 127) continue;
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text));
      return text;
    }
  }
  return "";
}

// A non-blocking listener on that address (a free port), INVALID_SOCKET
// without one.
SOCKET ListenOnOwnNetworkAddress(std::string* address, int* port) {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  *address = OwnNetworkAddress();
  sockaddr_in own{};
  if (address->empty() || inet_pton(AF_INET, address->c_str(), &own.sin_addr) != 1) return INVALID_SOCKET;
  own.sin_family = AF_INET;
  // Port 0 lets the system choose a free port; getsockname below writes the chosen one back into
  // own.
  own.sin_port = 0;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  int length = sizeof(own);
  u_long non_blocking = 1;
  // The order matters: the port is known after bind, and each step runs only if the one before
  // succeeded. Non-blocking mode lets the test ask for a connection without hanging when there is
  // none.
  if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&own), sizeof(own)) != 0 || listen(s, 4) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&own), &length) != 0 || ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
    if (s != INVALID_SOCKET) closesocket(s);
    return INVALID_SOCKET;
  }
  *port = ntohs(own.sin_port);
  return s;
}

// A plain http:// address carries the request (a password) as it is, so it
// goes to this very computer only: any other server, whatever its name looks
// like, and this computer through a proxy elsewhere, is refused before any
// connection is made, with status 0 and the reason.
TEST_F(HttpToolTest, PlainHttpGoesOnlyToThisComputersOwnAddresses) {
  std::string own;
  // Used in the URLs when no listener could be opened; otherwise replaced by the listener's port.
  int own_port = 9;
  const SOCKET listener = ListenOnOwnNetworkAddress(&own, &own_port);
  const std::string port = ":" + std::to_string(own_port);
  std::vector<std::pair<std::string, std::string>> refused = {  // URL, proxy
      {"http://127.school.example" + port + "/api/createDemoUser", ""},
      {"http://127.0.0.1.school.example" + port + "/x", ""},
      {"http://0177.0.0.1" + port + "/x", ""},   // octal, to a lenient reader
      {"http://2130706433" + port + "/x", ""},  // one number, likewise
  };
  if (listener != INVALID_SOCKET) {
    refused.push_back({"http://" + own + port + "/api/createDemoUser", ""});
    // The target is allowed by itself, so this entry shows that the proxy's address is checked as
    // well.
    refused.push_back({Url("/api/createDemoUser"), own});  // this computer, through a proxy elsewhere
  } else {
    // Such a computer skips these two entries and still tests the four names above.
    std::printf("this computer has no address beside loopback: its own address is not tried\n");
  }
  const std::string body = "username=ab&password=secret&nickname=n";
  for (const auto& [url, proxy] : refused) {
    SCOPED_TRACE(url + (proxy.empty() ? "" : " through " + proxy));
    auto handle = Fn<decltype(&vel_http_create_request)>("vel_http_create_request")(
        url.c_str(), body.data(), body.size(), RecordHttpCompletion, &inbox_);
    if (!proxy.empty()) {
      Fn<decltype(&vel_http_set_proxy)>("vel_http_set_proxy")(handle, 1, proxy.c_str(),
                                                               static_cast<unsigned short>(own_port), "", "");
    }
    const size_t mark = inbox_.Size();
    ASSERT_GT(Fn<decltype(&vel_http_post_request)>("vel_http_post_request")(handle), 0);
    const Json::Value done = inbox_.WaitForKind("complete", kEventWaitMs, mark);
    ASSERT_FALSE(done.isNull());
    EXPECT_FALSE(done["ok"].asBool());
    EXPECT_EQ(done["status"].asInt(), 0);
    // Searching backwards from position 0 can match only at the start, so the body must begin with
    // this text.
    EXPECT_EQ(done["body"].asString().rfind("refused: plain HTTP to ", 0), 0u) << done["body"].asString();
  }
  if (listener != INVALID_SOCKET) {
    // Nothing ever knocked.
    EXPECT_EQ(accept(listener, nullptr, nullptr), INVALID_SOCKET);
    // This error means that no connection is waiting; any other would say that the listener itself
    // had failed and proved nothing.
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    closesocket(listener);
  }

  // This computer by its address is still served.
  const Json::Value done = Run(Url("/nowhere"), "", {});
  ASSERT_FALSE(done.isNull());
  // A 404 comes from the service itself, so the request did get through; a refusal would have
  // given status 0.
  EXPECT_EQ(done["status"].asInt(), 404);
}

}  // namespace
}  // namespace localcloud::testing
