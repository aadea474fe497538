/*
 * Hashes and checks passwords with PBKDF2, and makes random secrets and hex digests through
 * OpenSSL. HashPassword writes the iteration count and the salt into its result, so VerifyPassword
 * can repeat the derivation from the stored text alone, whatever count is set by then. The atomic
 * count is state shared by the whole process; set it before the first hash is made, because
 * StandInPasswordHash keeps the count it started with.
 */
#include "localcloud/service/secrets.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace localcloud {
namespace {

std::atomic<int> g_iterations{kDefaultPasswordIterations};
// Bounds the work a stored text can ask for. Counts given to HashPassword must stay within it as
// well, or the result would not verify.
constexpr int kMaxIterations = 10000000;
constexpr size_t kSaltBytes = 16;
// The output size of SHA-256. ParseStoredHash refuses other sizes, so VerifyPassword can compare
// exactly this many bytes.
constexpr size_t kHashBytes = 32;

// Each pair of digits gives one byte, "7f" giving 127. An odd length is refused; empty text
// succeeds with no bytes.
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

void SetPasswordIterations(int iterations) { g_iterations = iterations; }
int PasswordIterations() { return g_iterations; }

std::string HashPassword(const std::string& password) { return HashPassword(password, PasswordIterations()); }

std::string HashPassword(const std::string& password, int iterations) {
  unsigned char salt[kSaltBytes];
  if (RAND_bytes(salt, sizeof(salt)) != 1) throw std::runtime_error("no random bytes");
  const auto hash = Derive(password, salt, sizeof(salt), iterations);
  return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + ToHex(salt, sizeof(salt)) + "$" +
         ToHex(hash.data(), hash.size());
}

namespace {

struct StoredHash {
  int iterations = 0;
  std::vector<unsigned char> salt;
  std::vector<unsigned char> hash;
};

// Splits "pbkdf2-sha256$iter$salt$hash"; false for anything else.
bool ParseStoredHash(const std::string& stored, StoredHash* out) {
  // A failed find hands npos on to the next position, so testing c alone covers all three dollar
  // signs.
  const size_t a = stored.find('$');
  const size_t b = a == std::string::npos ? a : stored.find('$', a + 1);
  const size_t c = b == std::string::npos ? b : stored.find('$', b + 1);
  // Eight characters hold the largest allowed count, 10000000, and keep atoi within the range of
  // int.
  if (c == std::string::npos || stored.compare(0, a, "pbkdf2-sha256") != 0 || b - a - 1 > 8) return false;
  out->iterations = std::atoi(stored.substr(a + 1, b - a - 1).c_str());
  return out->iterations > 0 && out->iterations <= kMaxIterations &&
         FromHex(stored.substr(b + 1, c - b - 1), &out->salt) && FromHex(stored.substr(c + 1), &out->hash) &&
         out->hash.size() == kHashBytes;
}

}  // namespace

bool VerifyPassword(const std::string& password, const std::string& stored) {
  StoredHash parsed;
  if (!ParseStoredHash(stored, &parsed)) return false;
  const auto actual = Derive(password, parsed.salt.data(), parsed.salt.size(), parsed.iterations);
  return CRYPTO_memcmp(actual.data(), parsed.hash.data(), kHashBytes) == 0;
}

bool NeedsRehash(const std::string& stored) {
  StoredHash parsed;
  // With 600000 set, a hash made with 100000 iterations gives true and one made with 1000000 gives
  // false. Text that cannot be parsed gives true.
  return !ParseStoredHash(stored, &parsed) || parsed.iterations < PasswordIterations();
}

const std::string& StandInPasswordHash() {
  // The first caller pays for a full hash; callers on other threads wait for it, as C++
  // initialises a local static once.
  static const std::string hash = HashPassword("velcloud-no-such-account");
  return hash;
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
  // The sizes must match first, because CRYPTO_memcmp reads a.size() bytes from both.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
  return ToHex(digest, size);
}

}  // namespace localcloud
