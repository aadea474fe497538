// The chat window's speed goals between two client processes against the
// local service: this program is A (the real session windows in this
// process), the driven client is B.
//   1. A text typed on A, from its Return to the bubble painted on B:
//      median < 50 ms, p99 < 150 ms.
//   2. A session window opened by an incoming message (B's Return to A's
//      window with the message painted), and a session window opened with
//      its first history page painted: < 200 ms.
// Prints medians, percentiles and ratios to the goals. Run with
// `ctest -R session_benchmark -V`.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/driven/remote_client.h"
#include "app/test/driven/shared_clock.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/session_manager.h"
#include "gui/session/test/session_test_support.h"
#include "ui/richedit/rich_edit.h"

namespace {

using app_test::RemoteClient;
using app_test::RemoteWindow;
using app_test::RunOnUiThread;
using app_test::SharedClockMs;
using vel_comp::session_test::Box;
using vel_comp::session_test::Form;

const RemoteWindow kRemoteClassroom{L"ChatroomForm", L""};
const RemoteWindow kRemoteSession{L"SesssionForm", L"SesssionForm"};
const int kRounds = 60;
const int kOpenRounds = 10;

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * (values.size() - 1) + 0.5));
  return values[index];
}

void Print(const char* what, const std::vector<double>& values, double goal_median, double goal_p99) {
  const double median = Percentile(values, 0.5), p99 = Percentile(values, 0.99);
  std::printf("  %s: %zu samples, median %.1f ms, p90 %.1f ms, p99 %.1f ms, max %.1f ms\n", what, values.size(),
              median, Percentile(values, 0.9), p99, Percentile(values, 1.0));
  if (goal_median > 0) std::printf("    median / %.0f ms goal: %.2f (at most 1 meets it)\n", goal_median, median / goal_median);
  if (goal_p99 > 0) std::printf("    p99 / %.0f ms goal: %.2f (at most 1 meets it)\n", goal_p99, p99 / goal_p99);
}

// Paints A's window of |peer| when the box has a message with |text|.
bool PaintedWith(const std::string& peer, const std::string& text) {
  vel_comp::SessionBox* box = Box(peer);
  if (!box || box->bubbles_in_order().empty()) return false;
  if (vel_comp::session_test::TextOf(box->bubbles_in_order().back()) != text) return false;
  ::ShowWindow(box->session_form()->GetHWND(), SW_SHOWNOACTIVATE);
  ::UpdateWindow(box->session_form()->GetHWND());
  return true;
}

int Run() {
  if (!localcloud::testing::Service().ok) {
    std::printf("the local service is not running\n");
    return 1;
  }
  const localcloud::testing::TestLesson lesson = localcloud::testing::LessonOf("sessbench");
  const std::string me = vel_comp::session_test::SignInForChat(lesson.teacher, lesson.id);
  if (me.empty()) {
    std::printf("signing in failed\n");
    return 1;
  }
  app_test::ClientCopy copy;
  RemoteClient remote;
  if (!remote.LaunchLesson(&copy, lesson.student, "velmora01", lesson.id, false) ||
      !RemoteClient::WaitUntil([&] { return remote.HasWindow(kRemoteClassroom); })) {
    std::printf("the driven client did not start\n");
    return 1;
  }
  const std::string b = lesson.student;
  Json::Value open;
  open["id"] = me;
  open["type"] = 0;
  remote.Action("session_open", open);
  RemoteClient::WaitUntil([&] { return remote.HasWindow(kRemoteSession); });

  // 1. Typed on A, painted on B.
  RunOnUiThread([&] { vel_comp::SessionManager::GetInstance()->OpenSessionBox(0, false, b); });
  app_test::WaitOnUiThreadUntil([&] { return Box(b) != nullptr; }, 1000);
  RunOnUiThread([] { ::ShowWindow(Form()->GetHWND(), SW_SHOWNOACTIVATE); });
  remote.Action("bench_session_watch");
  std::printf("\n1. A text typed on A to its bubble painted on B (two client processes)\n");
  std::vector<double> delays;
  int lost = 0;
  for (int round = 0; round < kRounds && lost < 3; ++round) {
    const std::string text = "bench:" + std::to_string(round);
    double sent = 0;
    RunOnUiThread([&] {
      vel_comp::SessionForm* form = Form();
      form->active_box()->input_edit()->SetFocus();
      for (wchar_t c : vbase::UTF8ToUTF16(text)) ::SendMessageW(form->GetHWND(), WM_CHAR, c, 0);
      sent = SharedClockMs();
      ::SendMessageW(form->GetHWND(), WM_KEYDOWN, VK_RETURN, 0);
      ::SendMessageW(form->GetHWND(), WM_KEYUP, VK_RETURN, 0);
    });
    double shown = 0;
    RemoteClient::WaitUntil([&] {
      const Json::Value notes = remote.Action("bench_session_received");
      for (const Json::Value& note : notes["messages"]) {
        if (note["text"].asString() == text) shown = note["t"].asDouble();
      }
      return shown > 0;
    }, 10000);
    if (shown == 0) {
      ++lost;
      continue;
    }
    delays.push_back(shown - sent);
  }
  Json::Value stop;
  stop["stop"] = true;
  remote.Action("bench_session_received", stop);
  Print("Return on A to the bubble painted on B", delays, 50, 150);
  if (lost) std::printf("  messages not shown: %d\n", lost);

  // 2a. Opened by an incoming message: B's Return to A's new window painted.
  std::printf("\n2. A session window opened and painted\n");
  std::vector<double> by_message, by_history;
  for (int round = 0; round < kOpenRounds; ++round) {
    vel_comp::session_test::CloseSessionWindows();
    const std::string text = "open:" + std::to_string(round);
    remote.Type(kRemoteSession, L"input_edit", vbase::UTF8ToUTF16(text));
    const double sent = SharedClockMs();
    remote.Key(kRemoteSession, L"input_edit", VK_RETURN);
    double painted = 0;
    app_test::WaitOnUiThreadUntil([&] {
      if (!PaintedWith(b, text)) return false;
      painted = SharedClockMs();
      return true;
    }, 1000);
    if (painted > 0) by_message.push_back(painted - sent);
  }
  Print("B's Return to A's window opened by the message, painted", by_message, 200, 0);

  // 2b. Opened with its first history page of 20 painted.
  for (int round = 0; round < kOpenRounds; ++round) {
    vel_comp::session_test::CloseSessionWindows();
    double start = 0, painted = 0;
    RunOnUiThread([&] {
      start = SharedClockMs();
      vel_comp::SessionManager::GetInstance()->OpenSessionBox(0, false, b);
    });
    app_test::WaitOnUiThreadUntil([&] {
      vel_comp::SessionBox* box = Box(b);
      if (!box || box->bubbles_in_order().size() < 20) return false;
      ::UpdateWindow(box->session_form()->GetHWND());
      painted = SharedClockMs();
      return true;
    }, 1000);
    if (painted > 0) by_history.push_back(painted - start);
  }
  Print("window opened with its first history page painted", by_history, 200, 0);

  vel_comp::session_test::CloseSessionWindows();
  remote.Close(kRemoteClassroom);
  if (!remote.WaitForExit(10000)) ::TerminateProcess(remote.process(), 1);
  vel_comp::session_test::SignOut(me);
  return 0;
}

}  // namespace

int main() { return Run(); }
