// The stroke delay of the one-to-one whiteboard between two client
// processes on loopback, through the local service of the test fixture.
// This program is the lesson's teacher (the SDK binding and the real
// whiteboard window, opened through the session manager); the student is
// the driven client, a client process of its own that accepts the
// invitation. Both note, for every board text they receive, when their
// window's own next paint showed its strokes (on the shared clock, the same
// in both processes; nothing forces a paint). Measured per round:
//
//   here -> there   from the mouse message on this board to the operation
//                   painted on the other client's board: the pen-down, a
//                   pen move (batched, leaves with the 60 ms flush) and the
//                   pen-up
//   there -> here   from asking the other client for a mouse stroke (press,
//                   moves, release in one go) to its pen-down and its whole
//                   stroke painted here (includes the request to the other
//                   process)
//
// and prints the median and percentiles of each, and the medians against
// the 100 ms goal (at most 1 meets it).
//
// Needs the local service: `ctest -R rts_stroke_benchmark -V` starts it as
// the fixture of the Windows tests does.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <stdio.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/driven/paint_watch.h"
#include "app/test/driven/remote_client.h"
#include "app/test/driven/shared_clock.h"
#include "app/windows_manager/windows_manager.h"
#include "gui/video/rts_form.h"
#include "gui/video/test/board_test_support.h"
#include "module/rts/rts_callback.h"
#include "module/rts/rts_manager.h"
#include "module/video/test/media_test_support.h"
#include "sdk/rts.h"
#include "ui/control/label.h"

namespace {

using app_test::RemoteClient;
using app_test::RemoteWindow;

const int kRounds = 40;
const int kWarmUpRounds = 3;
const double kGoalMs = 100.0;
const RemoteWindow kRemoteBoard{L"RtsForm", L""};
const RemoteWindow kRemoteClassroom{L"ChatroomForm", L""};

// A board text received here or there, with the time its strokes were painted.
struct Received {
  std::string data;
  double painted_ms = 0;
};

// Texts received here (UI thread only).
std::vector<Received> g_received;
size_t g_unpainted = 0;  // the first of g_received that no paint has shown yet

vel_comp::RtsForm* Window() {
  for (vel_comp::WindowEx* window :
       vel_comp::WindowsManager::GetInstance()->GetWindowsByClassName(vel_comp::RtsWindow::kClassName)) {
    if (auto* form = dynamic_cast<vel_comp::RtsForm*>(window)) return form;
  }
  return nullptr;
}

// This window's status line (UI thread).
std::wstring StatusText() {
  vel_comp::RtsForm* form = Window();
  auto* label = form ? dynamic_cast<ui::Label*>(form->FindControl(L"chat_status")) : nullptr;
  return label ? label->GetText() : std::wstring();
}

void NotePaint(double painted_at) {
  for (; g_unpainted < g_received.size(); ++g_unpainted) g_received[g_unpainted].painted_ms = painted_at;
}

// What the session callbacks do with received data; the text is stamped at
// the window's own next paint (nothing forces one).
void OnData(const std::string& session_id, int channel_type, const std::string& account, const std::string& data) {
  vel_comp::OnRtsRecData(session_id, channel_type, account, data);
  g_received.push_back(Received{data, 0});
  if (vel_comp::RtsForm* form = Window()) app_test::WatchPaints(form->GetHWND(), "stroke_bench", &NotePaint);
}

bool HasOp(const std::string& data, int type) {
  const std::string mark = std::to_string(type) + ":";
  return data.rfind(mark, 0) == 0 || data.find(";" + mark) != std::string::npos;
}

// The paint time of the first text from |from| on that holds an operation
// of |type|; 0 when there is none or no paint has shown it yet.
double PaintedWith(const std::vector<Received>& texts, size_t from, int type) {
  for (size_t i = from; i < texts.size(); ++i)
    if (HasOp(texts[i].data, type)) return texts[i].painted_ms;
  return 0;
}

std::vector<Received> RemoteReceived(RemoteClient* remote) {
  std::vector<Received> texts;
  const Json::Value reply = remote->Action("rts_received");
  for (const Json::Value& t : reply["texts"])
    texts.push_back(Received{t["data"].asString(), t["painted_ms"].asDouble()});
  return texts;
}

std::vector<Received> LocalReceived() {
  std::vector<Received> texts;
  app_test::RunOnUiThread([&] { texts = g_received; });
  return texts;
}

// Sends one mouse message to this window at a point of its board given in
// fractions; the time just before it was handled.
double Mouse(UINT message, double fx, double fy) {
  double at = 0;
  app_test::RunOnUiThread([&] {
    vel_comp::RtsForm* form = Window();
    if (!form) return;
    const RECT pos = form->board()->GetPos();
    const int x = pos.left + static_cast<int>((pos.right - pos.left) * fx);
    const int y = pos.top + static_cast<int>((pos.bottom - pos.top) * fy);
    at = app_test::SharedClockMs();
    ::SendMessageW(form->GetHWND(), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
  });
  return at;
}

struct Figures {
  std::vector<double> down, move, up, there_down, there_stroke;
};

bool RunRound(int round, RemoteClient* remote, Figures* figures) {
  const double y = 0.1 + (round % 40) * 0.02;
  // Here -> there. Moves come at any moment of the 60 ms flush period; the
  // pen-up waits until the move has left on its own.
  const size_t there_from = RemoteReceived(remote).size();
  const double down_at = Mouse(WM_LBUTTONDOWN, 0.1, y);
  ::Sleep(5 + (round * 13) % 50);
  const double move_at = Mouse(WM_MOUSEMOVE, 0.25, y + 0.01);
  ::Sleep(80);
  const double up_at = Mouse(WM_LBUTTONUP, 0.4, y + 0.01);
  std::vector<Received> there;
  if (!RemoteClient::WaitUntil([&] {
        there = RemoteReceived(remote);
        return PaintedWith(there, there_from, 3) > 0;
      }, 10000)) {
    return false;
  }
  // There -> here.
  const size_t here_from = LocalReceived().size();
  const double drag_at = app_test::SharedClockMs();
  if (!remote->Drag(kRemoteBoard, L"board", {{0.55, y}, {0.65, y + 0.01}, {0.75, y + 0.02}, {0.85, y + 0.03}}))
    return false;
  std::vector<Received> here;
  if (!RemoteClient::WaitUntil([&] {
        here = LocalReceived();
        return PaintedWith(here, here_from, 3) > 0;
      }, 10000)) {
    return false;
  }
  const double down = PaintedWith(there, there_from, 1), move = PaintedWith(there, there_from, 2);
  const double up = PaintedWith(there, there_from, 3);
  if (!down || !move || !up || !down_at || !move_at || !up_at) return false;
  figures->down.push_back(down - down_at);
  figures->move.push_back(move - move_at);
  figures->up.push_back(up - up_at);
  figures->there_down.push_back(PaintedWith(here, here_from, 1) - drag_at);
  figures->there_stroke.push_back(PaintedWith(here, here_from, 3) - drag_at);
  return true;
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const double rank = p * (values.size() - 1);
  const size_t low = static_cast<size_t>(rank);
  const size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (values[high] - values[low]) * (rank - low);
}

void Print(const char* name, const std::vector<double>& values) {
  printf("%-30s median %6.1f ms   p10 %6.1f   p90 %6.1f   p99 %6.1f   max %6.1f   (%zu)\n", name,
         Percentile(values, 0.5), Percentile(values, 0.1), Percentile(values, 0.9), Percentile(values, 0.99),
         Percentile(values, 1.0), values.size());
}

// This client invites the student; accepted in the other client's window.
// The step that failed, or null.
const char* OpenBoard(RemoteClient* remote, const std::string& student) {
  bool opened = false;
  app_test::RunOnUiThread([&] { opened = vel_comp::RtsManager::GetInstance()->StartRtsForm(1, student, ""); });
  if (!opened) return "the window did not open";
  if (!RemoteClient::WaitUntil([&] {
        // Laid out: a click goes where the button is.
        return remote->Visible(kRemoteBoard, L"btn_accept") &&
               remote->Text(kRemoteBoard, L"chat_status") == L"邀请你加入白板" &&
               remote->Rect(kRemoteBoard, L"btn_accept").right > 0;
      }))
    return "no invitation there";
  if (!remote->Click(kRemoteBoard, L"btn_accept")) return "accept could not be clicked";
  if (!app_test::WaitOnUiThreadUntil([] { return Window() && Window()->connected(); }, 3000))
    return "not connected here";
  // Both have joined the data channel: "正在会话" on each side.
  if (!RemoteClient::WaitUntil([&] { return remote->Text(kRemoteBoard, L"chat_status2") == L"正在会话"; }))
    return "the other client did not join";
  if (!app_test::WaitOnUiThreadUntil([] { return StatusText() == L"正在会话"; }, 3000))
    return "this client saw nobody join";
  if (!remote->Action("rts_tap")["ok"].asBool()) return "no tap there";
  return nullptr;
}

int Measure(RemoteClient* remote, const std::string& student) {
  if (const char* failed = OpenBoard(remote, student)) {
    printf("the whiteboard session did not open: %s\n", failed);
    return 1;
  }
  Figures figures;
  // The first rounds warm the fonts, the paint and the links: not counted.
  for (int i = 0; i < kRounds + kWarmUpRounds; ++i) {
    Figures warm_up;
    if (!RunRound(i, remote, i < kWarmUpRounds ? &warm_up : &figures)) {
      printf("round %d: an operation did not arrive\n", i);
      return 1;
    }
  }
  printf("one-to-one whiteboard on loopback, two client processes (%d rounds):\n", kRounds);
  Print("here -> there, pen-down", figures.down);
  Print("here -> there, pen move", figures.move);
  Print("here -> there, pen-up", figures.up);
  std::vector<double> all = figures.down;
  all.insert(all.end(), figures.move.begin(), figures.move.end());
  all.insert(all.end(), figures.up.begin(), figures.up.end());
  Print("here -> there, every op", all);
  Print("there -> here, pen-down", figures.there_down);
  Print("there -> here, whole stroke", figures.there_stroke);
  printf("median / %.0f ms goal: here -> there %.2f (pen move alone %.2f), there -> here %.2f "
         "(at most 1 meets it)\n",
         kGoalMs, Percentile(all, 0.5) / kGoalMs, Percentile(figures.move, 0.5) / kGoalMs,
         Percentile(figures.there_stroke, 0.5) / kGoalMs);
  return 0;
}

}  // namespace

int main() {
  if (!localcloud::testing::Service().ok) {
    printf("the local service is not running (ctest -R rts_stroke_benchmark starts it)\n");
    return 1;
  }
  app_test::EnsureUiThread();
  board_test::EnsureProductToolkit();
  const localcloud::testing::TestLesson lesson = localcloud::testing::LessonOf("hrts2b");
  const std::string me = media_test::InitBindingAndSignIn(lesson);
  if (me.empty()) {
    printf("the teacher could not sign in\n");
    return 1;
  }
  media_test::RegisterRtsForwarders();
  vel::Rts::SetRecDataCbFunc(&OnData);  // noted, then forwarded
  app_test::RunOnUiThread([] { vel_comp::RegisterRtsWindows(); });

  int result = 1;
  std::wstring remote_data;
  {
    app_test::ClientCopy copy;
    RemoteClient remote;
    if (!remote.LaunchLesson(&copy, lesson.student, "velmora01", lesson.id, false) ||
        !RemoteClient::WaitUntil([&] { return remote.HasWindow(kRemoteClassroom); })) {
      printf("the other client did not start\n");
    } else {
      remote_data = remote.UserDataFolder(lesson.student);
      result = Measure(&remote, lesson.student);
    }
    media_test::CloseWindows(vel_comp::RtsWindow::kClassName);
    if (remote.Running()) {
      remote.Close(kRemoteClassroom);
      if (!remote.WaitForExit(10000)) ::TerminateProcess(remote.process(), 1);
      remote.WaitForExit(5000);
    }
  }
  if (!remote_data.empty()) app_test::RemoveFolder(remote_data);
  app_test::RunOnUiThread([] { vel_comp::RtsManager::GetInstance()->SetRtsWindowFactory(nullptr); });
  media_test::SignOutAndCleanup();
  app_test::StopUiThread();
  return result;
}
