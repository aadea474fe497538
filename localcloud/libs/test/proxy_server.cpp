/*
 * Accepts clients on a loopback port and serves each on its own thread: the first byte tells the
 * protocol, the handshake yields the request, the request is recorded, the target is connected and
 * the client answered, and bytes then flow both ways until one end closes. One mutex guards the
 * lists of requests, sockets and threads and the tunnel override, which the test and the threads
 * share. A refused handshake leaves no recorded request.
 */
#include "localcloud/libs/test/proxy_server.h"

#include "localcloud/libs/test/loopback_socket.h"
#include "localcloud/protocol/base64.h"

#include <ws2tcpip.h>

#include <cstdlib>
#include <cstring>

namespace localcloud::testing {
namespace {

// Fills exactly |size| bytes, looping because recv may hand over fewer; false when the peer closes
// or fails first. A size of 0 succeeds without touching the socket, so empty SOCKS5 fields pass.
bool Read(SOCKET s, void* out, size_t size) {
  auto* p = static_cast<char*>(out);
  while (size > 0) {
    const int n = recv(s, p, static_cast<int>(size), 0);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadText(SOCKET s, std::string* out) {  // up to a NUL
  char c;
  // Byte by byte, so that nothing past the NUL is taken from the socket.
  while (Read(s, &c, 1)) {
    if (c == '\0') return true;
    if (out->size() > 255) return false;
    out->push_back(c);
  }
  return false;
}

bool Write(SOCKET s, const std::string& data) {
  return send(s, data.data(), static_cast<int>(data.size()), 0) == static_cast<int>(data.size());
}

SOCKET ConnectTo(const std::string& host, int port) {
  addrinfo hints{};
  // IPv4 only, to match the socket made below; just the first address found is tried.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return INVALID_SOCKET;
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) {
    closesocket(s);
    s = INVALID_SOCKET;
  }
  freeaddrinfo(found);
  return s;
}

}  // namespace

ProxyServer::ProxyServer(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password)) {
  listener_ = ListenOnLoopback(&port_);
  // Started last, as the thread uses the listener and the other members at once.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

ProxyServer::~ProxyServer() {
  stopping_ = true;
  // Makes the blocked accept fail, which ends AcceptLoop; once that is joined, servers_ grows no
  // more and can be walked without the lock.
  closesocket(listener_);
  acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Shut down, not closed: the client threads still use these handles, and this wakes them from
    // recv. The lock is dropped before the joins, since Serve takes it too.
    for (SOCKET s : sockets_) shutdown(s, SD_BOTH);
  }
  for (auto& t : servers_) t.join();
  for (SOCKET s : sockets_) closesocket(s);
}

std::vector<ProxyServer::Request> ProxyServer::requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void ProxyServer::SendTunnelsTo(const std::string& host, int port) {
  std::lock_guard<std::mutex> lock(mutex_);
  tunnel_host_ = host;
  tunnel_port_ = port;
}

void ProxyServer::AcceptLoop() {
  while (!stopping_) {
    SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.push_back(client);
    servers_.emplace_back([this, client] { Serve(client); });
  }
}

// "CONNECT host:port HTTP/1.1", headers, an empty line; with a user, a
// "Proxy-Authorization: Basic" header of that user and password.
bool ProxyServer::HttpConnect(SOCKET client, Request* r) {
  // Handshake has already read the first letter. The rest comes byte by byte, so that anything
  // after the empty line stays in the socket for the tunnel.
  std::string head = "C";
  while (head.size() < 4096 && head.find("\r\n\r\n") == std::string::npos) {
    char c;
    if (!Read(client, &c, 1)) return false;
    head.push_back(c);
  }
  if (head.rfind("CONNECT ", 0) != 0) return false;
  const size_t end = head.find(' ', 8);
  const std::string target = head.substr(8, end == std::string::npos ? 0 : end - 8);
  const size_t colon = target.rfind(':');
  if (colon == std::string::npos) return false;
  if (!user_.empty()) {
    // The line breaks at both ends make this match one whole header line, spelled exactly so.
    const std::string expected =
        "\r\nProxy-Authorization: Basic " + protocol::EncodeBase64(user_ + ":" + password_) + "\r\n";
    if (head.find(expected) == std::string::npos) {
      Write(client, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n\r\n");
      return false;
    }
    r->user = user_;
  }
  r->version = 0;
  r->host = target.substr(0, colon);
  r->port = std::atoi(target.substr(colon + 1).c_str());
  r->by_name = true;
  return r->port > 0;
}

bool ProxyServer::Handshake(SOCKET client, Request* r) {
  unsigned char version;
  if (!Read(client, &version, 1)) return false;
  // A SOCKS client opens with its version number, 4 or 5, so a letter can only be HTTP.
  if (version == 'C') return HttpConnect(client, r);
  r->version = version;
  if (version == 4) {
    unsigned char head[7];  // command, port, address
    if (!Read(client, head, sizeof(head)) || head[0] != 1 || !ReadText(client, &r->user)) return false;
    r->port = head[1] << 8 | head[2];
    // An address 0.0.0.x with x not zero marks SOCKS4a: the real target follows the user as a
    // NUL-ended name. Any other address is the target itself.
    if (head[3] == 0 && head[4] == 0 && head[5] == 0 && head[6] != 0) {
      r->by_name = true;
      if (!ReadText(client, &r->host)) return false;
    } else {
      r->host = std::to_string(head[3]) + "." + std::to_string(head[4]) + "." + std::to_string(head[5]) + "." +
                std::to_string(head[6]);
    }
    return true;
  }
  if (version != 5) return false;
  unsigned char count;
  unsigned char methods[255];
  if (!Read(client, &count, 1) || !Read(client, methods, count)) return false;
  // Method 0 is no authentication, 2 is user and password. A client that does not offer the wanted
  // one gets 0xff, no acceptable method.
  const unsigned char wanted = user_.empty() ? 0 : 2;
  if (!std::memchr(methods, wanted, count)) {
    Write(client, std::string{5, '\xff'});
    return false;
  }
  if (!Write(client, std::string{5, static_cast<char>(wanted)})) return false;
  if (wanted == 2) {
    unsigned char auth_version, length;
    std::string user, password;
    if (!Read(client, &auth_version, 1) || !Read(client, &length, 1)) return false;
    user.resize(length);
    if (!Read(client, user.data(), length) || !Read(client, &length, 1)) return false;
    password.resize(length);
    if (!Read(client, password.data(), length)) return false;
    const bool ok = user == user_ && password == password_;
    Write(client, std::string{1, static_cast<char>(ok ? 0 : 1)});
    if (!ok) return false;
    r->user = user;
  }
  unsigned char head[4];
  if (!Read(client, head, 4) || head[0] != 5 || head[1] != 1) return false;
  if (head[3] == 3) {
    unsigned char length;
    if (!Read(client, &length, 1)) return false;
    r->host.resize(length);
    if (!Read(client, r->host.data(), length)) return false;
    r->by_name = true;
  } else if (head[3] == 1) {
    unsigned char ip[4];
    if (!Read(client, ip, 4)) return false;
    r->host = std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
              std::to_string(ip[3]);
  } else {
    return false;
  }
  unsigned char port[2];
  if (!Read(client, port, 2)) return false;
  // High byte first: 0x1f, 0x90 gives 8080.
  r->port = port[0] << 8 | port[1];
  return true;
}

void ProxyServer::Serve(SOCKET client) {
  Request request;
  if (!Handshake(client, &request)) {
    shutdown(client, SD_BOTH);
    return;
  }
  std::string host = request.host;
  int port = request.port;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the reply goes out, so a client that sees its tunnel open is already in
    // requests(). It keeps the target asked for, even when the override below sends the tunnel
    // elsewhere.
    requests_.push_back(request);
    if (tunnel_port_) {
      host = tunnel_host_;
      port = tunnel_port_;
    }
  }
  SOCKET target = ConnectTo(host, port);
  const bool ok = target != INVALID_SOCKET;
  // In the client's own protocol: a status line, eight bytes for SOCKS4 (0x5a granted, 0x5b
  // rejected) or ten for SOCKS5 (0 succeeded, 5 refused, then an IPv4 address and port).
  const std::string reply =
      request.version == 0   ? std::string(ok ? "HTTP/1.1 200 Connection established\r\n\r\n" : "HTTP/1.1 502 Bad Gateway\r\n\r\n")
      : request.version == 4 ? std::string{0, static_cast<char>(ok ? 0x5a : 0x5b), 0, 0, 0, 0, 0, 0}
                             : std::string{5, static_cast<char>(ok ? 0 : 5), 0, 1, 127, 0, 0, 1, 0, 0};
  if (!Write(client, reply) || !ok) {
    // Not yet in sockets_, so the destructor would not close it.
    if (ok) closesocket(target);
    shutdown(client, SD_BOTH);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Listed so that the destructor can end a tunnel that is still open.
    sockets_.push_back(target);
  }
  // The nullptr is needed: a default argument does not apply when a function is passed to
  // std::thread. Whichever direction ends first shuts its receiver down, which ends the other one
  // too.
  std::thread back(PumpUntilClosed, target, client, nullptr);
  PumpUntilClosed(client, target);
  back.join();
}

}  // namespace localcloud::testing
