/*
 * Implements four kinds of method, each a template over its code: identity, stream cipher, ECB
 * block cipher and digest. The OpenSSL-backed constructors fetch their algorithm once. A failed
 * fetch leaves a null pointer, which later makes the operations return false. Both cipher kinds
 * need a key before they encrypt or decrypt. The stream cipher keeps a running context per
 * direction, so the order of its calls matters, while the block cipher builds a fresh context in
 * each call and keeps just the key. The explicit instantiations at the end tie the templates to
 * their codes.
 */
#include "base/encrypt/encrypt_methods.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include <openssl/rand.h>

#include "base/encrypt/openssl_support.h"

namespace vbase {
namespace {

// Input bytes per cipher update, a multiple of the 8 and 16 byte blocks used here, so encryption
// passes whole blocks until the last piece.
const size_t kCipherChunk = 256;
// Size of the stack buffer for a digest; a digest that reports more is refused before anything is
// written to the buffer.
const size_t kMaxStackDigest = 1024;

// A fresh key pair (equal halves): the MD5 of 32 random bytes. The key is
// not installed.
bool CreateRandomKey(std::string& encrypt_key, std::string& decrypt_key) {
  EnsureOpensslProviders();
  while (RAND_status() != 1) {
    // Two 32-bit values in hex take at most 16 characters, so with the terminator 17 of the 20
    // bytes are used.
    char seed[20];
    snprintf(seed, sizeof(seed), "%X%X", static_cast<unsigned>(time(nullptr)), static_cast<unsigned>(rand()));
    const int length = static_cast<int>(strlen(seed));
    RAND_add(seed, length, length / 2.0);
  }
  unsigned char random[32];
  // The outputs are assigned after the last step that can fail, so a false result leaves both of
  // the caller's strings as they were.
  if (RAND_bytes(random, sizeof(random)) != 1) return false;
  std::string key;
  if (!ComputeMd5(random, sizeof(random), key)) return false;
  encrypt_key = key;
  decrypt_key = key;
  return true;
}

}  // namespace

// The pointer forms clear their output first, so the in-place forms work on
// a copy of the input.
bool EncryptMethodBase::Encrypt(std::string& data) {
  const std::string input(data);
  return Encrypt(input.data(), input.size(), data);
}

bool EncryptMethodBase::Decrypt(std::string& data) {
  const std::string input(data);
  return Decrypt(input.data(), input.size(), data);
}

// ---- Identity ----

template <int kCode>
bool Dummy_Encrypt<kCode>::Encrypt(const void* data, size_t size, std::string& out) {
  out.assign(static_cast<const char*>(data), size);
  return true;
}

template <int kCode>
bool Dummy_Encrypt<kCode>::Decrypt(const void* data, size_t size, std::string& out) {
  out.assign(static_cast<const char*>(data), size);
  return true;
}

template <int kCode>
bool Dummy_Encrypt<kCode>::CreateKey(std::string& encrypt_key, std::string& decrypt_key) {
  // The key setters of this class accept and discard any string, so this pair has no effect on the
  // data.
  encrypt_key = "key";
  decrypt_key = "key";
  return true;
}

// ---- RC4 ----

template <int kCode>
Openssl_Encrypt_Stream<kCode>::Openssl_Encrypt_Stream()
    : cipher_(CipherForMethod(kCode)),
      encrypt_context_(EVP_CIPHER_CTX_new()),
      decrypt_context_(EVP_CIPHER_CTX_new()) {}

// The OpenSSL free functions accept null, so this also works when a fetch or a context allocation
// failed in the constructor.
template <int kCode>
Openssl_Encrypt_Stream<kCode>::~Openssl_Encrypt_Stream() {
  EVP_CIPHER_CTX_free(encrypt_context_);
  EVP_CIPHER_CTX_free(decrypt_context_);
  EVP_CIPHER_free(cipher_);
}

// Puts one direction at the start of the key stream for a new key. Setting the same key again
// therefore rewinds the stream, which is how a caller begins a new message.
template <int kCode>
bool Openssl_Encrypt_Stream<kCode>::Restart(EVP_CIPHER_CTX* context, bool& initialised,
                                            const std::string& key, int encrypt) {
  key_ = key;
  NormalizeKey(KeyLengthForMethod(kCode), key_);
  // The flag drops together with the old state, so if a step below fails, Run refuses to work
  // until a key is set successfully.
  if (initialised) {
    EVP_CIPHER_CTX_reset(context);
    initialised = false;
  }
  if (cipher_ == nullptr || context == nullptr) return false;
  // The cipher reads as many key bytes as its own key length asks for, so key_ must already have
  // been normalised. RC4 has no IV, hence the null.
  if (!EVP_CipherInit_ex(context, cipher_, nullptr, reinterpret_cast<const unsigned char*>(key_.data()),
                         nullptr, encrypt)) {
    return false;
  }
  initialised = true;
  return true;
}

template <int kCode>
bool Openssl_Encrypt_Stream<kCode>::SetEncryptKey(const std::string& key) {
  return Restart(encrypt_context_, encrypt_initialised_, key, 1);
}

template <int kCode>
bool Openssl_Encrypt_Stream<kCode>::SetDecryptKey(const std::string& key) {
  return Restart(decrypt_context_, decrypt_initialised_, key, 0);
}

// The contexts persist: successive calls continue one key stream.
template <int kCode>
bool Openssl_Encrypt_Stream<kCode>::Run(EVP_CIPHER_CTX* context, bool initialised, const void* data,
                                        size_t size, char* out) {
  // Without a successfully set key for this direction, nothing is read or written.
  if (!initialised) return false;
  const unsigned char* in = static_cast<const unsigned char*>(data);
  unsigned char* write = reinterpret_cast<unsigned char*>(out);
  size_t done = 0;
  while (done < size) {
    // EVP_CipherUpdate takes an int length, so large input goes through in pieces of at most 1
    // GiB; 2.5 GiB takes three rounds.
    const int chunk = static_cast<int>(std::min<size_t>(size - done, 1u << 30));
    int written = 0;
    // A stream cipher returns as many bytes as it gets, so any other count is an error. The pieces
    // already processed have still advanced the key stream.
    if (!EVP_CipherUpdate(context, write + done, &written, in + done, chunk) || written != chunk) return false;
    done += chunk;
  }
  int final_length = 0;
  return EVP_CipherFinal_ex(context, write + done, &final_length) == 1;
}

// The position in the key stream carries over between calls: encrypting 3 bytes and then 5 uses
// stream bytes 0-2 and 3-7. The receiver must decrypt them in that order, though it may split them
// differently, such as all 8 at once.
template <int kCode>
bool Openssl_Encrypt_Stream<kCode>::Encrypt(const void* data, size_t size, std::string& out) {
  // One spare byte: the final step writes nothing for a stream cipher, but
  // it is handed a position at the end.
  std::string result(size + 1, '\0');
  if (!Run(encrypt_context_, encrypt_initialised_, data, size, &result[0])) return false;
  result.resize(size);
  // Swapping at the very end keeps the old content of out on failure, and lets data point into
  // out.
  out.swap(result);
  return true;
}

template <int kCode>
bool Openssl_Encrypt_Stream<kCode>::Encrypt(std::string& data) {
  // The temporary copy selects the overload with separate input and output, which leads to the
  // pointer form above. If that fails, data keeps its old content.
  return Encrypt(std::string(data), data);
}

// Uses its own context, so decrypting does not move the encryption stream, and the reverse.
template <int kCode>
bool Openssl_Encrypt_Stream<kCode>::Decrypt(const void* data, size_t size, std::string& out) {
  std::string result(size + 1, '\0');
  if (!Run(decrypt_context_, decrypt_initialised_, data, size, &result[0])) return false;
  result.resize(size);
  out.swap(result);
  return true;
}

template <int kCode>
bool Openssl_Encrypt_Stream<kCode>::Decrypt(std::string& data) {
  return Decrypt(std::string(data), data);
}

template <int kCode>
bool Openssl_Encrypt_Stream<kCode>::CreateKey(std::string& encrypt_key, std::string& decrypt_key) {
  return CreateRandomKey(encrypt_key, decrypt_key);
}

// ---- ECB block ciphers ----

template <int kCode>
Openssl_Encrypt_Symmetry_Key<kCode>::Openssl_Encrypt_Symmetry_Key() : cipher_(CipherForMethod(kCode)) {}

template <int kCode>
Openssl_Encrypt_Symmetry_Key<kCode>::~Openssl_Encrypt_Symmetry_Key() {
  EVP_CIPHER_free(cipher_);
}

// Reports success even when the cipher could not be fetched, since no context exists yet; that
// failure shows up in Run.
template <int kCode>
bool Openssl_Encrypt_Symmetry_Key<kCode>::SetEncryptKey(const std::string& key) {
  key_ = key;
  NormalizeKey(KeyLengthForMethod(kCode), key_);
  return true;
}

// Both directions share one key, so whichever setter ran last decides the key for both.
template <int kCode>
bool Openssl_Encrypt_Symmetry_Key<kCode>::SetDecryptKey(const std::string& key) {
  return SetEncryptKey(key);
}

// Handles one complete message per call, with OpenSSL's default padding. When it returns false
// after clearing out, out may hold the part produced so far, so callers must go by the result.
template <int kCode>
bool Openssl_Encrypt_Symmetry_Key<kCode>::Run(const void* data, size_t size, std::string& out, int encrypt) {
  if (cipher_ == nullptr) return false;
  // Before a key is set there is nothing for the cipher to read: a set key
  // is never empty (a short one becomes its digest).
  if (key_.size() < KeyLengthForMethod(kCode)) return false;
  // data must not point into out, because the input would be lost here before it is read.
  out.clear();
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  if (context == nullptr) return false;
  bool ok = EVP_CipherInit_ex(context, cipher_, nullptr, reinterpret_cast<const unsigned char*>(key_.data()),
                              nullptr, encrypt) == 1;
  const size_t block = static_cast<size_t>(EVP_CIPHER_get_block_size(cipher_));
  // With 16-byte blocks this gives 256 bytes for encryption and 240 for decryption; with 8-byte
  // blocks, 256 and 248.
  size_t chunk = block >= 1 ? kCipherChunk / block * block : kCipherChunk;
  // Decryption holds back one block until the final step: feeding one block
  // less keeps every output within the buffer.
  if (!encrypt && block >= 1) chunk -= block;
  unsigned char buffer[kCipherChunk + EVP_MAX_BLOCK_LENGTH];
  const unsigned char* in = static_cast<const unsigned char*>(data);
  // Encrypting 600 bytes with AES feeds 256, 256 and 88. The last piece yields 80 bytes and leaves
  // 8 waiting for the final step, which pads them to 16, so the result is 608 bytes.
  for (size_t done = 0; ok && done < size; done += chunk) {
    const int length = static_cast<int>(std::min(chunk, size - done));
    int written = 0;
    ok = EVP_CipherUpdate(context, buffer, &written, in + done, length) == 1;
    if (ok) out.append(reinterpret_cast<const char*>(buffer), written);
  }
  // Encryption adds padding even to input that fills its blocks, so empty input gives one block.
  // Decryption fails here when the length is not a whole number of blocks, the padding is
  // malformed or the input is empty.
  if (ok) {
    int written = 0;
    ok = EVP_CipherFinal_ex(context, buffer, &written) == 1;
    if (ok) out.append(reinterpret_cast<const char*>(buffer), written);
  }
  EVP_CIPHER_CTX_free(context);
  return ok;
}

template <int kCode>
bool Openssl_Encrypt_Symmetry_Key<kCode>::Encrypt(const void* data, size_t size, std::string& out) {
  return Run(data, size, out, 1);
}

template <int kCode>
bool Openssl_Encrypt_Symmetry_Key<kCode>::Decrypt(const void* data, size_t size, std::string& out) {
  return Run(data, size, out, 0);
}

template <int kCode>
bool Openssl_Encrypt_Symmetry_Key<kCode>::CreateKey(std::string& encrypt_key, std::string& decrypt_key) {
  return CreateRandomKey(encrypt_key, decrypt_key);
}

// ---- Digests ----

template <int kCode>
Openssl_Encrypt_Hash<kCode>::Openssl_Encrypt_Hash() : digest_(DigestForMethod(kCode)) {}

template <int kCode>
Openssl_Encrypt_Hash<kCode>::~Openssl_Encrypt_Hash() {
  EVP_MD_free(digest_);
}

template <int kCode>
bool Openssl_Encrypt_Hash<kCode>::Encrypt(const void* data, size_t size, std::string& out) {
  // Codes without a digest, such as SHA-0 and DSS, can still be constructed and report their type,
  // but they fail here with out untouched.
  if (digest_ == nullptr) return false;
  out.clear();
  const int digest_size = EVP_MD_get_size(digest_);
  if (digest_size <= 0 || static_cast<size_t>(digest_size) > kMaxStackDigest) return false;
  unsigned char result[kMaxStackDigest];
  unsigned int length = 0;
  if (EVP_Digest(data, size, result, &length, digest_, nullptr) != 1) return false;
  // The result is the raw digest, not hex text: 16 bytes for MD5, 20 for SHA-1, and possibly with
  // zero bytes inside.
  out.assign(reinterpret_cast<const char*>(result), length);
  return true;
}

// The template bodies are in this source file, so other sources can link just the codes listed
// here; a new code needs its own line.
template class Dummy_Encrypt<kEncryptDummy>;
template class Openssl_Encrypt_Stream<kEncryptRc4>;
template class Openssl_Encrypt_Symmetry_Key<kEncryptRc2Ecb>;
template class Openssl_Encrypt_Symmetry_Key<kEncryptCast5Ecb>;
template class Openssl_Encrypt_Symmetry_Key<kEncryptAes128Ecb>;
template class Openssl_Encrypt_Symmetry_Key<kEncryptAes192Ecb>;
template class Openssl_Encrypt_Symmetry_Key<kEncryptAes256Ecb>;
template class Openssl_Encrypt_Symmetry_Key<kEncryptDesEcb>;
template class Openssl_Encrypt_Hash<kHashMd2>;
template class Openssl_Encrypt_Hash<kHashMd4>;
template class Openssl_Encrypt_Hash<kHashMd5>;
template class Openssl_Encrypt_Hash<kHashSha0>;
template class Openssl_Encrypt_Hash<kHashSha1>;
template class Openssl_Encrypt_Hash<kHashDss>;
// Resolves to SHA-1, so its output equals that of kHashSha1.
template class Openssl_Encrypt_Hash<kHashDss1>;

}  // namespace vbase
