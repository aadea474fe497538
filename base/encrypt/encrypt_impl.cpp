/*
 * Forwards encryption, decryption, hashing and key calls to one current method object, and keeps a
 * registry of such objects by code. The constructor lists the codes that may be created; SetMethod
 * then looks in the registry, falls back to CreateMethod, and makes the result current. Registry
 * and current pointer share ownership, so either can let go of a method without destroying it for
 * the other. Until a method is current, the forwarded operations return false. Two free functions
 * supply MD5 digests and fit keys to a cipher's length.
 */
#include "base/encrypt/encrypt_impl.h"

#include <openssl/evp.h>

#include "base/encrypt/encrypt_methods.h"
#include "base/encrypt/openssl_support.h"
#include "base/util/string_util.h"

namespace vbase {

bool ComputeMd5(const void* data, size_t size, std::string& out) {
  EnsureOpensslProviders();
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr) return false;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool ok = EVP_DigestInit_ex(context, EVP_md5(), nullptr) == 1 &&
                  EVP_DigestUpdate(context, data, size) == 1 &&
                  EVP_DigestFinal_ex(context, digest, &length) == 1;
  EVP_MD_CTX_free(context);
  // Assigned only after the digest is complete, so out keeps its old bytes on failure and may even
  // be the string that data points into.
  if (ok) out.assign(reinterpret_cast<const char*>(digest), length);
  return ok;
}

// For a 24-byte key length, a 5-byte key becomes a 16-byte digest, then 32 hex characters, then is
// cut to 24. A 20-byte key skips the digest and goes through 40 hex characters, so only its first
// 12 bytes count.
void NormalizeKey(size_t key_length, std::string& key) {
  if (key.size() < 16) {
    std::string digest;
    if (ComputeMd5(key.data(), key.size(), digest)) key = digest;
  }
  if (key_length > 16) {
    while (!key.empty() && key.size() < key_length) key = BinaryToHexString(key);
  }
  if (key.size() > key_length) key.resize(key_length);
}

Encrypt_Impl::Encrypt_Impl() {
  for (int code : {kEncryptDummy, kEncryptRc4, kEncryptRc2Ecb, kEncryptCast5Ecb, kEncryptAes128Ecb,
                   kEncryptAes192Ecb, kEncryptAes256Ecb, kEncryptDesEcb, kHashMd2, kHashMd4, kHashMd5,
                   kHashSha0, kHashSha1, kHashDss, kHashDss1}) {
    known_codes_[code] = 1;
  }
}

Encrypt_Impl::~Encrypt_Impl() {
  current_.reset();
  methods_.clear();
}

bool Encrypt_Impl::SetEncryptKey(const std::string& key) {
  return current_ ? current_->SetEncryptKey(key) : false;
}

bool Encrypt_Impl::SetDecryptKey(const std::string& key) {
  return current_ ? current_->SetDecryptKey(key) : false;
}

// The 0 returned without a current method is also the code of kEncryptDummy.
int Encrypt_Impl::GetMethodType() const {
  return current_ ? current_->GetMethodType() : 0;
}

bool Encrypt_Impl::Encrypt(const void* data, size_t size, std::string& out) {
  return current_ ? current_->Encrypt(data, size, out) : false;
}

bool Encrypt_Impl::Encrypt(const std::string& in, std::string& out) {
  return current_ ? current_->Encrypt(in, out) : false;
}

bool Encrypt_Impl::Encrypt(std::string& data) {
  return current_ ? current_->Encrypt(data) : false;
}

bool Encrypt_Impl::Decrypt(const void* data, size_t size, std::string& out) {
  return current_ ? current_->Decrypt(data, size, out) : false;
}

bool Encrypt_Impl::Decrypt(const std::string& in, std::string& out) {
  return current_ ? current_->Decrypt(in, out) : false;
}

bool Encrypt_Impl::Decrypt(std::string& data) {
  return current_ ? current_->Decrypt(data) : false;
}

bool Encrypt_Impl::CreateKey(std::string& encrypt_key, std::string& decrypt_key) {
  return current_ ? current_->CreateKey(encrypt_key, decrypt_key) : false;
}

bool Encrypt_Impl::Reserved(void* argument) {
  return current_ ? current_->Reserved(argument) : false;
}

bool Encrypt_Impl::SetMethod(int code) {
  auto registered = methods_.find(code);
  if (registered != methods_.end()) {
    // Selecting a registered code again brings back the same object, with the state it holds.
    current_ = registered->second;
    return true;
  }
  EncryptMethodInterface* created = CreateMethod(code);
  // Checked before current_ is touched, so an unknown code leaves the old method in place.
  if (created == nullptr) return false;
  current_.reset(created);
  AddMethod(current_);
  return true;
}

bool Encrypt_Impl::GetMethods(std::list<int>& codes) const {
  for (const auto& method : methods_) codes.push_back(method.first);
  return true;
}

bool Encrypt_Impl::AddMethod(const std::shared_ptr<EncryptMethodInterface>& method) {
  if (!method) return false;
  // Filed under the code the method itself reports, replacing an earlier entry. A replaced method
  // that is current stays so until SetMethod is called again.
  methods_[method->GetMethodType()] = method;
  return true;
}

bool Encrypt_Impl::RemoveMethod(int code) {
  methods_.erase(code);
  return true;
}

EncryptMethodInterface* Encrypt_Impl::CreateMethod(int code) {
  // A new method needs both an entry in the constructor's list and a case below, as the code is a
  // template argument fixed at compile time.
  if (known_codes_.find(code) == known_codes_.end()) return nullptr;
  switch (code) {
    case kEncryptDummy: return new Dummy_Encrypt<kEncryptDummy>();
    case kEncryptRc4: return new Openssl_Encrypt_Stream<kEncryptRc4>();
    case kEncryptRc2Ecb: return new Openssl_Encrypt_Symmetry_Key<kEncryptRc2Ecb>();
    case kEncryptCast5Ecb: return new Openssl_Encrypt_Symmetry_Key<kEncryptCast5Ecb>();
    case kEncryptAes128Ecb: return new Openssl_Encrypt_Symmetry_Key<kEncryptAes128Ecb>();
    case kEncryptAes192Ecb: return new Openssl_Encrypt_Symmetry_Key<kEncryptAes192Ecb>();
    case kEncryptAes256Ecb: return new Openssl_Encrypt_Symmetry_Key<kEncryptAes256Ecb>();
    case kEncryptDesEcb: return new Openssl_Encrypt_Symmetry_Key<kEncryptDesEcb>();
    case kHashMd2: return new Openssl_Encrypt_Hash<kHashMd2>();
    case kHashMd4: return new Openssl_Encrypt_Hash<kHashMd4>();
    case kHashMd5: return new Openssl_Encrypt_Hash<kHashMd5>();
    case kHashSha0: return new Openssl_Encrypt_Hash<kHashSha0>();
    case kHashSha1: return new Openssl_Encrypt_Hash<kHashSha1>();
    case kHashDss: return new Openssl_Encrypt_Hash<kHashDss>();
    case kHashDss1: return new Openssl_Encrypt_Hash<kHashDss1>();
    default: return nullptr;
  }
}

}  // namespace vbase
