/*
 * Moves plain text between std::wstring and the Windows clipboard, with the small conversions that
 * go with it. Reading prefers Unicode and falls back to ANSI text widened through the ANSI code
 * page; both paths stop at the first zero or at the end of the block. Writing hands a movable
 * global block to the system.
 */
#include "ui/richedit/clipboard_text.h"

#include <windows.h>

#include <cstring>

namespace ui {

namespace {

// A clipboard block holds its terminating zero and may be padded beyond it.
std::wstring CutAtZero(const wchar_t* text, size_t count) {
  size_t length = 0;
  while (length < count && text[length]) ++length;
  return std::wstring(text, length);
}

}  // namespace

bool GetClipboardText(std::wstring& out) {
  out.clear();
  if (!::OpenClipboard(nullptr)) return false;
  if (::IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
    if (data) {
      const wchar_t* text = static_cast<const wchar_t*>(::GlobalLock(data));
      if (text) {
        // GlobalSize counts bytes, so a block of 10 bytes is searched for at most 5 characters.
        out = CutAtZero(text, ::GlobalSize(data) / sizeof(wchar_t));
        ::GlobalUnlock(data);
      }
    }
  } else if (::IsClipboardFormatAvailable(CF_TEXT)) {
    HANDLE data = ::GetClipboardData(CF_TEXT);
    if (data) {
      const char* text = static_cast<const char*>(::GlobalLock(data));
      if (text) {
        out = AnsiToWide(text, strnlen(text, ::GlobalSize(data)));
        ::GlobalUnlock(data);
      }
    }
  }
  return ::CloseClipboard() != FALSE;
}

std::wstring AnsiToWide(const char* text, size_t bytes) {
  const int length = static_cast<int>(bytes);
  // An explicit length means no terminating zero is needed or counted; a length of 0 would make
  // the call fail, so it is skipped.
  const int count = length > 0 ? ::MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0) : 0;
  if (count <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(count), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text, length, &out[0], count);
  return out;
}

bool SetClipboardText(const std::wstring& text) {
  if (!::OpenClipboard(nullptr)) return false;
  ::EmptyClipboard();
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool stored = false;
  if (block) {
    void* target = ::GlobalLock(block);
    if (target) {
      memcpy(target, text.c_str(), bytes);
      ::GlobalUnlock(block);
      stored = ::SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    }
    // After a successful SetClipboardData the system owns the block; only one it did not take is
    // freed here.
    if (!stored) ::GlobalFree(block);
  }
  ::CloseClipboard();
  return stored;
}

std::wstring KeepDigits(const std::wstring& text) {
  std::wstring digits;
  for (wchar_t ch : text) {
    if (ch >= L'0' && ch <= L'9') digits.push_back(ch);
  }
  return digits;
}

}  // namespace ui
