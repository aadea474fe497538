// The handshake that asks a proxy for a tunnel to host:port, in the kinds the
// proxy window offers: SOCKS4 and SOCKS4a, SOCKS5 (without authentication
// or with a user and password) and HTTP CONNECT (Basic authentication when a
// user is set). It only talks over a ProxyStream, so it is the same over a
// socket and in the fuzz target. What the proxy answers comes from the
// network: every reply is read in bounded pieces and checked.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace localcloud {

// The SDK's proxy type numbers, as all three proxy exports take them.
constexpr int kProxyNone = 0;
constexpr int kProxyHttp = 1;
constexpr int kProxySocks4 = 4;
constexpr int kProxySocks4a = 5;
constexpr int kProxySocks5 = 6;

struct ProxySetting {
  int type = kProxyNone;
  std::string host;
  unsigned short port = 0;
  std::string user;
  std::string password;
};

bool IsSocksProxy(int type);
// The setting as the proxy exports take it: type none clears it, a port
// outside 1..65535 is none (so that a connect through it fails).
ProxySetting MakeProxySetting(int type, const char* host, int port, const char* user, const char* password);

// The bytes of a handshake, both ways, over whatever carries them.
class ProxyStream {
 public:
  virtual ~ProxyStream() = default;
  virtual bool Send(const std::string& bytes) = 0;
  // Exactly |size| bytes; false when they do not all come.
  virtual bool Receive(unsigned char* out, size_t size) = 0;
};

class ProxyHandshake {
 public:
  // The longest HTTP answer head taken from a proxy.
  static constexpr size_t kMaxHttpReplyBytes = 8192;
  // SOCKS4 names the target by its IPv4 address, which this finds.
  using Ipv4Resolver = std::function<bool(const std::string& host, unsigned char out[4])>;

  ProxyHandshake(ProxySetting proxy, Ipv4Resolver resolve_ipv4);

  // Asks for the tunnel. False, with why in words a person can read, when
  // the proxy refuses, wants other credentials or does not answer as one.
  bool Open(ProxyStream* stream, const std::string& host, unsigned short port, std::string* why) const;

 private:
  bool Socks4(ProxyStream* stream, const std::string& host, unsigned short port, std::string* why) const;
  bool Socks5(ProxyStream* stream, const std::string& host, unsigned short port, std::string* why) const;
  bool HttpConnect(ProxyStream* stream, const std::string& host, unsigned short port, std::string* why) const;
  bool Fail(const std::string& what, std::string* why) const;

  ProxySetting proxy_;
  Ipv4Resolver resolve_ipv4_;
};

}  // namespace localcloud
