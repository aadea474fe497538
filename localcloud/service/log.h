// One line per event on standard error, with the time. Secrets (passwords,
// tokens, tickets) are never passed here.
#pragma once

#include <string>

namespace localcloud {
void LogLine(const std::string& text);
}
