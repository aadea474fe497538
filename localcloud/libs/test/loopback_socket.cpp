/*
 * Gives the test servers a listening socket on a port the system picks, and a blocking one-way
 * copy loop; a two-way tunnel needs one run per direction.
 */
#include "localcloud/libs/test/loopback_socket.h"

namespace localcloud::testing {

SOCKET ListenOnLoopback(int* port) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  listen(listener, 16);
  int len = sizeof(addr);
  // Bound with port 0, so the system's choice is known only now.
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return listener;
}

void PumpUntilClosed(SOCKET from, SOCKET to, const std::function<void()>& before_read) {
  char buf[16384];
  for (;;) {
    if (before_read) before_read();
    const int n = recv(from, buf, sizeof(buf), 0);
    if (n <= 0 || send(to, buf, n, 0) != n) break;
  }
  // Also ends a recv blocked on |to| in the thread copying the other way.
  shutdown(to, SD_BOTH);
}

}  // namespace localcloud::testing
