// What both TLS servers (the link and the web API) offer: TLS 1.2 or newer,
// forward-secret key exchange (ECDHE) and authenticated encryption only
// (AES-GCM, ChaCha20-Poly1305), as Mozilla's "intermediate" server profile.
// No CBC suite (padding oracles such as Lucky13), no RSA key exchange, no
// renegotiation, no compression.
#pragma once

#include <openssl/ssl.h>

namespace localcloud {

// Throws std::runtime_error when OpenSSL takes none of the suites.
void ApplyServerTlsPolicy(SSL_CTX* context);

}  // namespace localcloud
