// Windows' trusted root certificates ("ROOT" system store; under Wine,
// Wine's store, filled from the host's) put into an OpenSSL certificate
// store, so that OpenSSL trusts what Windows trusts.
#pragma once

#include <openssl/x509.h>

namespace localcloud {

// Adds every root certificate to |store|; the number added.
int AddWindowsRootCertificates(X509_STORE* store);

}  // namespace localcloud
