// From the login button to the lobby on screen, against the local service
// of the test fixture: the program's login window signs a seeded student in
// (lesson login over HTTP, then the SDK sign-in) and the lobby opens. Each
// round measures
//
//   press -> lobby painted      what the user waits for
//   result -> lobby painted     the shell's own part: from the SDK's sign-in
//                               result reaching the UI thread to the lobby
//                               painted (hiding the login window, opening
//                               the lobby); the goal is 300 ms
//
// and prints the median and spread of many rounds, and the ratio of the
// shell's part to its goal (at most 1 meets it).
//
// Needs the local service: `ctest -R login_lobby_benchmark -V` starts it as
// the fixture of the Windows tests does.
#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/login/login_flow.h"
#include "app/login/login_flow_backend.h"
#include "app/login/login_form.h"
#include "app/login/login_session.h"
#include "app/test/app_test_support.h"
#include "app/test/driven/paint_watch.h"
#include "app/test/login_test_support.h"
#include "app/windows_manager/windows_manager.h"
#include "base/time/time.h"
#include "gui/chatroom/meeting_frontpage.h"
#include "localcloud/libs/test/standin_harness.h"

namespace {

const int kRounds = 15;
const double kGoalMs = 300.0;
// A round that has not shown the lobby by then has failed.
const double kRoundLimitMs = 120000.0;
const wchar_t kAccount[] = L"loginbench_s";
const wchar_t kLesson[] = L"loginbench";
const wchar_t kPassword[] = L"velmora01";

double NowMs() { return vbase::TimeTicks::Now().ToInternalValue() / 1000.0; }

// Signs in for real and notes when the final sign-in result reaches the UI
// thread, before the login flow sees it.
class TimingBackend : public app_test::KeepAliveBackend {
 public:
  bool Login(const std::string& app_key, const std::string& account, const std::string& token,
             const vel::Client::LoginCallback& callback) override {
    return KeepAliveBackend::Login(app_key, account, token,
                                   [this, callback](const vel::LoginRes& result) {
                                     if (result.res_code != vel::kVELResSuccess ||
                                         result.login_step == 3) {
                                       result_ms = NowMs();
                                       result_code = result.res_code;
                                     }
                                     callback(result);
                                   });
  }
  std::atomic<double> result_ms{0};
  std::atomic<int> result_code{0};
};

vel_comp::WindowEx* Lobby() {
  return vel_comp::WindowsManager::GetInstance()->GetWindow(
      vel_chatroom::MeetingFrontpage::kClassName, vel_chatroom::MeetingFrontpage::kClassName);
}

// The lobby's own paints are watched from the moment it is made: the first
// one while it is visible puts it on screen. A student's lobby enters the
// class at once and hides when its audio/video room is made, so it may be
// seen only for a moment.
void WatchLobbyPaints(std::atomic<double>* painted_ms) {
  vel_comp::WindowEx* lobby = Lobby();
  if (!lobby)
    return;
  const HWND hwnd = lobby->GetHWND();
  app_test::WatchPaints(hwnd, "lobby", [hwnd, painted_ms](double) {
    if (*painted_ms == 0 && ::IsWindowVisible(hwnd))
      *painted_ms = NowMs();
  });
}

struct Round {
  double press_to_lobby = 0;
  double result_to_lobby = 0;
};

bool RunRound(TimingBackend* backend, Round* round) {
  LoginForm* form = app_test::OpenLoginForm();
  if (!form)
    return false;
  app_test::TypeInto(form, L"username", kAccount);
  app_test::TypeInto(form, L"password", kPassword);
  app_test::TypeInto(form, L"roomid", kLesson);
  backend->result_ms = 0;
  // The press: what the login button runs.
  double press_ms = 0;
  app_test::RunOnUiThread([&] {
    press_ms = NowMs();
    form->CheckAndLogin();
  });
  std::atomic<double> painted_ms{0};
  // Looked for between the UI thread's tasks, a millisecond apart, for as
  // long as a busy machine may take to sign in: the window is made and
  // shown in one task, and paints only after it.
  const double give_up_ms = press_ms + kRoundLimitMs;
  bool watched = false;
  while (painted_ms == 0 && NowMs() < give_up_ms) {
    if (!watched) {
      app_test::RunOnUiThread([&] {
        WatchLobbyPaints(&painted_ms);
        watched = Lobby() != nullptr;
      });
    }
    if (painted_ms == 0)
      ::Sleep(1);
  }
  if (painted_ms == 0) {
    std::printf("after %.0f ms: sign-in result %s (%d), lobby %s\n", NowMs() - press_ms,
                backend->result_ms == 0 ? "not come" : "come", backend->result_code.load(),
                watched ? "made, never painted while visible" : "not made");
  }
  // Back to the login window for the next round: sign out (the flow ends
  // by asking to quit once the SDK has logged out), close the lobby.
  const int quits = backend->quits;
  app_test::RunOnUiThread([] {
    DoLogout(false, kLogoutChangeAccount);
    if (vel_comp::WindowEx* lobby = Lobby()) {
      app_test::WatchPaints(lobby->GetHWND(), "lobby", nullptr);
      ::DestroyWindow(lobby->GetHWND());
    }
  });
  app_test::WaitOnUiThreadUntil([&] { return backend->quits > quits; });
  app_test::RunOnUiThread([] { LoginSession::GetInstance()->SetLoginStatus(kLoginStatusNone); });
  if (painted_ms == 0 || backend->result_ms == 0)
    return false;
  round->press_to_lobby = painted_ms - press_ms;
  round->result_to_lobby = painted_ms - backend->result_ms;
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintFigure(const char* name, const std::vector<double>& values) {
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  std::printf("%-26s median %7.1f ms   min %7.1f   max %7.1f   (%zu rounds)\n", name,
              Median(values), sorted.front(), sorted.back(), values.size());
}

}  // namespace

int main() {
  if (!localcloud::testing::Service().ok) {
    std::printf("the local service is not running (ctest -R login_lobby_benchmark starts it)\n");
    return 1;
  }
  app_test::EnsureUiThread();
  app_test::UseProgramSkins(false);
  TimingBackend backend;
  app_test::RunOnUiThread([&] { SetLoginFlowBackendForTesting(&backend); });
  const std::string lesson_address = "http://" + localcloud::testing::Service().http_host + ":" +
                                     std::to_string(localcloud::testing::Service().http_port);
  if (!app_test::StartSdkAgainstService(lesson_address)) {
    std::printf("the SDK could not be started\n");
    return 1;
  }

  std::vector<double> press, result;
  // The first round loads fonts and skins: not counted.
  for (int i = 0; i <= kRounds; ++i) {
    Round round;
    if (!RunRound(&backend, &round)) {
      std::printf("round %d: the lobby did not open\n", i);
      return 1;
    }
    if (i == 0)
      continue;
    press.push_back(round.press_to_lobby);
    result.push_back(round.result_to_lobby);
  }
  PrintFigure("press -> lobby painted", press);
  PrintFigure("result -> lobby painted", result);
  std::printf("result -> lobby / %.0f ms goal: %.2f (at most 1 meets the goal)\n", kGoalMs,
              Median(result) / kGoalMs);
  // The timing backend stays until the end: closing the login window only
  // counts a quit.
  app_test::EndProgramWithSdk();
  return 0;
}
