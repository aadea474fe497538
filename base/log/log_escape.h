// Text that came from outside the program (names, nicks, message text, JSON
// of the SDK) must not be able to forge a log line or disguise itself. The
// log writes every text argument through these helpers:
//
//   backslash        \\            line feed, CR, tab, NUL   \n \r \t \0
//   other C0, DEL    \xNN          C1, line and paragraph separators,
//   invalid UTF-8    \xNN (byte)   direction overrides, lone surrogates  \uNNNN
//
// Everything else (any printable character of any script) stays as it is,
// so a name reads back unchanged and no two different texts log alike.
#ifndef BASE_LOG_LOG_ESCAPE_H_
#define BASE_LOG_LOG_ESCAPE_H_

#include <string>

namespace vbase {

// |utf8| may hold any bytes; each byte that is not part of a well-formed
// UTF-8 sequence comes out as \xNN.
std::wstring EscapeForLog(const std::string& utf8);
// |utf16| may hold lone surrogates; each comes out as \uNNNN.
std::wstring EscapeForLog(const std::wstring& utf16);

}  // namespace vbase

#endif  // BASE_LOG_LOG_ESCAPE_H_
