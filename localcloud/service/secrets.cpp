#include "localcloud/service/secrets.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace localcloud {
namespace {

constexpr int kIterations = 20000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

bool FromHex(const std::string& hex, std::vector<unsigned char>* out) {
  if (hex.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    if (std::sscanf(hex.c_str() + i, "%2x", &value) != 1) return false;
    out->push_back(static_cast<unsigned char>(value));
  }
  return true;
}

std::vector<unsigned char> Derive(const std::string& password, const unsigned char* salt,
                                  size_t salt_size, int iterations) {
  std::vector<unsigned char> hash(kHashBytes);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                        static_cast<int>(salt_size), iterations, EVP_sha256(),
                        static_cast<int>(hash.size()), hash.data()) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return hash;
}

}  // namespace

std::string ToHex(const unsigned char* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0xf]);
  }
  return out;
}

std::string HashPassword(const std::string& password) {
  unsigned char salt[kSaltBytes];
  if (RAND_bytes(salt, sizeof(salt)) != 1) throw std::runtime_error("no random bytes");
  const auto hash = Derive(password, salt, sizeof(salt), kIterations);
  return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + ToHex(salt, sizeof(salt)) + "$" +
         ToHex(hash.data(), hash.size());
}

bool VerifyPassword(const std::string& password, const std::string& stored) {
  // Split "pbkdf2-sha256$iter$salt$hash".
  const size_t a = stored.find('$');
  const size_t b = a == std::string::npos ? a : stored.find('$', a + 1);
  const size_t c = b == std::string::npos ? b : stored.find('$', b + 1);
  if (c == std::string::npos || stored.compare(0, a, "pbkdf2-sha256") != 0) return false;
  const int iterations = std::atoi(stored.substr(a + 1, b - a - 1).c_str());
  std::vector<unsigned char> salt, expected;
  if (iterations <= 0 || iterations > 10000000 || !FromHex(stored.substr(b + 1, c - b - 1), &salt) ||
      !FromHex(stored.substr(c + 1), &expected) || expected.size() != kHashBytes) {
    return false;
  }
  const auto actual = Derive(password, salt.data(), salt.size(), iterations);
  return CRYPTO_memcmp(actual.data(), expected.data(), kHashBytes) == 0;
}

std::string NewSecret() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof(bytes)) != 1) throw std::runtime_error("no random bytes");
  return ToHex(bytes, sizeof(bytes));
}

std::string Sha256Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  return ToHex(digest, size);
}

std::string Sha1Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha1(), nullptr);
  return ToHex(digest, size);
}

bool SameSecret(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
  return ToHex(digest, size);
}

}  // namespace localcloud
