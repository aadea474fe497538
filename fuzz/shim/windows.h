// The few Windows types and calls that the toolkit's portable parsers use,
// so that they compile natively for fuzzing. wchar_t is 32 bits here; the
// UTF-8 decoder still produces UTF-16 code units (surrogate pairs), as the
// Windows call does, so the parsers see the same text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

using BYTE = unsigned char;
using WORD = unsigned short;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using UINT = unsigned int;
using ULONG_PTR = uintptr_t;
using BOOL = int;
using HANDLE = void*;
using HFONT = struct HFONT__*;
using HBITMAP = struct HBITMAP__*;
using LPCSTR = const char*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmAveCharWidth;
};

#define WINAPI
#define CP_UTF8 65001u
#define GENERIC_READ 0x80000000u
#define FILE_SHARE_READ 1u
#define OPEN_EXISTING 3u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

// Files are not read in the fuzz build: every open fails.
inline HANDLE CreateFileW(LPCWSTR, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) { return INVALID_HANDLE_VALUE; }
inline DWORD GetFileSize(HANDLE, DWORD*) { return 0; }
inline BOOL ReadFile(HANDLE, void*, DWORD, DWORD*, void*) { return 0; }
inline BOOL CloseHandle(HANDLE) { return 1; }

inline LPWSTR CharNextW(LPCWSTR p) { return const_cast<LPWSTR>(*p ? p + 1 : p); }

// UTF-8 to UTF-16 as Windows does it: each ill-formed sequence becomes
// U+FFFD; with no output buffer the needed length is returned, and 0 when the
// buffer is too small.
inline int MultiByteToWideChar(UINT, DWORD, LPCSTR text, int size, LPWSTR out, int capacity) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const size_t n = size < 0 ? std::strlen(text) + 1 : static_cast<size_t>(size);
  int written = 0;
  auto put = [&](uint32_t unit) {
    if (out && capacity > 0) {
      if (written >= capacity) return false;
      out[written] = static_cast<wchar_t>(unit);
    }
    ++written;
    return true;
  };
  for (size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    const size_t need = c < 0x80 ? 0 : (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2
                      : (c >= 0xF0 && c <= 0xF4) ? 3 : 4;  // 4: never a lead byte
    if (need == 0) {
      cp = c;
    } else if (need < 4) {
      uint32_t v = c & (0x3F >> need);
      bool ok = true;
      for (size_t k = 1; ok && k <= need; ++k) {
        if (i + k >= n || (s[i + k] & 0xC0) != 0x80) ok = false;
        else v = (v << 6) | (s[i + k] & 0x3F);
      }
      const uint32_t min = need == 1 ? 0x80 : need == 2 ? 0x800 : 0x10000;
      if (ok && v >= min && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        cp = v;
        len = need + 1;
      }
    }
    i += len;
    if (cp >= 0x10000) {
      if (!put(0xD800 + ((cp - 0x10000) >> 10)) || !put(0xDC00 + ((cp - 0x10000) & 0x3FF))) return 0;
    } else if (!put(cp)) {
      return 0;
    }
  }
  return written;
}
