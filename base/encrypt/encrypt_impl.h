// The encryption front object: forwards every method operation to the
// current method, selected with SetMethod.
//
//   vbase::Encrypt_Impl encrypt;
//   encrypt.SetMethod(vbase::kEncryptAes128Ecb);
//   encrypt.SetDecryptKey(key);
//   encrypt.Decrypt(stored, plain);
#ifndef BASE_ENCRYPT_ENCRYPT_IMPL_H_
#define BASE_ENCRYPT_ENCRYPT_IMPL_H_

#include <map>
#include <memory>

#include "base/encrypt/encrypt.h"

namespace vbase {

class Encrypt_Impl : public EncryptInterface {
 public:
  Encrypt_Impl();
  ~Encrypt_Impl() override;

  bool SetEncryptKey(const std::string& key) override;
  bool SetDecryptKey(const std::string& key) override;
  int GetMethodType() const override;
  bool Encrypt(const void* data, size_t size, std::string& out) override;
  bool Encrypt(const std::string& in, std::string& out) override;
  bool Encrypt(std::string& data) override;
  bool Decrypt(const void* data, size_t size, std::string& out) override;
  bool Decrypt(const std::string& in, std::string& out) override;
  bool Decrypt(std::string& data) override;
  bool CreateKey(std::string& encrypt_key, std::string& decrypt_key) override;
  bool Reserved(void* argument) override;

  bool SetMethod(int code) override;
  bool GetMethods(std::list<int>& codes) const override;
  bool AddMethod(const std::shared_ptr<EncryptMethodInterface>& method) override;
  bool RemoveMethod(int code) override;
  EncryptMethodInterface* CreateMethod(int code) override;

 private:
  std::map<int, std::shared_ptr<EncryptMethodInterface>> methods_;
  std::map<int, int> known_codes_;  // the codes CreateMethod accepts, each mapped to 1
  std::shared_ptr<EncryptMethodInterface> current_;
};

}  // namespace vbase

#endif  // BASE_ENCRYPT_ENCRYPT_IMPL_H_
