#include "base/encrypt/openssl_support.h"

#include <mutex>

#include <openssl/provider.h>

#include "base/encrypt/encrypt.h"

namespace vbase {

void EnsureOpensslProviders() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Loading one provider by hand stops OpenSSL from loading the default
    // one by itself: load it first, so AES and MD5 never go missing.
    OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER_load(nullptr, "legacy");
  });
}

namespace {

const char* CipherName(int code) {
  switch (code) {
    case kEncryptRc4: return "RC4";
    case kEncryptRc2Ecb: return "RC2-ECB";
    case kEncryptCast5Ecb: return "CAST5-ECB";
    case kEncryptAes128Ecb: return "AES-128-ECB";
    case kEncryptAes192Ecb: return "AES-192-ECB";
    case kEncryptAes256Ecb: return "AES-256-ECB";
    case kEncryptDesEcb: return "DES-ECB";
    default: return nullptr;
  }
}

const char* DigestName(int code) {
  switch (code) {
    case kHashMd2: return "MD2";
    case kHashMd4: return "MD4";
    case kHashMd5: return "MD5";
    // DSS1 was SHA-1 under the name OpenSSL used for DSA signatures.
    case kHashSha1:
    case kHashDss1: return "SHA1";
    default: return nullptr;  // SHA-0 and DSS (SHA-0 for DSA) are gone from OpenSSL 3
  }
}

}  // namespace

EVP_CIPHER* CipherForMethod(int code) {
  const char* name = CipherName(code);
  if (name == nullptr) return nullptr;
  EnsureOpensslProviders();
  return EVP_CIPHER_fetch(nullptr, name, nullptr);
}

size_t KeyLengthForMethod(int code) {
  switch (code) {
    case kEncryptAes192Ecb: return 24;
    case kEncryptAes256Ecb: return 32;
    case kEncryptDesEcb: return 8;
    default: return 16;
  }
}

EVP_MD* DigestForMethod(int code) {
  const char* name = DigestName(code);
  if (name == nullptr) return nullptr;
  EnsureOpensslProviders();
  return EVP_MD_fetch(nullptr, name, nullptr);
}

}  // namespace vbase
