// Opening web addresses in the user's browser. Callers post these to the
// misc thread (id 2) with SW_SHOW, so a slow shell never blocks the UI.
#ifndef BASE_FILE_URL_OPEN_H_
#define BASE_FILE_URL_OPEN_H_

#include <string>

namespace vbase {

// Trims blanks and control characters, then opens the address with the
// shell's "open" verb; when the shell fails, hands it to "IEXPLORE.EXE".
// Only http and https addresses are opened: anything else (a program, a
// document, another protocol) is refused and logged, never given to the
// shell. Returns whether the address was accepted and handed to the shell.
bool OpenUrl(const std::wstring& url, int show_command);
bool OpenUrl(const std::string& utf8_url, int show_command);
bool OpenUrlWithShell(const std::wstring& url, int show_command);
bool ShellOpen(const std::string& utf8_url, int show_command);

// Opens a web page file that the program itself wrote (a map page, say)
// the same way: only an existing local file with an absolute path and the
// extension .html or .htm, never a program or a folder. Returns whether the
// file was accepted and handed to the shell.
bool OpenLocalPage(const std::wstring& path, int show_command);
bool IsOpenableLocalPage(const std::wstring& path);

// True for an http:// or https:// address (letters of the scheme in any
// case) with a host and without blanks, quotes or control characters.
bool IsWebAddress(const std::wstring& url);

}  // namespace vbase

#endif  // BASE_FILE_URL_OPEN_H_
