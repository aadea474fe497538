// The libraries against the TLS-only fixture on 127.0.0.2: pinned to its
// self-signed certificate they sign in (the lesson login over HTTPS through
// the HTTP tool), enter a room and chat; pinned to another certificate, or
// trusting only Windows' roots, they are refused with a message saying why.
// Against the fixture on 127.0.0.3, whose certificate a test CA signed, they
// sign in unpinned once that CA is among Windows' trusted roots.
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "localcloud/libs/common/text.h"
#include "localcloud/libs/include/localcloud/vel_tools_http_api.h"
#include "localcloud/libs/test/proxy_server.h"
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

  // The lesson login of the login window, through a proxy of the login
  // window's kind when given; the completion record.
  Json::Value LessonLogin(const ServiceInfo& service, const std::string& user, int proxy_type = 0,
                          int proxy_port = 0) {
    Json::Value body(Json::objectValue);
    body["class_lesson_id"] = user.substr(0, user.rfind('_'));  // the seed names accounts after their lesson
    body["password"] = "velmora01";
    body["username"] = user;
    const std::string text = protocol::ToCompactJson(body);
    const std::string url = service.http + "/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1";
    auto handle = Fn<decltype(&vel_http_create_request)>("vel_http_create_request")(
        url.c_str(), text.data(), text.size(), RecordHttpCompletion, &inbox_);
    Fn<decltype(&vel_http_add_request_header)>("vel_http_add_request_header")(handle, "appKey", service.app_key.c_str());
    Fn<decltype(&vel_http_add_request_header)>("vel_http_add_request_header")(handle, "Content-Type",
                                                                              "application/json; charset=utf-8");
    if (proxy_type) {
      Fn<decltype(&vel_http_set_proxy)>("vel_http_set_proxy")(handle, proxy_type, "127.0.0.1",
                                                               static_cast<unsigned short>(proxy_port), "", "");
      // The tunnel ends with the request: WinHTTP under Wine would keep the
      // idle connection, and the test proxy's thread with it, for 30 s.
      Fn<decltype(&vel_http_add_request_header)>("vel_http_add_request_header")(handle, "Connection", "close");
    }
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

// The first certificate of |pem|, or null; freed with
// CertFreeCertificateContext.
PCCERT_CONTEXT CertificateFromPem(const std::string& pem) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
    return nullptr;
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr))
    return nullptr;
  return CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size);
}

// A CA among the machine's trusted roots, stored as Windows keeps them (and
// as "certutil -addstore Root" puts them there): the certificate serialized
// with its properties as the value "Blob" of
// HKLM\Software\Microsoft\SystemCertificates\ROOT\Certificates\<its SHA-1>.
// Its key goes again with it. (Wine's crypt32 adds to that store, but does
// not take a certificate out of it again.)
class TrustedRoot {
 public:
  explicit TrustedRoot(const std::string& pem) {
    PCCERT_CONTEXT cert = CertificateFromPem(pem);
    if (!cert) return;
    BYTE sha1[20];
    DWORD sha1_size = sizeof(sha1);
    DWORD blob_size = 0;
    std::vector<BYTE> blob;
    if (CertGetCertificateContextProperty(cert, CERT_SHA1_HASH_PROP_ID, sha1, &sha1_size) &&
        CertSerializeCertificateStoreElement(cert, 0, nullptr, &blob_size)) {
      blob.resize(blob_size);
      if (!CertSerializeCertificateStoreElement(cert, 0, blob.data(), &blob_size)) blob.clear();
    }
    CertFreeCertificateContext(cert);
    if (blob.empty()) return;
    key_ = L"Software\\Microsoft\\SystemCertificates\\ROOT\\Certificates\\";
    for (BYTE b : sha1) {
      wchar_t hex[3];
      swprintf(hex, 3, L"%02X", b);
      key_ += hex;
    }
    sha1_.assign(sha1, sha1 + sizeof(sha1));
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
      return;
    }
    added_ = RegSetValueExW(key, L"Blob", 0, REG_BINARY, blob.data(), blob_size) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  ~TrustedRoot() {
    if (!key_.empty()) RegDeleteKeyW(HKEY_LOCAL_MACHINE, key_.c_str());
  }
  bool added() const { return added_; }
  // Whether the root is still in the store's registry key: said when a
  // check that should have trusted it failed.
  std::string Where() const {
    HKEY key = nullptr;
    const bool there = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (there) RegCloseKey(key);
    return there ? "the root is in the registry" : "the root is gone from the registry";
  }
  // Whether crypt32 lists the root in the system's ROOT store, as the
  // links and WinHTTP read it.
  bool InSystemStore() const {
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (!store) return false;
    CRYPT_HASH_BLOB hash = {static_cast<DWORD>(sha1_.size()), const_cast<BYTE*>(sha1_.data())};
    PCCERT_CONTEXT found =
        CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &hash, nullptr);
    if (found) CertFreeCertificateContext(found);
    CertCloseStore(store, 0);
    return found != nullptr;
  }

 private:
  std::wstring key_;
  std::vector<BYTE> sha1_;
  bool added_ = false;
};

// What a chain engine made now, in this process, makes of the certificate
// in |pem|: said when WinHTTP refused the service. WinHTTP under Wine
// reports a refused chain and a failed handshake alike (a secure channel
// error), and its engine is the process's first; this tells a store that
// lags from a fault elsewhere.
std::string FreshChainVerdict(const std::string& pem) {
  PCCERT_CONTEXT cert = CertificateFromPem(pem);
  if (!cert) return "the certificate does not decode";
  CERT_CHAIN_ENGINE_CONFIG config = {};
  config.cbSize = sizeof(config);
  HCERTCHAINENGINE engine = nullptr;
  std::string verdict = "no chain engine could be made";
  if (CertCreateCertificateChainEngine(&config, &engine)) {
    CERT_CHAIN_PARA para = {};
    para.cbSize = sizeof(para);
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(engine, cert, nullptr, nullptr, &para, 0, nullptr, &chain)) {
      verdict = "a fresh chain engine builds no chain";
    } else {
      char status[64];
      std::snprintf(status, sizeof(status), "0x%lx", chain->TrustStatus.dwErrorStatus);
      verdict = chain->TrustStatus.dwErrorStatus == CERT_TRUST_NO_ERROR
                    ? std::string("a fresh chain engine trusts it")
                    : "a fresh chain engine refuses it (trust status " + std::string(status) + ")";
      CertFreeCertificateChain(chain);
    }
    CertFreeCertificateChainEngine(engine);
  }
  CertFreeCertificateContext(cert);
  return verdict;
}

// What a service logged from the moment one was made: said when a check
// against it failed, since the client cannot tell a refused chain from a
// handshake the service cut (out of time, no room for it).
class ServiceLogSince {
 public:
  explicit ServiceLogSince(const ServiceInfo& service)
      : path_(service.log_path), mark_(ReadWholeFile(path_).size()) {}
  std::string Text() const {
    const std::string all = ReadWholeFile(path_);
    return all.size() > mark_ ? all.substr(mark_) : std::string("(nothing)");
  }

 private:
  std::wstring path_;
  size_t mark_;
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
  static Json::Value SignIn(Standin& who, const std::string& user, const ServiceInfo& service = TlsService()) {
    HttpToolCopy http(who);
    const Json::Value done = http.LessonLogin(service, user);
    EXPECT_EQ(done["status"].asInt(), 200) << done["body"].asString();
    const Json::Value login = ParseText(done["body"].asString().c_str());
    EXPECT_TRUE(login["RST"].asBool()) << done["body"].asString();
    EXPECT_TRUE(who.Init(service.link));
    return who.SignInWithToken(service.app_key, login["ACCID"].asString(), login["TOKEN"].asString());
  }

  // The HTTP tool (unless |link_only|) and the link of a client with
  // settings |conf| are refused by |service|, saying |says|; the link's
  // description.
  static std::string ExpectRefused(const ServiceInfo& service, const std::string& conf, const std::string& says,
                                   bool link_only = false) {
    Standin client("tlsrefused", conf);
    if (!link_only) {
      HttpToolCopy http(client);
      const Json::Value done = http.LessonLogin(service, "tlslink_s");
      EXPECT_EQ(done["status"].asInt(), 0);
      EXPECT_FALSE(done["ok"].asBool());
      EXPECT_NE(done["body"].asString().find(says), std::string::npos) << "[" << done["body"].asString() << "]";
    }
    EXPECT_TRUE(client.Init(service.link));
    const Json::Value refused = client.SignInWithToken(service.app_key, "tlslink_s", "no-token-needed");
    EXPECT_EQ(refused["result"]["err_code"].asInt(), 415);
    EXPECT_EQ(refused["result"]["login_step"].asInt(), 1);
    const std::string why = refused["result"]["description"].asString();
    EXPECT_NE(why.find(says), std::string::npos) << why;
    return why;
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
    const std::string why = ExpectRefused(TlsService(), c.conf, c.says);
    if (c.conf != "<config />") {
      EXPECT_NE(why.find(TlsService().fingerprint), std::string::npos) << why;  // what it was shown
    }
  }
}

// Through the proxies the login window offers, TLS still runs end to end:
// the proxy only carries the tunnel, and one that hands the tunnel to another
// server (a man in the middle with a certificate of its own) is refused.
TEST_F(TlsLinkTest, ProxiesCarryTheTunnelAndCannotStandInTheMiddle) {
  ASSERT_TRUE(CaSignedService().ok) << "the CA-signed service fixture is not running";
  const struct {
    const char* name;
    int type;        // as vel_http_set_proxy takes it
    int version;     // as the proxy records it
    bool in_middle;  // the proxy tunnels to the other service
  } kCases[] = {
      {"HTTP CONNECT", 1, 0, false},
      {"SOCKS5", 6, 5, false},
      {"HTTP CONNECT in the middle", 1, 0, true},
  };
  Standin client("tlsproxy", PinnedServerConf(TlsService().fingerprint));
  HttpToolCopy http(client);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ProxyServer proxy;
    if (c.in_middle) proxy.SendTunnelsTo("127.0.0.3", CaSignedService().http_port);
    const Json::Value done = http.LessonLogin(TlsService(), "tlslink_s", c.type, proxy.port());
    const auto asked = proxy.requests();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].version, c.version);
    EXPECT_EQ(asked[0].host, "127.0.0.2");
    EXPECT_EQ(asked[0].port, TlsService().http_port);
    if (c.in_middle) {
      EXPECT_EQ(done["status"].asInt(), 0);
      EXPECT_NE(done["body"].asString().find("is not the one pinned in server_conf.txt"), std::string::npos)
          << done["body"].asString();
    } else {
      EXPECT_EQ(done["status"].asInt(), 200) << done["body"].asString();
      EXPECT_TRUE(ParseText(done["body"].asString().c_str())["RST"].asBool()) << done["body"].asString();
    }
  }
}

// The link through a proxy the client was given is TLS to the service
// itself: the proxy only carries the tunnel, and one that hands it to
// another server is refused as that server would be.
TEST_F(TlsLinkTest, LinksThroughAProxyKeepTlsToTheService) {
  ASSERT_TRUE(CaSignedService().ok) << "the CA-signed service fixture is not running";
  const struct {
    const char* name;
    int type;        // as vel_global_set_proxy takes it
    bool in_middle;  // the proxy tunnels to the other service
  } kCases[] = {
      {"SOCKS5", 6, false},
      {"HTTP CONNECT in the middle", 1, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Standin client("tlsproxy_s", PinnedServerConf(TlsService().fingerprint));
    ProxyServer proxy;
    if (c.in_middle) proxy.SendTunnelsTo("127.0.0.3", std::stoi(CaSignedService().link.substr(10)));
    client.Vel<decltype(&vel_global_set_proxy)>("vel_global_set_proxy")(c.type, "127.0.0.1", proxy.port(), "", "");
    const Json::Value login = SignIn(client, "tlsproxy_s");
    const auto asked = proxy.requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].host, "127.0.0.2");
    EXPECT_EQ(asked[0].port, std::stoi(TlsService().link.substr(10)));
    if (c.in_middle) {
      EXPECT_EQ(login["result"]["err_code"].asInt(), 415);
      EXPECT_NE(login["result"]["description"].asString().find("is not the one pinned in server_conf.txt"),
                std::string::npos)
          << login["result"]["description"].asString();
    } else {
      EXPECT_EQ(login["result"]["err_code"].asInt(), 200);
    }
  }
}

TEST_F(TlsLinkTest, ACertificateSignedByATrustedRootIsAcceptedWithoutAPin) {
  const ServiceInfo& service = CaSignedService();
  ASSERT_TRUE(service.ok) << "the CA-signed service fixture is not running";
  ASSERT_EQ(service.link.rfind("127.0.0.3:", 0), 0u) << service.link;
  ASSERT_FALSE(service.ca_certificate.empty());
  const std::string unpinned = "<config />";
  {
    // Put there before the client starts, as a school's IT would: Wine's
    // crypt32 keeps the roots of a process's first chain check, so WinHTTP
    // would not see a root added after it (Windows takes such changes up).
    TrustedRoot root(service.ca_certificate);
    ASSERT_TRUE(root.added());
    // Loaded runs have seen WinHTTP and the link refuse a root that was in
    // the registry: the client starts once crypt32 lists it, and the test
    // says how long that took when it was not at once.
    int rounds = 0;
    while (!root.InSystemStore() && rounds < kEventWaitMs / 20) {
      ::Sleep(20);
      ++rounds;
    }
    ASSERT_TRUE(root.InSystemStore()) << root.Where() << ", but the ROOT store does not list it";
    if (rounds > 0) std::printf("the ROOT store listed the root after %d polls\n", rounds);
    const ServiceLogSince logged(service);
    Standin teacher("tlsca_t", unpinned);
    const Json::Value login = SignIn(teacher, "tlslink_t", service);
    // The sign-in has no token to give when the lesson login failed above.
    EXPECT_EQ(login["result"]["err_code"].asInt(), 200)
        << root.Where() << (root.InSystemStore() ? ", listed by the ROOT store" : ", not listed by the ROOT store")
        << "; " << FreshChainVerdict(service.server_certificate) << "; the service logged:\n"
        << logged.Text();
    EXPECT_EQ(teacher.EnterRoom(37801), 200);
  }
  // Out of the store again, the same certificate is refused, saying why
  // (the link reads the store at each connection; WinHTTP's refusal of a
  // certificate no root vouches for is in the test above).
  ExpectRefused(service, unpinned, "is not trusted", true);
}

}  // namespace
}  // namespace localcloud::testing
