// What the login window's tests share: the real skins and SDK libraries
// pointed at the local service of the test fixture, a relay that records
// the lesson-login requests on their way to the service, a login-flow
// backend that signs in for real but keeps the test's UI loop running, and
// pixel read-back of a window.
#ifndef APP_TEST_LOGIN_TEST_SUPPORT_H_
#define APP_TEST_LOGIN_TEST_SUPPORT_H_

#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/login/login_flow_backend.h"

class LoginForm;

namespace ui {
class Control;
class Window;
}  // namespace ui

namespace app_test {

// Starts the UI toolkit once with the program's own themes; |english|
// picks the English theme and the QIRA_LANG switch for the windows opened
// next.
void UseProgramSkins(bool english);

// A loopback HTTP relay in front of the local service's HTTP side: every
// request is recorded as it arrived, then forwarded; the reply goes back
// unchanged and is recorded too.
class RecordingHttpRelay {
 public:
  struct Exchange {
    std::string request_line;
    std::vector<std::string> headers;  // "Name: value", in arrival order
    std::string body;
    std::string reply_body;
  };

  RecordingHttpRelay(const std::string& host, int port);
  ~RecordingHttpRelay();
  std::string base_address() const;
  std::vector<Exchange> exchanges();
  // From now on answers every request itself with 200 and |body| (a lesson
  // service that misbehaves); an empty body goes back to relaying.
  void AnswerWith(const std::string& body);

 private:
  void AcceptLoop();
  void Serve(SOCKET client);

  std::string target_host_;
  int target_port_ = 0;
  int port_ = 0;
  SOCKET listener_ = INVALID_SOCKET;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<Exchange> exchanges_;
  std::string own_answer_;
  std::vector<SOCKET> clients_;
  std::vector<std::thread> workers_;
};

// Writes a settings file for the fixture's service (the lesson web service
// at |lesson_address|, the link at |link_address| or else the service's)
// and starts the SDK with it, once per process. False when the fixture's
// service is not there.
bool StartSdkAgainstService(const std::string& lesson_address,
                            const std::string& link_address = std::string());

// Ends a program that started the SDK the way the client ends: the UI
// thread first, then the SDK, so that none of their threads still runs, or
// is ending, when the process exits.
void EndProgramWithSdk();

// Signs in for real; the end of the UI loop and the closing of every
// window are only counted, so that the test's UI thread lives on.
class KeepAliveBackend : public LoginFlowBackend {
 public:
  bool Login(const std::string& app_key, const std::string& account, const std::string& token,
             const vel::Client::LoginCallback& callback) override;
  void Relogin() override;
  void Logout(int logout_type, const vel::Client::LogoutCallback& callback) override;
  void QuitMessageLoop() override { ++quits; }
  void DestroyAllWindows() override { ++window_purges; }
  void ShowLinkForm() override {}

  std::atomic<int> logins{0};
  std::atomic<int> quits{0};
  std::atomic<int> window_purges{0};
};

// Opens the login window the way the start-up does; null when it failed.
LoginForm* OpenLoginForm();
// Types |text| into the rich edit |name| as keystrokes.
void TypeInto(ui::Window* window, const wchar_t* name, const std::wstring& text);
// A left click in the middle of the control, through the window's mouse
// messages.
void ClickControl(ui::Window* window, const wchar_t* name);
// The same on the UI thread for a control at hand; false without one. The
// button-up is left out when the button-down closed the window.
bool ClickOnUiThread(ui::Window* window, ui::Control* control);

// A window's client area as 0xRRGGBB pixels, read from the screen.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<DWORD> rgb;
  DWORD At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};
Pixels CaptureClient(HWND hwnd);
// The same, read again until |shows| accepts it: a loaded X server shows a
// window's last picture late. The last reading when it never does within
// the long wait.
Pixels CaptureClientWhen(HWND hwnd, const std::function<bool(const Pixels&)>& shows);
bool SavePng(const Pixels& pixels, const std::wstring& path);

}  // namespace app_test

#endif  // APP_TEST_LOGIN_TEST_SUPPORT_H_
