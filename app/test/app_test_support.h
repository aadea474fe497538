// Test support of the shell's tests: a UI thread registered as thread 0 on
// which tests run their steps, and temporary files.
#ifndef APP_TEST_APP_TEST_SUPPORT_H_
#define APP_TEST_APP_TEST_SUPPORT_H_

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace ui {
class Window;
}  // namespace ui

namespace app_test {

// Starts the UI thread (thread 0) once for the whole test program.
void EnsureUiThread();
// Closes the UI thread's windows and ends the thread. A program that
// returns from main while its threads still run may hang in the process's
// exit, so programs with an end of their own (benchmarks) call it first.
void StopUiThread();
// Starts the UI toolkit on the UI thread with the test skins.
void EnsureToolkit();
// Runs |work| on the UI thread and returns when it has run.
void RunOnUiThread(const std::function<void()>& work);
// Returns once every task posted to the UI thread before the call has run.
void FlushUiThread();
// Pumps the UI thread until |done| holds, checking between tasks; false
// when it still does not hold after |max_rounds| rounds of ten
// milliseconds. The default (half a minute) only ends a hung test: a busy
// machine can take seconds for what an idle one does at once.
bool WaitOnUiThreadUntil(const std::function<bool()>& done, int max_rounds = 3000);

// On the UI thread: clicks the item |name| of the popup menu that shows,
// laid out first; false when no shown menu has that item shown. Call it in
// the same turn of the UI thread as what opened the menu where that opens
// it at once: a menu closes when the focus leaves it, and on a shared
// desktop another program's window can take the focus at any moment.
bool ClickShownMenuItem(const wchar_t* name);
// For a menu that opens later (posted): calls |open| (on the test's thread),
// waits for the menu with |name| shown and clicks it; when the menu closed before
// the click, opens it again, as a user would, up to three times.
// |before_click|, when given, sees the menu in the turn of the click.
bool PickFromMenu(const std::function<void()>& open, const wchar_t* name,
                  const std::function<void(ui::Window*)>& before_click = nullptr);

// Whether a control of |window| runs an animation (a fade, a slide) just
// now; on the UI thread.
bool IsAnimating(ui::Window* window);
// Waits until |window| has ended its animations and painted all it was
// asked to, as a user waits before clicking what a window shows; true at
// once when the window is gone.
bool WaitUntilSettled(ui::Window* window);

// A fresh empty folder under the system's temporary folder, ending in a
// separator; removed with its files by the destructor, unless the
// environment has VEL_KEEP_TEMP (to look at a failed test's files).
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// Removes |folder| (ending in a separator) with everything in it.
void RemoveFolder(const std::wstring& folder);

bool WriteTextFile(const std::wstring& path, const std::string& content);
std::string ReadTextFile(const std::wstring& path);

// The folder of the test program, ending in a separator.
std::wstring ProgramFolder();

// The top-level windows of the UI thread whose class is |class_name|, or
// all of them when it is empty.
std::vector<HWND> FindUiThreadWindows(const std::wstring& class_name);

}  // namespace app_test

#endif  // APP_TEST_APP_TEST_SUPPORT_H_
