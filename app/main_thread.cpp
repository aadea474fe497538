/*
 * Brings the client up on the UI thread and takes it down again. Init registers the thread, starts
 * the workers, settles the language, starts the toolkit with it, and then shows either the crash
 * prompt or the login window. The prompt's answer leads to the same login window. The language
 * travels through the command-line switch: ApplyLanguageDefault may fill it in, and StartUiToolkit
 * receives what is read back. Cleanup releases the toolkit's graphics before it stops the workers
 * and unregisters the thread.
 */
#include "app/main_thread.h"

#include <windows.h>
#include <gdiplus.h>
#include <shellapi.h>

#include "app/app_paths.h"
#include "app/command_line.h"
#include "app/crash_handler.h"
#include "app/login/login_form.h"
#include "app/thread_ids.h"
#include "app/windows_manager/windows_manager.h"
#include "base/framework/thread_manager.h"
#include "gui/video/rts_form.h"
#include "gui/video/video_form.h"
#include "sdk/chatroom.h"
#include "ui/core/global_resources.h"

int g_app_icon_id = 0;

namespace {

const unsigned short kLangIdChinesePrc = 2052;
const wchar_t kLanguageEnglish[] = L"enus";

}  // namespace

std::wstring GetSkinFolderForLanguage(const std::wstring& language) {
  return language == kLanguageEnglish ? L"themes\\enus" : L"themes\\default";
}

std::wstring GetLanguageFolderForLanguage(const std::wstring& language) {
  return language == kLanguageEnglish ? L"lang\\en_US" : L"lang\\zh_CN";
}

void StartUiToolkit(const std::wstring& language) {
  // The table path is set before Startup and has no trailing backslash, while the skin path gets
  // one: "enus" gives "lang\en_US" and "themes\enus\" under the program's directory.
  ui::GlobalResources::SetLanguagePath(GetAppDirectory() + GetLanguageFolderForLanguage(language));
  ui::GlobalResources::Startup(GetAppDirectory() + GetSkinFolderForLanguage(language) + L"\\",
                               nullptr);
}

void ApplyLanguageDefault(unsigned short user_default_lang_id) {
  // A language already in the switch wins over the system's. With an empty switch, 1033 (US
  // English) sets "enus", and so does 1028 (Chinese, Taiwan); 2052 leaves it empty, which selects
  // the default skin and "lang\zh_CN".
  if (GetCommandLineValue(kSwitchLanguage).empty() && user_default_lang_id != kLangIdChinesePrc)
    SetCommandLineValue(kSwitchLanguage, kLanguageEnglish);
}

LoginForm* ShowLoginForm(const std::wstring& window_id) {
  vel_comp::WindowsManager* manager = vel_comp::WindowsManager::GetInstance();
  if (vel_comp::WindowEx* window = manager->GetWindow(LoginForm::kClassName, window_id)) {
    window->ActiveWindow();
    // The cast relies on only LoginForm windows being registered under this class name.
    return static_cast<LoginForm*>(window);
  }
  LoginForm* form = new LoginForm();
  if (!form->Create(nullptr, LoginForm::kClassName,
                    WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0)) {
    // Refused by the windows manager (after logout): nothing was created.
    if (manager->IsRegistrationClosed())
      delete form;
    // Callers get null when no window could be created.
    return nullptr;
  }
  form->CenterWindow();
  ::ShowWindow(form->GetHWND(), SW_SHOWNORMAL);
  // Reached only when a new window is shown, not when an open one is activated.
  MarkStartupFinished();
  return form;
}

MainThread::MainThread() : vbase::FrameworkThread("MainThread") {}

MainThread::~MainThread() = default;

MiscThread* MainThread::CreateWorkerThread(int thread_id, const char* name) {
  if (thread_id == kThreadDatabase)
    return new DBThread();
  return new MiscThread(thread_id, name);
}

void MainThread::StartWorkerThreads() {
  // Each Start returns once the worker has registered its id.
  misc_thread_.reset(CreateWorkerThread(kThreadGlobalMisc, "Global Misc Thread"));
  misc_thread_->Start();
  screen_capture_thread_.reset(CreateWorkerThread(kThreadScreenCapture, "screen capture"));
  screen_capture_thread_->Start();
  db_thread_.reset(CreateWorkerThread(kThreadDatabase, "Database Thread"));
  db_thread_->Start();
}

void MainThread::StopWorkerThreads() {
  // Pointers are listed because a unique_ptr can't be copied into the list. Empty slots are
  // skipped and stopped ones reset, so a second call does nothing.
  for (std::unique_ptr<MiscThread>* worker : {&misc_thread_, &screen_capture_thread_, &db_thread_}) {
    if (*worker) {
      (*worker)->Stop();
      worker->reset();
    }
  }
}

void MainThread::Init() {
  // The UI thread has its id before a worker runs.
  vbase::ThreadManager::RegisterThread(kThreadUI);
  StartWorkerThreads();

  // The language default comes first, so that skins and texts agree.
  ApplyLanguageDefault(::GetUserDefaultLangID());
  StartUiToolkit(GetCommandLineValue(kSwitchLanguage));
  g_app_icon_id = kAppIconResourceId;
  // The video manager opens the call and device settings windows through these.
  vel_comp::RegisterVideoWindows();
  // The whiteboard session manager opens the one-to-one whiteboard window.
  vel_comp::RegisterRtsWindows();

  std::wstring dump_path = GetCommandLineValue(kSwitchAppCrash);
  if (!dump_path.empty()) {
    ShowMsgBox(nullptr, L"程序崩溃了，崩溃日志：" + UnescapeSwitchValue(dump_path), L"提示",
               L"打开", L"取消",
               ToWeakCallback([this](MsgBoxRet result) { OnCrashPromptResult(result); }));
    // Leaves the login window to OnCrashPromptResult, so it doesn't open behind the prompt.
    return;
  }
  ShowLoginForm(LoginForm::kClassName);
}

void MainThread::OnCrashPromptResult(MsgBoxRet result) {
  if (result == kMsgBoxYes) {
    ::ShellExecuteW(nullptr, L"open", GetLocalDataPath().c_str(), L"", nullptr, SW_SHOWNORMAL);
  }
  // Runs for either answer; Yes only opens the local data folder first.
  ShowLoginForm(LoginForm::kClassName);
}

void MainThread::Cleanup() {
  // Fonts go first, since GDI+ objects must be released before GdiplusShutdown.
  ui::GlobalResources::RemoveAllFonts();
  Gdiplus::GdiplusShutdown(ui::GlobalResources::GetGdiplusToken());
  StopWorkerThreads();
  // Thread 0 goes whatever its registration count.
  if (vbase::FrameworkThreadTlsData* tls = vbase::FrameworkThread::GetTlsData())
    tls->managed = 1;
  vbase::ThreadManager::UnregisterThread();
  vel_chatroom::ChatRoom::Cleanup();
}
