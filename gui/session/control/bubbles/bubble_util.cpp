/*
 * Finds controls by name and answers questions about files from their attributes, without opening
 * them.
 */
#include "gui/session/control/bubbles/bubble_util.h"

#include <windows.h>

#include <cctype>

#include "ui/core/control.h"

namespace vel_comp {
namespace {

ui::Control* CALLBACK MatchName(ui::Control* control, LPVOID data) {
  return control->GetName() == *static_cast<const std::wstring*>(data) ? control : nullptr;
}

}  // namespace

ui::Control* FindSubControlByName(ui::Control* root, const std::wstring& name) {
  if (!root || name.empty()) return nullptr;
  // The cast only satisfies the untyped callback parameter; MatchName reads the name back as
  // const. The name need only live for this call.
  return root->FindControl(&MatchName, const_cast<std::wstring*>(&name), ui::kFindMeFirst);
}

bool IsExistingFile(const std::wstring& path) {
  if (path.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsFileUpToDate(const std::wstring& derived, const std::wstring& source) {
  WIN32_FILE_ATTRIBUTE_DATA derived_data = {};
  WIN32_FILE_ATTRIBUTE_DATA source_data = {};
  // If either file is missing or cannot be queried, the answer is false.
  if (!::GetFileAttributesExW(derived.c_str(), GetFileExInfoStandard, &derived_data) ||
      !::GetFileAttributesExW(source.c_str(), GetFileExInfoStandard, &source_data)) {
    return false;
  }
  // Equal write times count as up to date.
  return ::CompareFileTime(&derived_data.ftLastWriteTime, &source_data.ftLastWriteTime) >= 0;
}

}  // namespace vel_comp
