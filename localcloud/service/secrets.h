// Password hashing and the random secrets the service hands out (tokens,
// chat-room entry tickets). Passwords and secrets are never stored in the
// clear: passwords as salted PBKDF2, issued secrets as their SHA-256.
#pragma once

#include <cstddef>
#include <string>

namespace localcloud {

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>". New hashes take the
// process's iteration count: 600,000 unless lowered (tests, a development
// service on loopback). Each hash costs that much work, so callers hash off
// the hub's thread.
constexpr int kDefaultPasswordIterations = 600000;
void SetPasswordIterations(int iterations);
int PasswordIterations();
std::string HashPassword(const std::string& password);
std::string HashPassword(const std::string& password, int iterations);
bool VerifyPassword(const std::string& password, const std::string& stored);
// Whether a stored hash is weaker than new ones (fewer iterations, another
// scheme): it is hashed anew at the account's next successful sign-in.
bool NeedsRehash(const std::string& stored);
// A hash of no account's password, checked against when the account does
// not exist, so that the answer's time tells nothing. Made once.
const std::string& StandInPasswordHash();

// A new random secret as 64 lower-case hexadecimal characters.
std::string NewSecret();
// Lower-case hexadecimal SHA-256 of a text: how issued secrets are stored.
std::string Sha256Hex(const std::string& text);
// Lower-case hexadecimal SHA-1 of a text (the server API's request checksum).
std::string Sha1Hex(const std::string& text);
// Whether two texts are equal, in a time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b);
// Lower-case hexadecimal MD5 of a text.
std::string Md5Hex(const std::string& text);
// Bytes (a digest, say) as lower-case hexadecimal, two characters a byte.
std::string ToHex(const unsigned char* data, size_t size);

}  // namespace localcloud
