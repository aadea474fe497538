/*
 * Builds a local HTML page for a location and has it opened in a posted task. OpenLocationMap
 * settles title and description, reads the template, lets FillLocationMapPage insert the escaped
 * texts and writes the result to the user's data folder. A failed step ends the call before the
 * task is posted.
 */
#include "module/service/location_map.h"

#include <windows.h>

#include "app/app_paths.h"
#include "app/thread_ids.h"
#include "base/file/file_util.h"
#include "base/file/url_open.h"
#include "base/framework/thread_manager.h"

namespace vel_comp {
namespace {

const char kPlaceholder[] = "%s";
const wchar_t kTemplatePath[] = L"res\\web\\map_marker.html";
const wchar_t kPageName[] = L"map_marker.html";

}  // namespace

std::string EscapeHtml(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    // One pass over the input, so the "&" of an inserted reference is not escaped again: "<" gives
    // "&lt;", not "&amp;lt;". Bytes of multi-byte UTF-8 characters pass unchanged.
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c; break;
    }
  }
  return escaped;
}

std::string FillLocationMapPage(const std::string& page_template, const std::string& title,
                                const std::string& description, const std::string& coordinates) {
  const std::string values[] = {EscapeHtml(title), EscapeHtml(description), EscapeHtml(coordinates)};
  std::string page;
  page.reserve(page_template.size() + values[0].size() + values[1].size() + values[2].size());
  size_t from = 0;
  for (const std::string& value : values) {
    // Only the template is searched, never the inserted text, so a "%s" inside a title is not
    // taken for the next placeholder.
    const size_t at = page_template.find(kPlaceholder, from);
    if (at == std::string::npos) break;
    page.append(page_template, from, at - from);
    page += value;
    // sizeof counts the terminating zero: 3 - 1 skips the two characters of "%s".
    from = at + sizeof(kPlaceholder) - 1;
  }
  page.append(page_template, from, std::string::npos);
  return page;
}

void OpenLocationMap(const std::string& title, const std::string& description, const std::string& coordinates) {
  std::string first = title;
  std::string second = description;
  const size_t blank = first.find(' ');
  // "Park Main Street 5" becomes title "Park" and description "Main Street 5". The description is
  // cut first, while the title is still whole.
  if (second.empty() && blank != std::string::npos && blank > 0) {
    second = first.substr(blank + 1);
    first = first.substr(0, blank);
  }
  std::string page_template;
  if (!vbase::ReadFileData(GetAppDirectory() + kTemplatePath, page_template)) return;
  // Without a signed-in user's folder the page would land in the current folder.
  const std::wstring data_dir = GetCurrentUserDataDir();
  if (data_dir.empty()) return;
  const std::wstring page_path = data_dir + kPageName;
  if (vbase::WriteFileData(page_path, FillLocationMapPage(page_template, first, second, coordinates)) <= 0) return;
  vbase::ThreadManager::PostTask(kThreadGlobalMisc, [page_path]() { vbase::OpenLocalPage(page_path, SW_SHOW); });
}

}  // namespace vel_comp
