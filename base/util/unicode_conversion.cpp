/*
 * Converts text between UTF-8 and UTF-16 in two layers. The lower converters work on
 * caller-supplied buffers, move both positions forward by whole sequences and report why they
 * stopped. The whole-string functions call them in a loop with a fixed stack buffer, append each
 * filled chunk, and carry on from the saved input position while the result is kTargetFull. Any
 * source error discards the text gathered so far.
 */
#include "base/util/unicode_conversion.h"

static_assert(sizeof(wchar_t) == 2, "wide strings hold UTF-16 on Windows");

namespace vbase {
namespace {

// Number of bytes that follow a UTF-8 first byte (0xF8 and up are the
// obsolete five- and six-byte forms, refused as illegal later).
int TrailingBytes(uint8_t first) {
  // Stray continuation bytes (0x80 to 0xBF) also count as 0 here; the legality check then refuses
  // them as first bytes.
  if (first < 0xC0) return 0;
  if (first < 0xE0) return 1;
  if (first < 0xF0) return 2;
  if (first < 0xF8) return 3;
  if (first < 0xFC) return 4;
  return 5;
}

// Indexed by the total sequence length, from 1 to 4.
const uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

// Each chunk must have room for at least one complete sequence (two units or four bytes).
// Otherwise the loops below would get kTargetFull without progress and never end.
const size_t kUtf16ChunkUnits = 4096;
const size_t kUtf8ChunkBytes = 8192;

}  // namespace

bool IsLegalUtf8Sequence(const uint8_t* bytes, size_t length) {
  if (length < 1 || length > 4) return false;
  // Every trailing byte is 0x80..0xBF; the second byte has tighter bounds
  // after some first bytes.
  for (size_t i = 1; i < length; ++i) {
    if (bytes[i] < 0x80 || bytes[i] > 0xBF) return false;
  }
  const uint8_t first = bytes[0];
  if (length > 1) {
    const uint8_t second = bytes[1];
    switch (first) {
      // After 0xE0 and 0xF0 a lower second byte would be an overlong form, after 0xED a higher one
      // would be a surrogate, and after 0xF4 a higher one would pass 0x10FFFF.
      case 0xE0: if (second < 0xA0) return false; break;
      case 0xED: if (second > 0x9F) return false; break;
      case 0xF0: if (second < 0x90) return false; break;
      case 0xF4: if (second > 0x8F) return false; break;
      default: break;
    }
  }
  // Covers continuation bytes in first position as well as 0xC0 and 0xC1, which could only start
  // overlong forms.
  if (first >= 0x80 && first < 0xC2) return false;
  if (first > 0xF4) return false;
  return length == static_cast<size_t>(TrailingBytes(first)) + 1;
}

ConversionResult DecodeUtf8ToUtf16(const uint8_t** source, const uint8_t* source_end,
                                   wchar_t** target, wchar_t* target_end) {
  const uint8_t* in = *source;
  wchar_t* out = *target;
  ConversionResult result = kConversionOk;
  while (in < source_end) {
    const int trailing = TrailingBytes(*in);
    // This has to come before the legality check, which reads all the trailing bytes. A cut-off
    // sequence is therefore reported as incomplete even if its present bytes are already wrong.
    if (trailing >= source_end - in) {
      result = kSourceIncomplete;
      break;
    }
    if (!IsLegalUtf8Sequence(in, trailing + 1)) {
      result = kSourceIllegal;
      break;
    }
    uint32_t code_point = 0;
    switch (trailing) {
      case 0: code_point = in[0]; break;
      case 1: code_point = ((in[0] & 0x1Fu) << 6) | (in[1] & 0x3Fu); break;
      // For example, E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
      case 2: code_point = ((in[0] & 0x0Fu) << 12) | ((in[1] & 0x3Fu) << 6) | (in[2] & 0x3Fu); break;
      default:
        code_point = ((in[0] & 0x07u) << 18) | ((in[1] & 0x3Fu) << 12) |
                     ((in[2] & 0x3Fu) << 6) | (in[3] & 0x3Fu);
        break;
    }
    if (code_point <= 0xFFFF) {
      if (out >= target_end) {
        result = kTargetFull;
        break;
      }
      *out++ = static_cast<wchar_t>(code_point);
    } else {
      // A surrogate pair is written whole or not at all, so a chunk never ends between its halves.
      if (target_end - out < 2) {
        result = kTargetFull;
        break;
      }
      // U+1F600 becomes 0xF600; its upper ten bits 0x3D give 0xD83D and its lower ten 0x200 give
      // 0xDE00.
      code_point -= 0x10000;
      *out++ = static_cast<wchar_t>(0xD800 + (code_point >> 10));
      *out++ = static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF));
    }
    in += trailing + 1;
  }
  *source = in;
  *target = out;
  return result;
}

ConversionResult EncodeUtf16ToUtf8(const wchar_t** source, const wchar_t* source_end,
                                   uint8_t** target, uint8_t* target_end) {
  const wchar_t* in = *source;
  uint8_t* out = *target;
  ConversionResult result = kConversionOk;
  while (in < source_end) {
    // Kept so that an early stop can put the input back before the whole sequence, including both
    // halves of a pair.
    const wchar_t* sequence_start = in;
    uint32_t code_point = static_cast<uint16_t>(*in++);
    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
      if (in >= source_end) {
        in = sequence_start;
        result = kSourceIncomplete;
        break;
      }
      const uint32_t low = static_cast<uint16_t>(*in);
      // Without a matching low half, the following unit is not consumed and is encoded on its own
      // in the next pass.
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code_point = ((code_point - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
        ++in;
      }
    }
    int length = 4;
    if (code_point < 0x80) length = 1;
    else if (code_point < 0x800) length = 2;
    else if (code_point < 0x10000) length = 3;
    if (target_end - out < length) {
      in = sequence_start;
      result = kTargetFull;
      break;
    }
    // The bytes are written from last to first, as each step takes the lowest six bits. For 0x20AC
    // that stores AC, then 82, and finally the marked first byte E2.
    out += length;
    uint8_t* write = out;
    switch (length) {
      case 4: *--write = static_cast<uint8_t>((code_point | 0x80) & 0xBF); code_point >>= 6;  // fall through
      case 3: *--write = static_cast<uint8_t>((code_point | 0x80) & 0xBF); code_point >>= 6;  // fall through
      case 2: *--write = static_cast<uint8_t>((code_point | 0x80) & 0xBF); code_point >>= 6;  // fall through
      default: *--write = static_cast<uint8_t>(code_point | kFirstByteMark[length]); break;
    }
  }
  *source = in;
  *target = out;
  return result;
}

std::wstring UTF8ToUTF16(const char* utf8, size_t length) {
  std::wstring result;
  if (utf8 == nullptr || length == 0) return result;
  const uint8_t* in = reinterpret_cast<const uint8_t*>(utf8);
  const uint8_t* const in_end = in + length;
  wchar_t chunk[kUtf16ChunkUnits];
  for (;;) {
    wchar_t* out = chunk;
    // The input position persists between passes while out restarts at the beginning of the chunk.
    const ConversionResult status = DecodeUtf8ToUtf16(&in, in_end, &out, chunk + kUtf16ChunkUnits);
    if (status == kSourceIncomplete || status == kSourceIllegal) return std::wstring();
    result.append(chunk, out - chunk);
    if (status == kConversionOk) return result;
  }
}

std::wstring UTF8ToUTF16(const std::string& utf8) {
  return UTF8ToUTF16(utf8.data(), utf8.size());
}

std::string UTF16ToUTF8(const wchar_t* utf16, size_t length) {
  std::string result;
  if (utf16 == nullptr || length == 0) return result;
  const wchar_t* in = utf16;
  const wchar_t* const in_end = utf16 + length;
  uint8_t chunk[kUtf8ChunkBytes];
  for (;;) {
    uint8_t* out = chunk;
    const ConversionResult status = EncodeUtf16ToUtf8(&in, in_end, &out, chunk + kUtf8ChunkBytes);
    // An input ending in a high surrogate returns empty here, even if earlier chunks were
    // converted.
    if (status == kSourceIncomplete || status == kSourceIllegal) return std::string();
    result.append(reinterpret_cast<const char*>(chunk), out - chunk);
    if (status == kConversionOk) return result;
  }
}

std::string UTF16ToUTF8(const std::wstring& utf16) {
  return UTF16ToUTF8(utf16.data(), utf16.size());
}

}  // namespace vbase
