// The OpenSSL algorithms behind the method codes. The legacy ciphers and
// digests (RC4, RC2, CAST5, DES, MD2, MD4) live in OpenSSL 3's "legacy"
// provider, which is loaded together with the "default" one on first use.
#ifndef BASE_ENCRYPT_OPENSSL_SUPPORT_H_
#define BASE_ENCRYPT_OPENSSL_SUPPORT_H_

#include <stddef.h>

#include <openssl/evp.h>

namespace vbase {

void EnsureOpensslProviders();

// A new reference (EVP_CIPHER_free it) to the cipher of a cipher code (1,
// 10, 13-17); null
// for other codes.
EVP_CIPHER* CipherForMethod(int code);
// The key length a cipher code uses (16, 24, 32 or 8 bytes).
size_t KeyLengthForMethod(int code);
// A new reference (EVP_MD_free it) to the digest of a hash code (100-106);
// null for SHA-0 and the DSS digests,
// which OpenSSL 3 no longer has, and for other codes.
EVP_MD* DigestForMethod(int code);

}  // namespace vbase

#endif  // BASE_ENCRYPT_OPENSSL_SUPPORT_H_
