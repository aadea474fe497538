/*
 * Walks the chunks of a RIFF file to find its PCM samples. The format must be known before the
 * data chunk, because its block size trims the data's length; other chunks are skipped. Bounds
 * come from the buffer's real size, not from the size in the RIFF header.
 */
#include "localcloud/protocol/wav_format.h"

#include <cstring>

namespace localcloud::protocol {
namespace {

const uint16_t kFormatPcm = 1;
const uint16_t kFormatExtensible = 0xFFFE;

// Built byte by byte, so the host's byte order and alignment do not matter: 0x44 0xAC gives
// 0xAC44, or 44100.
uint32_t GetLe16(const uint8_t* at) { return at[0] | (at[1] << 8); }
uint32_t GetLe32(const uint8_t* at) { return GetLe16(at) | (GetLe16(at + 2) << 16); }

// The format tag, or for an extensible format the tag its sub-format GUID
// starts with.
uint32_t FormatTag(const uint8_t* fmt, size_t size) {
  const uint32_t tag = GetLe16(fmt);
  if (tag != kFormatExtensible) return tag;
  // The sub-format starts 24 bytes into the chunk's body, so its tag needs 26; a shorter body
  // yields 0, which the caller refuses.
  return size >= 26 ? GetLe16(fmt + 24) : 0;
}

}  // namespace

bool ParseWavPcm(const uint8_t* bytes, size_t size, WavPcm* out) {
  if (!bytes || size < 12) return false;
  if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return false;
  WavPcm found;
  bool have_format = false;
  size_t at = 12;
  // An odd-sized chunk ending the file puts the position one past the end; without the first test
  // the subtraction would wrap.
  while (at <= size && size - at >= 8) {
    const uint8_t* chunk = bytes + at;
    const size_t chunk_size = GetLe32(chunk + 4);
    const size_t body = at + 8;
    const size_t available = size - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (chunk_size < 16 || available < 16) return false;
      const uint8_t* fmt = bytes + body;
      if (FormatTag(fmt, chunk_size < available ? chunk_size : available) != kFormatPcm) return false;
      found.channels = static_cast<int>(GetLe16(fmt + 2));
      found.sample_rate = static_cast<int>(GetLe32(fmt + 4));
      found.bits_per_sample = static_cast<int>(GetLe16(fmt + 14));
      if ((found.channels != 1 && found.channels != 2) ||
          (found.bits_per_sample != 8 && found.bits_per_sample != 16) || found.sample_rate < 1000 ||
          found.sample_rate > 192000) {
        return false;
      }
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format) return false;
      size_t length = (chunk_size == 0 || chunk_size == 0xFFFFFFFFu || chunk_size > available) ? available
                                                                                              : chunk_size;
      // 16-bit stereo has blocks of 4 bytes, so 1003 bytes become 1000. The format checks above
      // keep the block size from being 0.
      length -= length % static_cast<size_t>(found.BlockAlign());
      found.data_offset = body;
      found.data_bytes = length;
      *out = found;
      return true;
    }
    if (chunk_size > available) return false;
    // RIFF pads odd chunks to an even length: a body of 5 bytes advances by 6.
    at = body + chunk_size + (chunk_size & 1);
  }
  return false;
}

}  // namespace localcloud::protocol
