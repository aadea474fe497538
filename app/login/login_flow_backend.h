// What the login flow asks of the world outside the shell's state: the
// SDK's login calls, the end of the UI loop and the windows it closes or
// opens. The program uses the real one; tests put a recording one in its
// place.
#ifndef APP_LOGIN_LOGIN_FLOW_BACKEND_H_
#define APP_LOGIN_LOGIN_FLOW_BACKEND_H_

#include <string>

#include "sdk/client.h"

class LoginFlowBackend {
 public:
  virtual ~LoginFlowBackend() = default;

  // vel::Client::Login; false when the login could not be started.
  virtual bool Login(const std::string& app_key, const std::string& account,
                     const std::string& token, const vel::Client::LoginCallback& callback) = 0;
  // vel::Client::Relogin; the result reaches the auto-relogin callback.
  virtual void Relogin() = 0;
  // vel::Client::Logout.
  virtual void Logout(int logout_type, const vel::Client::LogoutCallback& callback) = 0;
  // Ends the UI thread's message loop (a quit message on the calling thread).
  virtual void QuitMessageLoop() = 0;
  // Closes the windows manager's registration and destroys every window.
  virtual void DestroyAllWindows() = 0;
  // Shows the link-status window after the link was lost.
  virtual void ShowLinkForm() = 0;
};

// The backend in use: the real one unless a test has set another.
LoginFlowBackend* GetLoginFlowBackend();
// |backend| stays owned by the caller; null restores the real one.
void SetLoginFlowBackendForTesting(LoginFlowBackend* backend);

#endif  // APP_LOGIN_LOGIN_FLOW_BACKEND_H_
