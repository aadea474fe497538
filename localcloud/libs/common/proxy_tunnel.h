// TCP connections of the stand-in libraries: to host:port directly, or
// through a tunnel that a proxy opens (proxy_handshake.h). Every step is
// bounded: the connect to the proxy (or the server) and the proxy's
// handshake each within the time-out, so a proxy that does not answer
// fails like a server that cannot be reached.
#pragma once

#include <winsock2.h>

#include <cstddef>
#include <string>

#include "localcloud/libs/common/proxy_handshake.h"

namespace localcloud {

// Starts Winsock once for the library.
void EnsureWinsock();

// Writes all |size| bytes; false when the socket fails.
bool SendAll(SOCKET s, const char* data, size_t size);

// A blocking socket connected to host:port, through |proxy| unless its type
// is kProxyNone; INVALID_SOCKET with why in words a person can read.
SOCKET ConnectTunnel(const ProxySetting& proxy, const std::string& host, unsigned short port, int timeout_ms,
                     std::string* why);

}  // namespace localcloud
