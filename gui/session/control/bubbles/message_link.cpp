/*
 * Decides which clicked links may be opened and hands them to the Windows shell.
 * HandleMessageLinkClick trims and checks the text, then ShellOpenOnMiscThread posts it, and
 * OpenWithShell does the opening on that thread. ShellOpenOnMiscThread itself checks nothing, so
 * its callers must do so first. The test function is shared between threads and guarded by a
 * mutex.
 */
#include "gui/session/control/bubbles/message_link.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <mutex>

#include "app/thread_ids.h"
#include "base/file/url_open.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/util/string_util.h"

namespace vel_comp {
namespace {

const wchar_t kMailtoScheme[] = L"mailto:";

std::mutex& ShellMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void(const std::wstring&)>& TestShell() {
  static std::function<void(const std::wstring&)> shell;
  return shell;
}

bool IsMailtoAddress(const std::wstring& url) {
  const size_t prefix = wcslen(kMailtoScheme);
  // A bare "mailto:" with nothing after it is refused here.
  if (url.size() <= prefix || vbase::MakeLowerString(url.substr(0, prefix)) != kMailtoScheme) {
    return false;
  }
  for (wchar_t c : url) {
    if (c <= 0x20 || c == 0x7F || c == L'"' || c == L'<' || c == L'>' || c == L'`' || c == L'\\') {
      return false;
    }
  }
  // The search starts behind the scheme: in "mailto:a@b" it begins at index 7 and finds the sign
  // at 8.
  return url.find(L'@', prefix) != std::wstring::npos;
}

// On the misc thread.
void OpenWithShell(const std::wstring& url) {
  {
    // The test function runs with the lock held, so it must not call
    // SetMessageLinkShellForTesting, which takes the same lock. The lock is released before the
    // real shell is used.
    std::lock_guard<std::mutex> guard(ShellMutex());
    if (TestShell()) {
      TestShell()(url);
      return;
    }
  }
  if (vbase::IsWebAddress(url)) {
    vbase::OpenUrlWithShell(url, SW_SHOW);
  } else {
    ::ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOW);
  }
}

}  // namespace

bool IsOpenableMessageLink(const std::wstring& url) {
  return vbase::IsWebAddress(url) || IsMailtoAddress(url);
}

bool HandleMessageLinkClick(const std::wstring& url) {
  if (url.empty()) return false;
  // Trimmed before the check, because a blank at either end would make a mail address fail it.
  const std::wstring trimmed =
      vbase::StringTrimRight(vbase::StringTrimLeft(url.c_str()).c_str());
  if (!IsOpenableMessageLink(trimmed)) {
    VLOG_WAR(L"a link in a message was not opened: {0}") << trimmed;
    return true;
  }
  ShellOpenOnMiscThread(trimmed);
  return true;
}

void ShellOpenOnMiscThread(const std::wstring& target) {
  vbase::ThreadManager::PostTask(kThreadGlobalMisc, [target] { OpenWithShell(target); });
}

void SetMessageLinkShellForTesting(const std::function<void(const std::wstring&)>& shell) {
  std::lock_guard<std::mutex> guard(ShellMutex());
  TestShell() = shell;
}

}  // namespace vel_comp
