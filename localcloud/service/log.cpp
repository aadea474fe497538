#include "localcloud/service/log.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace localcloud {
namespace {

void AppendHexByte(std::string* out, unsigned char byte) {
  static const char kDigits[] = "0123456789abcdef";
  *out += "\\x";
  out->push_back(kDigits[byte >> 4]);
  out->push_back(kDigits[byte & 0xf]);
}

// Code points that are valid text but change how a line reads.
bool IsInvisibleControl(uint32_t cp) {
  return (cp >= 0x80 && cp <= 0x9f) ||        // C1 controls (NEL among them)
         cp == 0x2028 || cp == 0x2029 ||      // line and paragraph separators
         cp == 0x200e || cp == 0x200f ||      // direction marks
         (cp >= 0x202a && cp <= 0x202e) ||    // direction embeddings and overrides
         (cp >= 0x2066 && cp <= 0x2069) ||    // direction isolates
         cp == 0xfeff;                        // zero-width no-break space
}

// Length of the well-formed UTF-8 sequence at text[i] and its code point;
// 0 when the bytes there are not one.
size_t DecodeUtf8(const std::string& text, size_t i, uint32_t* cp) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  size_t length;
  uint32_t min;
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    length = 2, min = 0x80, *cp = b0 & 0x1f;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    length = 3, min = 0x800, *cp = b0 & 0x0f;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    length = 4, min = 0x10000, *cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
    *cp = (*cp << 6) | (byte(i + k) & 0x3f);
  }
  if (*cp < min || *cp > 0x10ffff || (*cp >= 0xd800 && *cp <= 0xdfff)) return 0;
  return length;
}

}  // namespace

std::string EscapeForLog(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '\\') out += "\\\\";
      else if (c == '\n') out += "\\n";
      else if (c == '\r') out += "\\r";
      else if (c == '\t') out += "\\t";
      else if (c < 0x20 || c == 0x7f) AppendHexByte(&out, c);
      else out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    uint32_t cp = 0;
    const size_t length = DecodeUtf8(text, i, &cp);
    if (length == 0) {
      AppendHexByte(&out, c);
      ++i;
    } else if (IsInvisibleControl(cp)) {
      char buffer[16];
      std::snprintf(buffer, sizeof(buffer), "\\u{%04x}", static_cast<unsigned>(cp));
      out += buffer;
      i += length;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

void LogLine(const std::string& text) {
  static std::mutex mutex;
  const std::string line = EscapeForLog(text);
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &tm);
  std::lock_guard<std::mutex> lock(mutex);
  // The length is given, so a NUL in the text cannot cut the line short.
  std::fprintf(stderr, "[%s] %.*s\n", stamp, static_cast<int>(line.size()), line.data());
}

}  // namespace localcloud
