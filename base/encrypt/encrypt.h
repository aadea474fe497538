// Encrypting, decrypting and hashing byte strings (std::string used as a
// byte container) with one interchangeable method at a time, chosen by code.
#ifndef BASE_ENCRYPT_ENCRYPT_H_
#define BASE_ENCRYPT_ENCRYPT_H_

#include <stddef.h>

#include <list>
#include <memory>
#include <string>

namespace vbase {

// Method codes.
enum EncryptMethodCode {
  kEncryptDummy = 0,       // identity
  kEncryptRc4 = 1,         // stream cipher
  kEncryptRc2Ecb = 10,
  kEncryptCast5Ecb = 13,
  kEncryptAes128Ecb = 14,
  kEncryptAes192Ecb = 15,
  kEncryptAes256Ecb = 16,
  kEncryptDesEcb = 17,
  kHashMd2 = 100,
  kHashMd4 = 101,
  kHashMd5 = 102,
  kHashSha0 = 103,         // gone from OpenSSL 3: always fails
  kHashSha1 = 104,
  kHashDss = 105,          // gone from OpenSSL 3: always fails
  kHashDss1 = 106,         // SHA-1 (the digest DSA signatures used)
};

// One method. Results are raw bytes (never hex); every operation reports
// failure by returning false.
class EncryptMethodInterface {
 public:
  virtual bool SetEncryptKey(const std::string& key) = 0;
  virtual bool SetDecryptKey(const std::string& key) = 0;
  virtual int GetMethodType() const = 0;
  virtual bool Encrypt(const void* data, size_t size, std::string& out) = 0;
  virtual bool Encrypt(const std::string& in, std::string& out) = 0;
  virtual bool Encrypt(std::string& data) = 0;  // in place
  virtual bool Decrypt(const void* data, size_t size, std::string& out) = 0;
  virtual bool Decrypt(const std::string& in, std::string& out) = 0;
  virtual bool Decrypt(std::string& data) = 0;  // in place
  // Makes a new key pair without installing it.
  virtual bool CreateKey(std::string& encrypt_key, std::string& decrypt_key) = 0;
  virtual bool Reserved(void* argument) = 0;
  virtual ~EncryptMethodInterface() = default;
};

// A method front that also manages a registry of methods by code.
class EncryptInterface : public EncryptMethodInterface {
 public:
  // Makes the registered method of that code current, or creates,
  // registers and selects one; false (current method unchanged) for a code
  // the factory does not know.
  virtual bool SetMethod(int code) = 0;
  // Appends the registered codes in ascending order.
  virtual bool GetMethods(std::list<int>& codes) const = 0;
  virtual bool AddMethod(const std::shared_ptr<EncryptMethodInterface>& method) = 0;
  // The current method stays current even when it is the one removed.
  virtual bool RemoveMethod(int code) = 0;
  // A new method object for a known code (owned by the caller), else null.
  virtual EncryptMethodInterface* CreateMethod(int code) = 0;
};

// MD5 through OpenSSL's digest interface: on success out becomes the 16
// raw digest bytes; on failure it is left unchanged.
bool ComputeMd5(const void* data, size_t size, std::string& out);

// Fits a key to a cipher's key length in place: a key shorter than 16 bytes
// becomes its MD5 digest; a key still shorter than the key length is
// replaced by its hexadecimal text until long enough; a longer key is cut.
void NormalizeKey(size_t key_length, std::string& key);

}  // namespace vbase

#endif  // BASE_ENCRYPT_ENCRYPT_H_
