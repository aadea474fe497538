// The link's 4-byte big-endian numbers (frame lengths, header sizes).
#pragma once

#include <cstdint>
#include <string>

namespace localcloud::protocol {

// Appends the highest byte first: 258 becomes 00 00 01 02.
inline void PutU32(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>((v >> 24) & 0xff));
  out->push_back(static_cast<char>((v >> 16) & 0xff));
  out->push_back(static_cast<char>((v >> 8) & 0xff));
  out->push_back(static_cast<char>(v & 0xff));
}

// The caller must have four bytes at p. Reading them as unsigned keeps 0x80 and above from being
// sign-extended.
inline uint32_t GetU32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | uint32_t(u[3]);
}

}  // namespace localcloud::protocol
