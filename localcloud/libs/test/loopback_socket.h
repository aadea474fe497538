// Socket pieces the loopback test servers (SOCKS server, TCP relay) share.
#pragma once

#include <winsock2.h>

namespace localcloud::testing {

// Starts Winsock and listens on a free loopback port, which lands in *port.
SOCKET ListenOnLoopback(int* port);

// Copies from one socket to the other until either side closes, then shuts
// the receiving side down so that its peer sees the end too.
void PumpUntilClosed(SOCKET from, SOCKET to);

}  // namespace localcloud::testing
