// How the stand-in libraries trust the service, from "server_conf.txt"
// beside them (the client's settings file; the client itself does not read
// these two attributes):
//   kVELServerCertSha256  the SHA-256 fingerprint of a self-signed service's
//                         certificate, as velcloud prints it ("AB:CD:..."; case
//                         and colons do not matter); without it the
//                         certificate must chain to Windows' root store and
//                         name the host.
//   kVELLinkTransport     "plain" lets links to a loopback address go without
//                         TLS (a development service); any other address is
//                         always TLS.
// The file is read at each use, as the client reads it.
#pragma once

#include <string>

namespace localcloud {

struct ServerTrust {
  std::string pinned_sha256;  // 64 lower-case hex digits, or empty
  bool plain_loopback = false;
  std::string error;  // a pin that is not a SHA-256 fingerprint
};

ServerTrust ReadServerTrust();
// Reads the two attributes from a settings file's text.
ServerTrust ParseServerTrust(const std::string& xml);

// "localhost" and the addresses of this computer itself, by the address:
// 127.0.0.0/8 as four decimal numbers, ::1 (bracketed or not) and IPv4 in
// IPv6 of 127.0.0.0/8. No other name is looked up: "127.school.example" is
// another computer.
bool IsLoopbackHost(const std::string& host);

// A SHA-256 fingerprint as lower-case hex without separators; empty when
// the text is not one.
std::string NormalizeFingerprint(const std::string& text);
// The SHA-256 fingerprint of a certificate's DER bytes, as velcloud prints
// it ("AB:CD:...").
std::string DerFingerprint(const unsigned char* der, size_t size);

}  // namespace localcloud
