// Socket pieces the loopback test servers (SOCKS server, TCP relay) share.
#pragma once

#include <winsock2.h>

#include <functional>

namespace localcloud::testing {

// Starts Winsock and listens on a free loopback port, which lands in *port.
SOCKET ListenOnLoopback(int* port);

// Copies from one socket to the other until either side closes, then shuts
// the receiving side down so that its peer sees the end too. |before_read|,
// when given, runs before each read (and may hold it back).
void PumpUntilClosed(SOCKET from, SOCKET to, const std::function<void()>& before_read = nullptr);

}  // namespace localcloud::testing
