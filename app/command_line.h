// The process-wide switch map. Filled from the command line at start-up
// ("/Key value" pieces) and written at run time, so that a relaunch can
// carry values over (who logged out and why) and later code can read a
// default chosen at start-up (the language).
#ifndef APP_COMMAND_LINE_H_
#define APP_COMMAND_LINE_H_

#include <map>
#include <string>

// Switch keys of the program.
extern const wchar_t kSwitchLanguage[];   // "QIRA_LANG": "enus" selects English
extern const wchar_t kSwitchAppCrash[];   // "AppCrash": the dump of the crash just before
extern const wchar_t kSwitchRestart[];    // "Restart": relaunch at exit when non-empty
extern const wchar_t kSwitchAccount[];    // "Account": the account that logged out
extern const wchar_t kSwitchExitWhy[];    // "ExitWhy": logout type or relogin result
extern const wchar_t kSwitchAccid[];      // "ACCID"
extern const wchar_t kSwitchToken[];      // "TOKEN"
extern const wchar_t kSwitchRoomId[];     // "ROOM_ID"
extern const wchar_t kSwitchRole[];       // "ROLE"

// Splits the command line at runs of "/" into pieces, and each piece at runs
// of blanks into words; a piece of exactly two words stores the second under
// the first (a later piece overrides an earlier one with the same key).
// Other pieces are ignored.
void ParseCommandLine(const std::wstring& command_line);

// The value of a switch; empty when it is absent.
std::wstring GetCommandLineValue(const std::wstring& key);
void SetCommandLineValue(const std::wstring& key, const std::wstring& value);
// Returns the number of switches removed (0 or 1).
size_t RemoveCommandLineValue(const std::wstring& key);
// Empties the map (start-up of a test).
void ClearCommandLineValues();
const std::map<std::wstring, std::wstring>& GetCommandLineValues();

// Starts the program's own executable again with |parameters|; true when the
// shell accepted the launch.
bool RestartApplication(const std::wstring& parameters);

// A switch value can hold neither a blank nor a slash. Values that may
// (file paths) are escaped with "%20", "%2F" and "%25" for the relaunch
// and unescaped by the reader.
std::wstring EscapeSwitchValue(const std::wstring& value);
std::wstring UnescapeSwitchValue(const std::wstring& value);

// The parameters of the relaunch that the Restart switch asks for: the
// Account and ExitWhy switches that are set, never Restart itself.
std::wstring BuildRestartParameters();

// " /key value " — one piece of a relaunch's parameter text.
std::wstring FormatSwitchPiece(const std::wstring& key, const std::wstring& value);

#endif  // APP_COMMAND_LINE_H_
