/*
 * Copies the certificates of Windows' ROOT store into an OpenSSL store by decoding the DER bytes
 * of each, passing over those that OpenSSL cannot decode.
 */
#include "localcloud/libs/common/windows_root_store.h"

#include <windows.h>
#include <wincrypt.h>

namespace localcloud {

int AddWindowsRootCertificates(X509_STORE* store) {
  HCERTSTORE system_store = CertOpenSystemStoreW(0, L"ROOT");
  if (!system_store) return 0;
  int added = 0;
  PCCERT_CONTEXT context = nullptr;
  // Each call frees the context passed in, so skipping one leaks nothing.
  while ((context = CertEnumCertificatesInStore(system_store, context)) != nullptr) {
    const unsigned char* der = context->pbCertEncoded;
    X509* cert = d2i_X509(nullptr, &der, static_cast<long>(context->cbCertEncoded));
    if (!cert) continue;
    if (X509_STORE_add_cert(store, cert) == 1) ++added;
    // The store holds a reference of its own.
    X509_free(cert);
  }
  CertCloseStore(system_store, 0);
  return added;
}

}  // namespace localcloud
