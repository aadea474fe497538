// The UI thread: runs on the process's own thread with the UI message loop.
// Before its loop runs it registers as thread 0, starts the worker threads
// 2, 5 and 1 (each waited for), picks the skins, starts the UI toolkit and
// shows the first window; after the loop it stops everything again.
#ifndef APP_MAIN_THREAD_H_
#define APP_MAIN_THREAD_H_

#include <memory>
#include <string>

#include "app/modal_wnd/msgbox.h"
#include "app/worker_threads.h"
#include "base/framework/framework_thread.h"

class LoginForm;

// The icon resource of windows; 0 until the UI thread sets it.
extern int g_app_icon_id;
const int kAppIconResourceId = 101;

// The skin folder for a value of the QIRA_LANG switch: "themes\enus" for
// exactly "enus", "themes\default" otherwise.
std::wstring GetSkinFolderForLanguage(const std::wstring& language);
// The language-table folder for a value of the QIRA_LANG switch: "lang\en_US"
// for exactly "enus", "lang\zh_CN" otherwise.
std::wstring GetLanguageFolderForLanguage(const std::wstring& language);
// Starts the UI toolkit with the skins and the language table beside the
// program that a value of the QIRA_LANG switch selects.
void StartUiToolkit(const std::wstring& language);
// Sets QIRA_LANG to "enus" when it is empty and the user's default language
// is not Chinese (PRC, 2052).
void ApplyLanguageDefault(unsigned short user_default_lang_id);

// Activates the login window registered under |window_id|, or creates and
// shows one.
LoginForm* ShowLoginForm(const std::wstring& window_id);

class MainThread : public vbase::FrameworkThread {
 public:
  MainThread();
  ~MainThread() override;

  // Starts "Global Misc Thread" (2), "screen capture" (5) and "Database
  // Thread" (1) in this order, each one up and registered before the next.
  void StartWorkerThreads();
  // Stops them in the same order.
  void StopWorkerThreads();

  void OnCrashPromptResult(MsgBoxRet result);

 protected:
  void Init() override;
  void Cleanup() override;

  // Creates one worker; the database thread for kThreadDatabase.
  virtual MiscThread* CreateWorkerThread(int thread_id, const char* name);

 private:
  std::unique_ptr<MiscThread> misc_thread_;
  std::unique_ptr<MiscThread> screen_capture_thread_;
  std::unique_ptr<MiscThread> db_thread_;
};

#endif  // APP_MAIN_THREAD_H_
