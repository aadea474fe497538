/*
 * Both overloads of EscapeForLog walk their input once and hand each whole code point to
 * AppendCharacter, which alone decides whether it is written as it stands or escaped. The UTF-8
 * overload gets its code points from DecodeUtf8, the UTF-16 one by joining surrogate pairs. Bytes
 * and units that form no character skip that choice and go straight to AppendHex.
 */
#include "base/log/log_escape.h"

#include <stdint.h>

namespace vbase {
namespace {

const wchar_t kHexDigits[] = L"0123456789ABCDEF";

// Writes exactly |digits| digits, highest first, so an escape has a fixed length: 0x1B with two
// digits takes shifts 4 and 0, giving 1B.
void AppendHex(std::wstring* out, const wchar_t* prefix, uint32_t value, int digits) {
  out->append(prefix);
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out->push_back(kHexDigits[(value >> shift) & 0xF]);
}

// Characters that break or reorder a line when the log is read.
bool IsInvisibleControl(uint32_t code_point) {
  return (code_point >= 0x80 && code_point <= 0x9F) || code_point == 0x2028 ||
         code_point == 0x2029 || code_point == 0x200E || code_point == 0x200F ||
         (code_point >= 0x202A && code_point <= 0x202E) ||
         (code_point >= 0x2066 && code_point <= 0x2069);
}

void AppendUtf16(std::wstring* out, uint32_t code_point) {
  if (code_point >= 0x10000) {
    // U+1F600 leaves 0xF600 here: its upper bits 0x3D give 0xD83D and its low ten bits 0x200 give
    // 0xDE00.
    code_point -= 0x10000;
    out->push_back(static_cast<wchar_t>(0xD800 + (code_point >> 10)));
    out->push_back(static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF)));
  } else {
    out->push_back(static_cast<wchar_t>(code_point));
  }
}

// One well-formed character (a scalar value, never a surrogate).
void AppendCharacter(std::wstring* out, uint32_t code_point) {
  switch (code_point) {
    // Doubled so that a backslash followed by n in the text differs from an escaped line feed.
    case '\\': out->append(L"\\\\"); return;
    case '\n': out->append(L"\\n"); return;
    case '\r': out->append(L"\\r"); return;
    case '\t': out->append(L"\\t"); return;
    case 0: out->append(L"\\0"); return;
    default: break;
  }
  if (code_point < 0x20 || code_point == 0x7F) {
    AppendHex(out, L"\\x", code_point, 2);
  } else if (IsInvisibleControl(code_point)) {
    AppendHex(out, L"\\u", code_point, 4);
  } else {
    AppendUtf16(out, code_point);
  }
}

// Length of the well-formed UTF-8 sequence at |in| (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF), 0 when there is none.
size_t DecodeUtf8(const unsigned char* in, size_t available, uint32_t* code_point) {
  const unsigned char lead = in[0];
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  }
  size_t length;
  uint32_t value;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    // E0 80 80 would be an overlong zero, so E0 needs A0 or more; ED A0 would begin a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length test comes first, so a sequence cut off at the end of the text is refused before
  // in[1] is read.
  if (available < length || in[1] < low || in[1] > high)
    return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((in[i] & 0xC0) != 0x80)
      return 0;
    value = (value << 6) | (in[i] & 0x3F);
  }
  *code_point = value;
  return length;
}

}  // namespace

std::wstring EscapeForLog(const std::string& utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  const unsigned char* in = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t remaining = utf8.size();
  while (remaining > 0) {
    uint32_t code_point = 0;
    const size_t length = DecodeUtf8(in, remaining, &code_point);
    if (length == 0) {
      // Only this one byte is given up, and decoding starts again at the next: C3 28 comes out as
      // \xC3 and an open parenthesis.
      AppendHex(&out, L"\\x", *in, 2);
      ++in;
      --remaining;
      continue;
    }
    AppendCharacter(&out, code_point);
    in += length;
    remaining -= length;
  }
  return out;
}

std::wstring EscapeForLog(const std::wstring& utf16) {
  std::wstring out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const uint32_t unit = static_cast<uint16_t>(utf16[i]);
    // A high surrogate in last place has no partner to read and falls through to the escape below.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size()) {
      const uint32_t next = static_cast<uint16_t>(utf16[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        AppendCharacter(&out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF)
      AppendHex(&out, L"\\u", unit, 4);
    else
      AppendCharacter(&out, unit);
  }
  return out;
}

}  // namespace vbase
