// One line per event on standard error, with the time. Secrets (passwords,
// tokens, tickets) are never passed here.
//
// Texts from requests (account names, nicks, reasons) end up in these lines,
// so every line is escaped on its way out: nothing a client sends can start
// a line of its own, hide a part of a name or make two names look alike.
#pragma once

#include <string>

namespace localcloud {
void LogLine(const std::string& text);

// The text as it is logged: printable UTF-8 stays; a backslash becomes
// "\\"; control bytes (line breaks and NUL included) become "\n", "\r",
// "\t" or "\xNN"; C1 controls, line separators and direction marks
// become "\u{XXXX}"; a byte that is not part of valid UTF-8 becomes "\xNN".
std::string EscapeForLog(const std::string& text);
}
