#ifndef UI_RICHEDIT_CLIPBOARD_TEXT_H_
#define UI_RICHEDIT_CLIPBOARD_TEXT_H_

#include <cstddef>
#include <string>

namespace ui {

// Reads the clipboard's text (Unicode, else ANSI converted); false when the
// clipboard cannot be opened or closed.
bool GetClipboardText(std::wstring& out);
// |bytes| of text in the ANSI code page (CF_TEXT's) as Unicode.
std::wstring AnsiToWide(const char* text, size_t bytes);
// Replaces the clipboard's content with |text| as Unicode text.
bool SetClipboardText(const std::wstring& text);
// The characters 0 to 9 of |text|, in order.
std::wstring KeepDigits(const std::wstring& text);

}  // namespace ui

#endif  // UI_RICHEDIT_CLIPBOARD_TEXT_H_
