/*
 * Keeps the switches in one map that parsing fills and run-time code changes, and turns chosen
 * entries back into parameter text for a relaunch. ParseCommandLine and FormatSwitchPiece are the
 * two ends of the same "/Key value" format. Values holding a blank, a slash or a percent sign need
 * EscapeSwitchValue before formatting and UnescapeSwitchValue after reading.
 */
#include "app/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <list>

#include "base/util/string_printf.h"
#include "ui/utils/string_util.h"

const wchar_t kSwitchLanguage[] = L"QIRA_LANG";
const wchar_t kSwitchAppCrash[] = L"AppCrash";
const wchar_t kSwitchRestart[] = L"Restart";
const wchar_t kSwitchAccount[] = L"Account";
const wchar_t kSwitchExitWhy[] = L"ExitWhy";
const wchar_t kSwitchAccid[] = L"ACCID";
const wchar_t kSwitchToken[] = L"TOKEN";
const wchar_t kSwitchRoomId[] = L"ROOM_ID";
const wchar_t kSwitchRole[] = L"ROLE";

namespace {

// A function-local static is built on first use, so the map exists whichever caller comes first.
std::map<std::wstring, std::wstring>& SwitchMap() {
  static std::map<std::wstring, std::wstring> switches;
  return switches;
}

// Characters a switch value cannot carry as they are, with their escapes.
// The escape character itself comes first so that unescaping is exact.
const struct {
  wchar_t character;
  const wchar_t* escape;
} kEscapes[] = {{L'%', L"%25"}, {L' ', L"%20"}, {L'/', L"%2F"}};

}  // namespace

void ParseCommandLine(const std::wstring& command_line) {
  std::map<std::wstring, std::wstring>& switches = SwitchMap();
  for (const std::wstring& piece : ui::StringUtil::Split(command_line, L"/")) {
    // "/Account bob /ExitWhy 2" gives the pieces "Account bob" and "ExitWhy 2" and stores both. An
    // unescaped value such as "a b" makes three words, and its piece is dropped.
    std::list<std::wstring> words = ui::StringUtil::Split(piece, L" ");
    if (words.size() != 2)
      continue;
    switches[words.front()] = words.back();
  }
}

std::wstring GetCommandLineValue(const std::wstring& key) {
  const std::map<std::wstring, std::wstring>& switches = SwitchMap();
  // Uses find because operator[] would add an empty entry for an absent key.
  auto it = switches.find(key);
  return it == switches.end() ? std::wstring() : it->second;
}

void SetCommandLineValue(const std::wstring& key, const std::wstring& value) {
  SwitchMap()[key] = value;
}

size_t RemoveCommandLineValue(const std::wstring& key) { return SwitchMap().erase(key); }

void ClearCommandLineValues() { SwitchMap().clear(); }

const std::map<std::wstring, std::wstring>& GetCommandLineValues() { return SwitchMap(); }

bool RestartApplication(const std::wstring& parameters) {
  wchar_t path[1024] = {};
  ::GetModuleFileNameW(nullptr, path, sizeof(path) / sizeof(path[0]));
  HINSTANCE result =
      ::ShellExecuteW(nullptr, L"open", path, parameters.c_str(), nullptr, SW_SHOWNORMAL);
  // ShellExecute reports success as a value above 32; lower values are error codes.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

std::wstring EscapeSwitchValue(const std::wstring& value) {
  std::wstring escaped;
  // One pass over the source characters, so the percent signs it inserts are not escaped again: "a
  // b%20" becomes "a%20b%2520".
  for (wchar_t c : value) {
    const wchar_t* replacement = nullptr;
    for (const auto& entry : kEscapes) {
      if (entry.character == c)
        replacement = entry.escape;
    }
    if (replacement)
      escaped += replacement;
    else
      escaped += c;
  }
  return escaped;
}

std::wstring UnescapeSwitchValue(const std::wstring& value) {
  std::wstring plain;
  for (size_t i = 0; i < value.size(); ++i) {
    wchar_t c = value[i];
    // Needs two characters after the percent sign; a shorter tail such as "%2" is copied as it
    // stands.
    if (c == L'%' && i + 2 < value.size()) {
      std::wstring code = value.substr(i, 3);
      if (code[2] == L'f')
        code[2] = L'F';
      for (const auto& entry : kEscapes) {
        if (code == entry.escape) {
          c = entry.character;
          // With the loop's own step this skips the whole escape, so "%2520" becomes "%20" and is
          // not decoded a second time.
          i += 2;
          break;
        }
      }
    }
    plain += c;
  }
  return plain;
}

std::wstring FormatSwitchPiece(const std::wstring& key, const std::wstring& value) {
  return vbase::StringPrintf(L" /%s %s ", key.c_str(), value.c_str());
}

std::wstring BuildRestartParameters() {
  std::wstring parameters;
  for (const wchar_t* key : {kSwitchAccount, kSwitchExitWhy}) {
    std::wstring value = GetCommandLineValue(key);
    if (!value.empty())
      parameters += FormatSwitchPiece(key, value);
  }
  return parameters;
}
