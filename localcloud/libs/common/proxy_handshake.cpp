/*
 * Asks an already connected proxy for a tunnel to a target host and port, by SOCKS4, SOCKS4a,
 * SOCKS5 or HTTP CONNECT. Open checks the target, then picks one dialogue by the proxy's type; the
 * dialogue sends its request over the ProxyStream and returns true only when the proxy granted the
 * tunnel. A granting reply is read to its last byte and no further, since the next byte on the
 * stream belongs to the tunnel. Refusals go through Fail, which builds the text for the caller.
 * After a failure the stream may stand in mid-dialogue, so the caller has to drop it.
 */
#include "localcloud/libs/common/proxy_handshake.h"

#include <utility>

#include "localcloud/protocol/base64.h"

namespace localcloud {
namespace {

constexpr unsigned char kSocks4Granted = 0x5a;
constexpr unsigned char kSocks5NoAuthentication = 0;
constexpr unsigned char kSocks5UserPassword = 2;
constexpr unsigned char kSocks5NoAcceptableMethod = 0xff;

// A name or address that can stand in a SOCKS request and a CONNECT line:
// no blanks or control characters that would end or split it.
bool IsPlainHost(const std::string& host) {
  // SOCKS5 sends the length of the name in one byte, so 255 is the most that survives the cast in
  // Socks5.
  if (host.empty() || host.size() > 255) return false;
  for (unsigned char c : host) {
    // The unsigned loop variable matters: as signed chars, the bytes of a UTF-8 name from 0x80 up
    // would be negative and be rejected here.
    if (c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

std::string Socks5Refusal(unsigned char code) {
  switch (code) {
    case 1: return "a failure of the proxy";
    case 2: return "not allowed by its rules";
    case 3: return "network unreachable";
    case 4: return "host unreachable";
    case 5: return "connection refused";
    case 6: return "time to live expired";
    case 7: return "command not supported";
    case 8: return "address type not supported";
    default: return "code " + std::to_string(code);
  }
}

// "HTTP/1.x NNN ..." into its status; false when the line is not one.
bool ParseStatusLine(const std::string& line, int* status) {
  // In "HTTP/1.1 200 OK" index 7 is the minor version, 8 the blank and 9 to 11 the status; the
  // size test comes first, so that these indexes exist.
  if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0 || line[7] < '0' || line[7] > '9' || line[8] != ' ')
    return false;
  int value = 0;
  for (size_t i = 9; i < 12; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    value = value * 10 + (line[i] - '0');
  }
  // "HTTP/1.1 200" may end here, but "HTTP/1.1 2000" must not pass as 200.
  if (line.size() > 12 && line[12] != ' ') return false;
  *status = value;
  return true;
}

}  // namespace

ProxySetting MakeProxySetting(int type, const char* host, int port, const char* user, const char* password) {
  ProxySetting setting;
  if (type == kProxyNone) return setting;
  setting.type = type;
  setting.host = host ? host : "";
  // The range is tested before the cast, which would otherwise wrap 70000 to the valid-looking
  // port 4464.
  setting.port = port > 0 && port <= 65535 ? static_cast<unsigned short>(port) : 0;
  setting.user = user ? user : "";
  setting.password = password ? password : "";
  return setting;
}

bool IsSocksProxy(int type) { return type == kProxySocks4 || type == kProxySocks4a || type == kProxySocks5; }

ProxyHandshake::ProxyHandshake(ProxySetting proxy, Ipv4Resolver resolve_ipv4)
    : proxy_(std::move(proxy)), resolve_ipv4_(std::move(resolve_ipv4)) {}

// Always returns false, so that a caller can report and leave in one statement. The text names the
// proxy's host and port, but not its user or password.
bool ProxyHandshake::Fail(const std::string& what, std::string* why) const {
  *why = "the proxy " + proxy_.host + ":" + std::to_string(proxy_.port) + " " + what;
  return false;
}

bool ProxyHandshake::Open(ProxyStream* stream, const std::string& host, unsigned short port, std::string* why) const {
  if (!IsPlainHost(host) || port == 0) return Fail("cannot be asked for " + host, why);
  switch (proxy_.type) {
    case kProxySocks4:
    case kProxySocks4a: return Socks4(stream, host, port, why);
    case kProxySocks5: return Socks5(stream, host, port, why);
    case kProxyHttp: return HttpConnect(stream, host, port, why);
    // kProxyNone ends here too, so a direct connection must be sorted out before Open is called.
    default: return Fail("is of an unknown type (" + std::to_string(proxy_.type) + ")", why);
  }
}

// SOCKS4 names the target by its IPv4 address (resolved here); SOCKS4a
// hands the name to the proxy. The user is only a name, without password.
bool ProxyHandshake::Socks4(ProxyStream* stream, const std::string& host, unsigned short port, std::string* why) const {
  // The user goes out ended by a zero byte; a zero inside it would end it early and shift what
  // follows.
  if (proxy_.user.size() > 255 || proxy_.user.find('\0') != std::string::npos)
    return Fail("cannot take the user name", why);
  // Version 4, command 1 (connect), then the port with its high byte first: 443 goes out as 1,
  // 187.
  std::string request{4, 1, static_cast<char>(port >> 8), static_cast<char>(port & 0xff)};
  unsigned char ip[4] = {0, 0, 0, 1};  // 0.0.0.x: the name follows
  // Only plain SOCKS4 overwrites the placeholder address. The resolver is tested before the call
  // because calling an empty std::function throws.
  if (proxy_.type == kProxySocks4 && !(resolve_ipv4_ && resolve_ipv4_(host, ip)))
    return Fail("cannot be given " + host + ": it has no IPv4 address here", why);
  request.append(reinterpret_cast<const char*>(ip), 4);
  request += proxy_.user;
  request.push_back('\0');
  if (proxy_.type == kProxySocks4a) {
    request += host;
    request.push_back('\0');
  }
  // The reply has a fixed length of eight bytes. All are taken, though only the first two are
  // looked at, so that none is left in front of the tunnel's data.
  unsigned char reply[8];
  if (!stream->Send(request) || !stream->Receive(reply, sizeof(reply))) return Fail("did not answer", why);
  if (reply[0] != 0) return Fail("does not speak SOCKS4", why);
  if (reply[1] != kSocks4Granted) return Fail("refused the tunnel (SOCKS4 code " + std::to_string(reply[1]) + ")", why);
  return true;
}

// SOCKS5 without authentication or, when a user is set, with user and
// password (RFC 1929); the target goes by name, resolved by the proxy.
bool ProxyHandshake::Socks5(ProxyStream* stream, const std::string& host, unsigned short port, std::string* why) const {
  if (proxy_.user.size() > 255 || proxy_.password.size() > 255)
    return Fail("cannot take a user or password that long", why);
  const bool with_password = !proxy_.user.empty();
  // The second byte counts the methods that follow. With a user set both are offered, so a proxy
  // that wants no password can still choose 0.
  const std::string greeting = with_password ? std::string{5, 2, kSocks5NoAuthentication, kSocks5UserPassword}
                                             : std::string{5, 1, kSocks5NoAuthentication};
  unsigned char choice[2];
  if (!stream->Send(greeting) || !stream->Receive(choice, 2)) return Fail("did not answer", why);
  if (choice[0] != 5) return Fail("does not speak SOCKS5", why);
  if (choice[1] == kSocks5UserPassword && with_password) {
    // Each part is preceded by its length: user "ann" with password "pw" becomes 1, 3, "ann", 2,
    // "pw".
    std::string auth{1, static_cast<char>(proxy_.user.size())};
    auth += proxy_.user;
    auth.push_back(static_cast<char>(proxy_.password.size()));
    auth += proxy_.password;
    unsigned char status[2];
    if (!stream->Send(auth) || !stream->Receive(status, 2)) return Fail("did not answer the user and password", why);
    if (status[0] != 1 || status[1] != 0) return Fail("refused the user and password", why);
  } else if (choice[1] == kSocks5UserPassword || choice[1] == kSocks5NoAcceptableMethod) {
    // With a user set only 0xff gets here, as method 2 was handled above; without one, a proxy
    // that insists on method 2 although it was not offered also ends here.
    return Fail(with_password ? "accepts no user and password" : "asks for a user and password", why);
  } else if (choice[1] != kSocks5NoAuthentication) {
    return Fail("asks for an authentication it alone knows", why);
  }
  // Version 5, command 1 (connect), a reserved zero and address type 3 (a name), then the name's
  // length. A nine-letter host makes a request of 5 + 9 + 2 = 16 bytes.
  std::string request{5, 1, 0, 3, static_cast<char>(host.size())};
  request += host;
  request.push_back(static_cast<char>(port >> 8));
  request.push_back(static_cast<char>(port & 0xff));
  // Only four bytes at first, because the fourth tells how long the rest is.
  unsigned char head[4];
  if (!stream->Send(request) || !stream->Receive(head, 4)) return Fail("did not answer the tunnel request", why);
  if (head[0] != 5) return Fail("does not speak SOCKS5", why);
  if (head[1] != 0) return Fail("refused the tunnel: " + Socks5Refusal(head[1]), why);
  // The bound address that follows is of no use here, but must be read.
  size_t rest = 0;
  if (head[3] == 1) {
    rest = 4;
  } else if (head[3] == 4) {
    rest = 16;
  } else if (head[3] == 3) {
    unsigned char length;
    if (!stream->Receive(&length, 1)) return Fail("did not finish its answer", why);
    rest = length;
  } else {
    return Fail("answered with an unknown address type", why);
  }
  // Room for the longest name and the two port bytes; rest comes from a single byte, so rest + 2
  // is at most 257.
  unsigned char bound[255 + 2];
  if (!stream->Receive(bound, rest + 2)) return Fail("did not finish its answer", why);
  return true;
}

// CONNECT host:port, with Basic credentials when a user is set. The answer
// head is read a byte at a time, so that nothing of the tunnel's own bytes
// is taken with it.
bool ProxyHandshake::HttpConnect(ProxyStream* stream, const std::string& host, unsigned short port,
                                 std::string* why) const {
  // A host with a colon in it is an IPv6 address; the brackets keep its colons apart from the one
  // before the port.
  const std::string authority =
      (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
  std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
  if (!proxy_.user.empty()) {
    request += "Proxy-Authorization: Basic " + protocol::EncodeBase64(proxy_.user + ":" + proxy_.password) + "\r\n";
  }
  request += "\r\n";
  if (!stream->Send(request)) return Fail("did not take the tunnel request", why);
  std::string head;
  // The size test also guards the subtraction, which would wrap below four bytes and make compare
  // throw.
  while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
    // Tested before each read, so at most kMaxHttpReplyBytes are stored; a head that ends exactly
    // at the limit is still accepted.
    if (head.size() >= kMaxHttpReplyBytes) return Fail("answered with a head too long", why);
    unsigned char c;
    if (!stream->Receive(&c, 1)) return Fail(head.empty() ? "did not answer" : "did not finish its answer", why);
    head.push_back(static_cast<char>(c));
  }
  int status = 0;
  // The loop ended on a blank line, so find always meets a line end here.
  if (!ParseStatusLine(head.substr(0, head.find("\r\n")), &status)) return Fail("does not speak HTTP", why);
  if (status == 407) {
    return Fail(proxy_.user.empty() ? "asks for a user and password" : "refused the user and password", why);
  }
  if (status < 200 || status > 299) return Fail("refused the tunnel (HTTP " + std::to_string(status) + ")", why);
  return true;
}

}  // namespace localcloud
