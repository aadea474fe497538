// The service's TLS certificate: read from the configured files, or, when
// none are configured and the data folder holds none yet, a self-signed one
// made there on the first start (ECDSA P-256, ten years, naming the public
// host). Clients pin its SHA-256 fingerprint.
#pragma once

#include <string>

namespace localcloud {

struct TlsIdentity {
  std::string cert_path;
  std::string key_path;
  std::string fingerprint;  // SHA-256 of the certificate's DER, "AB:CD:..."
  bool made_now = false;
};

// Makes the certificate and key when |may_make| and both files are missing;
// throws std::runtime_error with a readable reason otherwise.
TlsIdentity LoadOrMakeTlsIdentity(const std::string& cert_path, const std::string& key_path, const std::string& host,
                                  bool may_make);

// Writes a new self-signed certificate naming |host| (a name or an IP
// address) and its private key (readable by the owner only).
void MakeSelfSignedCertificate(const std::string& cert_path, const std::string& key_path, const std::string& host);

// The fingerprint of the first certificate in a PEM file.
std::string CertificateFingerprint(const std::string& cert_path);

}  // namespace localcloud
