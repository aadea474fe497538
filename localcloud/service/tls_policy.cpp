#include "localcloud/service/tls_policy.h"

#include <stdexcept>

namespace localcloud {
namespace {

// TLS 1.2: ECDHE with AEAD ciphers, ECDSA and RSA certificates.
constexpr const char* kTls12Suites =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
// TLS 1.3's suites are all AEAD; named so that a system default cannot add others.
constexpr const char* kTls13Suites = "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";

}  // namespace

void ApplyServerTlsPolicy(SSL_CTX* context) {
  if (!SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) || !SSL_CTX_set_cipher_list(context, kTls12Suites) ||
      !SSL_CTX_set_ciphersuites(context, kTls13Suites)) {
    throw std::runtime_error("cannot set the TLS cipher suites");
  }
  SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
  // The client picks among these (all strong): it knows whether it has AES in hardware.
  SSL_CTX_clear_options(context, SSL_OP_CIPHER_SERVER_PREFERENCE);
}

}  // namespace localcloud
