// Base64 for binary data inside JSON frames (whiteboard data may hold any
// byte, zero included). Built on OpenSSL's block coder, which both the
// service and the Windows libraries link.
#pragma once

#include <openssl/evp.h>

#include <string>

namespace localcloud::protocol {

inline std::string EncodeBase64(const std::string& data) {
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// False when the text is not base64.
inline bool DecodeBase64(const std::string& text, std::string* out) {
  out->clear();
  if (text.empty()) return true;
  if (text.size() % 4 != 0) return false;
  std::string bytes(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&bytes[0]),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return false;
  // The block coder counts the padding as zero bytes; drop them.
  size_t size = static_cast<size_t>(n);
  if (text[text.size() - 1] == '=') --size;
  if (text[text.size() - 2] == '=') --size;
  bytes.resize(size);
  *out = std::move(bytes);
  return true;
}

}  // namespace localcloud::protocol
