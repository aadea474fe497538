// The method classes, each a template over its method code:
//   Dummy_Encrypt<0>                      identity
//   Openssl_Encrypt_Stream<1>             RC4, one key stream per direction
//   Openssl_Encrypt_Symmetry_Key<10..17>  ECB block ciphers, PKCS#7 padding
//   Openssl_Encrypt_Hash<100..106>        digests (encrypt only)
#ifndef BASE_ENCRYPT_ENCRYPT_METHODS_H_
#define BASE_ENCRYPT_ENCRYPT_METHODS_H_

#include <openssl/evp.h>

#include "base/encrypt/encrypt.h"

namespace vbase {

// Shared forms of the operations in terms of the pointer forms.
class EncryptMethodBase : public EncryptMethodInterface {
 public:
  // Declared pure again because the other forms end up here: a derived class supplies the two
  // pointer forms and inherits the rest.
  bool Encrypt(const void* data, size_t size, std::string& out) override = 0;
  // Hands over a pointer into in, so out should be a different string, as some methods clear it
  // before reading. The one-argument form is the one for working in place.
  bool Encrypt(const std::string& in, std::string& out) override {
    return Encrypt(in.data(), in.size(), out);
  }
  bool Encrypt(std::string& data) override;
  bool Decrypt(const void* data, size_t size, std::string& out) override = 0;
  bool Decrypt(const std::string& in, std::string& out) override {
    return Decrypt(in.data(), in.size(), out);
  }
  bool Decrypt(std::string& data) override;
  // No method here gives this call a meaning; the argument is ignored.
  bool Reserved(void*) override { return false; }
};

// Overriding one overload hides the others of the same name, so the using declarations bring the
// base forms back into view. The same holds for the classes below.
template <int kCode>
class Dummy_Encrypt : public EncryptMethodBase {
 public:
  using EncryptMethodBase::Decrypt;
  using EncryptMethodBase::Encrypt;
  bool SetEncryptKey(const std::string&) override { return true; }
  bool SetDecryptKey(const std::string&) override { return true; }
  int GetMethodType() const override { return kCode; }
  bool Encrypt(const void* data, size_t size, std::string& out) override;
  // Identity leaves the string as it is, so the copy made by the base form is spared.
  bool Encrypt(std::string&) override { return true; }
  bool Decrypt(const void* data, size_t size, std::string& out) override;
  bool Decrypt(std::string&) override { return true; }
  bool CreateKey(std::string& encrypt_key, std::string& decrypt_key) override;
};

// Holds a running cipher state per direction, so one object should serve one sequence of messages;
// unrelated users would advance each other's key stream.
template <int kCode>
class Openssl_Encrypt_Stream : public EncryptMethodBase {
 public:
  using EncryptMethodBase::Decrypt;
  using EncryptMethodBase::Encrypt;
  // Cannot report a failed fetch or allocation; the key setters return false in that case.
  Openssl_Encrypt_Stream();
  ~Openssl_Encrypt_Stream() override;
  bool SetEncryptKey(const std::string& key) override;
  bool SetDecryptKey(const std::string& key) override;
  int GetMethodType() const override { return kCode; }
  bool Encrypt(const void* data, size_t size, std::string& out) override;
  // The stream methods transform the string itself.
  bool Encrypt(std::string& data) override;
  bool Decrypt(const void* data, size_t size, std::string& out) override;
  bool Decrypt(std::string& data) override;
  bool CreateKey(std::string& encrypt_key, std::string& decrypt_key) override;

 private:
  // The flag must be the one that belongs to the context, since it is updated along with it.
  bool Restart(EVP_CIPHER_CTX* context, bool& initialised, const std::string& key, int encrypt);
  // Static because its state comes in as arguments. The buffer at out must hold size + 1 bytes.
  static bool Run(EVP_CIPHER_CTX* context, bool initialised, const void* data, size_t size, char* out);

  EVP_CIPHER* cipher_;
  // The normalised key set last, for either direction. Each context keeps its own key state, so
  // overwriting this does not disturb the other direction.
  std::string key_;
  EVP_CIPHER_CTX* encrypt_context_;
  // True after the last key setup for this direction succeeded; Run checks it first.
  bool encrypt_initialised_ = false;
  EVP_CIPHER_CTX* decrypt_context_;
  bool decrypt_initialised_ = false;
};

// Carries no state from one message to the next except the key, so messages can be processed in
// any order.
template <int kCode>
class Openssl_Encrypt_Symmetry_Key : public EncryptMethodBase {
 public:
  using EncryptMethodBase::Decrypt;
  using EncryptMethodBase::Encrypt;
  Openssl_Encrypt_Symmetry_Key();
  ~Openssl_Encrypt_Symmetry_Key() override;
  bool SetEncryptKey(const std::string& key) override;
  bool SetDecryptKey(const std::string& key) override;
  int GetMethodType() const override { return kCode; }
  bool Encrypt(const void* data, size_t size, std::string& out) override;
  bool Decrypt(const void* data, size_t size, std::string& out) override;
  bool CreateKey(std::string& encrypt_key, std::string& decrypt_key) override;

 private:
  // encrypt is 1 to encrypt and 0 to decrypt, as EVP_CipherInit_ex expects.
  bool Run(const void* data, size_t size, std::string& out, int encrypt);

  EVP_CIPHER* cipher_;
  std::string key_;  // one key serves both directions
};

// A digest has no key and no inverse: the key setters accept anything without effect, while
// Decrypt and CreateKey fail and leave their arguments untouched.
template <int kCode>
class Openssl_Encrypt_Hash : public EncryptMethodBase {
 public:
  using EncryptMethodBase::Decrypt;
  using EncryptMethodBase::Encrypt;
  Openssl_Encrypt_Hash();
  ~Openssl_Encrypt_Hash() override;
  bool SetEncryptKey(const std::string&) override { return true; }
  bool SetDecryptKey(const std::string&) override { return true; }
  int GetMethodType() const override { return kCode; }
  bool Encrypt(const void* data, size_t size, std::string& out) override;
  bool Decrypt(const void*, size_t, std::string&) override { return false; }
  bool Decrypt(std::string&) override { return false; }
  bool CreateKey(std::string&, std::string&) override { return false; }

 private:
  // An owned reference, null when the code has no available digest.
  EVP_MD* digest_;
};

}  // namespace vbase

#endif  // BASE_ENCRYPT_ENCRYPT_METHODS_H_
