/*
 * Keeps one UI thread for the whole test program and lets tests run steps on it, wait for
 * conditions, find its windows and click its menus; the rest are file and folder helpers.
 * RunOnUiThread is the base: it starts the thread if needed, posts the work and blocks until it
 * has run, and the waiting and menu helpers loop around it. Because the caller blocks, steps may
 * capture its locals by reference. For the same reason RunOnUiThread and all that waits through it
 * must be called from another thread than the UI thread.
 */
#include "app/test/app_test_support.h"

#include <stdio.h>
#include <stdlib.h>

#include <sstream>

#include "app/thread_ids.h"
#include "base/framework/framework_thread.h"
#include "base/framework/message_loop.h"
#include "base/framework/thread_manager.h"
#include "base/util/unicode_conversion.h"
#include "ui/animation/animation_manager.h"
#include "ui/core/box.h"
#include "ui/core/global_resources.h"
#include "ui/core/window.h"

namespace app_test {

namespace {

// Set in TestUiThread::Init; FindUiThreadWindows needs it to enumerate that thread's windows.
DWORD g_ui_thread_id = 0;

class TestUiThread : public vbase::FrameworkThread {
 public:
  TestUiThread() : vbase::FrameworkThread("MainThread") {}

 protected:
  void Init() override {
    g_ui_thread_id = ::GetCurrentThreadId();
    // Posting to kThreadUI reaches this thread's loop only once it is registered under that id.
    vbase::ThreadManager::RegisterThread(kThreadUI);
  }
  // Tasks posted afterwards are refused rather than left in a dead loop.
  void Cleanup() override { vbase::ThreadManager::UnregisterThread(); }
};

TestUiThread* g_ui_thread = nullptr;  // lives until the process ends

// The folder must end in a separator, since the pattern and the entry names are appended directly:
// "C:\t\" is searched as "C:\t\*". RemoveDirectoryW removes only empty folders, so the contents go
// first and the search handle is closed before it.
void DeleteFolder(const std::wstring& folder) {
  if (folder.empty())
    return;  // would name the working folder
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = data.cFileName;
      // The search lists these two as well; following them would recurse into the folder itself or
      // its parent.
      if (name == L"." || name == L"..")
        continue;
      std::wstring path = folder + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        DeleteFolder(path + L"\\");
      else
        ::DeleteFileW(path.c_str());
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
  }
  ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

void EnsureUiThread() {
  // Initialising a local static runs once even when threads race to it. It also means that the
  // thread is not started again after StopUiThread.
  static bool started = [] {
    g_ui_thread = new TestUiThread();
    g_ui_thread->StartWithLoop(vbase::kUIMessageLoop);
    return true;
  }();
  (void)started;
}

void StopUiThread() {
  if (!g_ui_thread || !g_ui_thread->IsRunning())
    return;
  // The windows go while everything they use is still there; then the loop
  // ends.
  vbase::ThreadManager::PostTask(kThreadUI, [] {
    for (HWND window : FindUiThreadWindows(std::wstring())) {
      // Destroying a window takes its owned windows with it, so later handles in the list may
      // already be dead.
      if (::IsWindow(window))
        ::DestroyWindow(window);
    }
  });
  // Asked for only after the closing task has been posted, so that the windows' end is queued
  // ahead of the loop's.
  g_ui_thread->StopSoon();
  // Bounded: a thread that does not end leaves the program's end as it was.
  const DWORD kStopTimeoutMs = 10000;
  // Stop is reached only once the thread has ended, so the whole wait stays within ten seconds.
  if (::WaitForSingleObject(g_ui_thread->thread_handle(), kStopTimeoutMs) == WAIT_OBJECT_0)
    g_ui_thread->Stop();
}

void EnsureToolkit() {
  // Read and written only in the task on the UI thread, so it needs no lock.
  static bool started = false;
  RunOnUiThread([] {
    if (started)
      return;
    started = true;
    ui::GlobalResources::Startup(ProgramFolder() + L"app_test_data\\themes\\default\\",
                                 nullptr);
  });
}

void RunOnUiThread(const std::function<void()>& work) {
  EnsureUiThread();
  // A manual-reset event, unsignalled at first. The wait below has no limit, so work that never
  // returns hangs the caller, and the event must not be closed before the task has set it.
  HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Refused once the UI thread has been stopped: nothing would run it.
  if (vbase::ThreadManager::PostTask(kThreadUI, [&work, done]() {
        work();
        ::SetEvent(done);
      }))
    ::WaitForSingleObject(done, INFINITE);
  ::CloseHandle(done);
}

void FlushUiThread() {
  // The empty task queues behind those already posted, so its end shows that they have run.
  RunOnUiThread([] {});
}

bool WaitOnUiThreadUntil(const std::function<bool()>& done, int max_rounds) {
  for (int round = 0; round < max_rounds; ++round) {
    bool holds = false;
    // Each check is a task of its own and the pause is on the caller's thread, which leaves the UI
    // thread free to handle messages between checks. With max_rounds of 0 the condition is never
    // tested.
    RunOnUiThread([&] { holds = done(); });
    if (holds)
      return true;
    ::Sleep(10);
  }
  return false;
}

namespace {

bool ControlAnimates(ui::Control* control) {
  static const ui::AnimationType kTypes[] = {
      ui::kAnimationAlpha,          ui::kAnimationHeight,         ui::kAnimationWidth,
      ui::kAnimationHot,            ui::kAnimationInoutXFromLeft, ui::kAnimationInoutXFromRight,
      ui::kAnimationInoutYFromTop,  ui::kAnimationInoutYFromBottom,
  };
  for (ui::AnimationType type : kTypes) {
    ui::AnimationPlayer* player = control->GetAnimationManager().GetAnimationPlayer(type);
    if (player && player->IsPlaying())
      return true;
  }
  // Only boxes have children to descend into; the search ends at the first player that is running.
  if (auto* box = dynamic_cast<ui::Box*>(control)) {
    for (int i = 0; i < box->GetCount(); ++i) {
      if (ControlAnimates(box->GetItemAt(i)))
        return true;
    }
  }
  return false;
}

}  // namespace

bool IsAnimating(ui::Window* window) {
  // A window without a root control counts as not animating.
  return window->GetRoot() && ControlAnimates(window->GetRoot());
}

bool WaitUntilSettled(ui::Window* window) {
  // Taken while the window still exists, because its object may be gone by a later check. IsWindow
  // on this handle comes first in the condition, so a closed window's pointer is not used.
  const HWND hwnd = window->GetHWND();
  return WaitOnUiThreadUntil(
      [window, hwnd] { return !::IsWindow(hwnd) || (!IsAnimating(window) && !::GetUpdateRect(hwnd, nullptr, FALSE)); });
}

TempFolder::TempFolder() {
  wchar_t base[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, base);
  // The process id keeps parallel programs apart and the counter keeps folders within one program
  // apart, as in "vel_app_test_4120_1".
  static LONG counter = 0;
  std::wstringstream name;
  name << base << L"vel_app_test_" << ::GetCurrentProcessId() << L"_"
       << ::InterlockedIncrement(&counter) << L"\\";
  path_ = name.str();
  // An ended process with the same id may have left a folder of this name; removing it makes the
  // new one empty.
  DeleteFolder(path_);
  ::CreateDirectoryW(path_.c_str(), nullptr);
}

TempFolder::~TempFolder() {
  // Only the variable's presence counts, not its value.
  if (!_wgetenv(L"VEL_KEEP_TEMP")) DeleteFolder(path_);
}

void RemoveFolder(const std::wstring& folder) { DeleteFolder(folder); }

bool WriteTextFile(const std::wstring& path, const std::string& content) {
  // Binary mode writes the bytes as given, without turning line feeds into CR LF.
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (!file)
    return false;
  bool written = fwrite(content.data(), 1, content.size(), file) == content.size();
  fclose(file);
  return written;
}

std::string ReadTextFile(const std::wstring& path) {
  std::string content;
  FILE* file = _wfopen(path.c_str(), L"rb");
  // A missing file reads the same as an empty one.
  if (!file)
    return content;
  char buffer[4096];
  size_t read = 0;
  // Reads block by block until nothing is left: a file of 5000 bytes comes as 4096 and then 904.
  while ((read = fread(buffer, 1, sizeof(buffer), file)) > 0)
    content.append(buffer, read);
  fclose(file);
  return content;
}

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  // The separator is kept, so "C:\t\a.exe" gives "C:\t\". Without a backslash, npos + 1 wraps to 0
  // and the result is empty.
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

namespace {

// EnumThreadWindows hands its callback a single value, so the filter and the results travel
// together.
struct WindowSearch {
  std::wstring class_name;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindowOfClass(HWND hwnd, LPARAM param) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(param);
  wchar_t name[256] = {};
  ::GetClassNameW(hwnd, name, 256);
  if (search->class_name.empty() || search->class_name == name)
    search->found.push_back(hwnd);
  // TRUE keeps the enumeration going; FALSE would end it at this window.
  return TRUE;
}

}  // namespace

std::vector<HWND> FindUiThreadWindows(const std::wstring& class_name) {
  EnsureUiThread();
  WindowSearch search{class_name, {}};
  ::EnumThreadWindows(g_ui_thread_id, &CollectWindowOfClass, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

namespace {

// The shown popup menu with |name| shown in it, or null; a closing menu
// hides its content at once.
ui::Window* ShownMenuWith(const wchar_t* name, ui::Control** item) {
  for (HWND hwnd : FindUiThreadWindows(L"MenuWnd")) {
    if (!::IsWindowVisible(hwnd)) continue;
    // The window's user data is read as its ui::Window. The pointer is good only within this turn
    // of the UI thread, as the menu may close afterwards.
    auto* menu = reinterpret_cast<ui::Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    ui::Control* found = menu ? menu->FindControl(name) : nullptr;
    if (found && found->IsVisible()) {
      *item = found;
      return menu;
    }
  }
  return nullptr;
}

}  // namespace

bool ClickShownMenuItem(const wchar_t* name) {
  ui::Control* item = nullptr;
  ui::Window* menu = ShownMenuWith(name, &item);
  if (!menu) return false;
  const HWND hwnd = menu->GetHWND();
  // RDW_UPDATENOW has the window painted before the call returns, so the position read next comes
  // after the layout.
  menu->SetArrange(true);
  ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const RECT rc = item->GetPos();
  // The middle of the item: one from 10 to 110 across and 20 to 44 down is clicked at (60, 32).
  const LPARAM point = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, point);
  ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, point);
  // The press may already have closed the menu, so only the handle is used from here on.
  if (::IsWindow(hwnd)) ::SendMessageW(hwnd, WM_LBUTTONUP, 0, point);
  return true;
}

bool PickFromMenu(const std::function<void()>& open, const wchar_t* name,
                  const std::function<void(ui::Window*)>& before_click) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    open();
    ui::Control* item = nullptr;
    if (!WaitOnUiThreadUntil([&] { return ShownMenuWith(name, &item) != nullptr; })) continue;
    bool clicked = false;
    RunOnUiThread([&] {
      // Looked up again because the menu may have closed since the wait. ClickShownMenuItem
      // searches once more, after before_click has had its turn.
      ui::Window* menu = ShownMenuWith(name, &item);
      if (!menu) return;
      if (before_click) before_click(menu);
      clicked = ClickShownMenuItem(name);
    });
    if (clicked) return true;
    fprintf(stderr, "the menu closed before its item was clicked; opening it again\n");
  }
  return false;
}

}  // namespace app_test
