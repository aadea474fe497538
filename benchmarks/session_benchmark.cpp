// The chat window's speed goals between two client processes against the
// local service: this program is A (the real session windows in this
// process), the driven client is B.
//   1. A text typed on A, from its Return to the bubble painted on B, over
//      200 messages while B's window holds 1,000 bubbles (A sends them
//      first): median < 50 ms, p99 < 150 ms.
//   2. A session window opened by an incoming message (B's Return to A's
//      window with the message painted), and a session window opened with
//      its first history page painted: < 200 ms.
//   3. A session window holding 5,000 mixed bubbles: under 400 MB of
//      private bytes, and closing it returns at least 80 % of what it took
//      (the process's own counters).
// Each time is split into its stages, stamped on the way; a window is
// stamped at its own paint when it comes (nothing forces one). Prints medians,
// percentiles and ratios to the goals. Run with
// `ctest -R session_benchmark -V`.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gdiplus.h>
#include <psapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/test/app_test_support.h"
#include "app/test/driven/paint_watch.h"
#include "app/test/driven/remote_client.h"
#include "app/test/driven/shared_clock.h"
#include "base/util/unicode_conversion.h"
#include "benchmarks/chat_benchmark_util.h"
#include "benchmarks/window_benchmark_util.h"
#include "capture/zoom_image.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/session_manager.h"
#include "gui/session/callback/session_callback.h"
#include "gui/session/test/session_test_support.h"
#include "module/service/session_util.h"
#include "sdk/talk.h"
#include "ui/box/list_box.h"
#include "ui/richedit/rich_edit.h"

namespace {

using app_test::RemoteClient;
using app_test::RemoteWindow;
using app_test::RunOnUiThread;
using app_test::SharedClockMs;
using benchmark_util::WritePicture;
using vel_comp::session_test::Box;
using vel_comp::session_test::Form;

const RemoteWindow kRemoteClassroom{L"ChatroomForm", L""};
using vel_comp::session_test::kRemoteSession;
const int kRounds = 200;
// The long measures (B holding 1,000 bubbles, a window of 5,000) take half
// an hour on a loaded machine: they run with --full only.
int g_fill_bubbles = 0;
const int kOpenRounds = 10;
int g_memory_bubbles = 0;
bool g_memory_only = false;
const double kMemoryGoalMb = 400;
const double kReturnGoal = 0.8;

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

// The spread of one stage of a measured time.
void PrintStage(const char* what, const std::vector<double>& values) {
  std::printf("    %-44s median %6.1f ms  p90 %6.1f  p99 %6.1f\n", what, Percentile(values, 0.5),
              Percentile(values, 0.9), Percentile(values, 0.99));
}

// This process's committed private bytes, in MB.
double PrivateMegabytes() {
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof(counters);
  ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof(counters));
  // Wine leaves PrivateUsage 0 and reports the committed private bytes as
  // the page-file usage.
  return std::max(counters.PrivateUsage, counters.PagefileUsage) / (1024.0 * 1024.0);
}

// The bytes of free blocks inside every heap of this process, in MB: what a
// heap keeps for later instead of handing back.
double HeapFreeMegabytes() {
  std::vector<HANDLE> heaps(::GetProcessHeaps(0, nullptr) + 16);
  heaps.resize(::GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
  double free_bytes = 0;
  for (HANDLE heap : heaps) {
    if (!::HeapLock(heap)) continue;
    PROCESS_HEAP_ENTRY entry = {};
    while (::HeapWalk(heap, &entry)) {
      if ((entry.wFlags & (PROCESS_HEAP_ENTRY_BUSY | PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE)) == 0) {
        free_bytes += entry.cbData;
      }
    }
    ::HeapUnlock(heap);
  }
  return free_bytes / (1024.0 * 1024.0);
}

// Types |text| into A's active box and presses Return, as the keyboard
// does; the time just before the Return and just after A handled it.
std::pair<double, double> TypeOnA(const std::string& text) {
  double before = 0, after = 0;
  RunOnUiThread([&] {
    vel_comp::SessionForm* form = Form();
    form->active_box()->input_edit()->SetFocus();
    for (wchar_t c : vbase::UTF8ToUTF16(text)) ::SendMessageW(form->GetHWND(), WM_CHAR, c, 0);
    before = SharedClockMs();
    ::SendMessageW(form->GetHWND(), WM_KEYDOWN, VK_RETURN, 0);
    ::SendMessageW(form->GetHWND(), WM_KEYUP, VK_RETURN, 0);
    after = SharedClockMs();
  });
  return {before, after};
}

// The number of bubbles B's box of |peer| holds.
int RemoteBubbles(RemoteClient& remote, const std::string& peer) {
  Json::Value args;
  args["id"] = peer;
  return static_cast<int>(remote.Action("session_state", args)["messages"].size());
}

// What A's handler notes of the messages that open its windows: when each
// reached it, when the handler was done, and when the window, shown as the
// user's click on its flashing button does, had painted it.
struct Arrival {
  double arrived = 0, handled = 0, painted = 0;
};
std::map<std::string, Arrival> g_arrivals;

// Polls |done| on the UI thread every millisecond: a coarser poll would
// add its own wait to what it measures.
bool WaitOnUi(const std::function<bool()>& done, int timeout_ms) {
  const double end = SharedClockMs() + timeout_ms;
  while (SharedClockMs() < end) {
    bool holds = false;
    RunOnUiThread([&] { holds = done(); });
    if (holds) return true;
    ::Sleep(1);
  }
  return false;
}

// Files the mixed history points at: pictures as chats have them (a photo
// that needs a thumbnail, a screenshot, a GIF) and a voice message.
struct MixedFiles {
  std::wstring pictures[3];
  std::wstring voice;
  bool Write() {
    const std::wstring images = GetCurrentUserImagePath();
    ::SHCreateDirectoryExW(nullptr, images.c_str(), nullptr);
    pictures[0] = images + L"mem_photo.jpg";
    pictures[1] = images + L"mem_shot.png";
    pictures[2] = images + L"mem_anim.gif";
    voice = images + L"mem_voice.wav";
    return WritePicture(pictures[0], 1600, 1200, L"image/jpeg") &&
           WritePicture(pictures[1], 240, 160, L"image/png") && WritePicture(pictures[2], 300, 200, L"image/gif") &&
           app_test::WriteTextFile(voice, std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(40, '\0'));
  }
  ~MixedFiles() {
    for (const std::wstring& path : pictures) ::DeleteFileW(path.c_str());
    ::DeleteFileW(voice.c_str());
  }
};

// Message |index| of a mixed history between |me| and |peer|, older as the
// index grows: mostly texts (some with faces), then pictures, files,
// locations, voice, stickers, finger guesses and tips.
vel::IMMessage MixedMessage(int index, const std::string& me, const std::string& peer, const MixedFiles& files) {
  vel::IMMessage msg;
  const bool own = index % 2 == 0;
  msg.sender_accid = own ? me : peer;
  msg.receiver_accid = own ? peer : me;
  msg.session_type = vel::kVELSessionTypeP2P;
  msg.local_talk_id = peer;
  msg.client_msg_id = "mem-" + std::to_string(index);
  msg.timetag = 1700000000000LL - index * 60000LL;
  msg.status = own ? 6 : 0;
  msg.rescode = vel::kVELResSuccess;
  Json::Value attach;
  switch (index % 20) {
    case 3:
    case 9:
    case 15:
      msg.type = 1;
      msg.local_res_path = vbase::UTF16ToUTF8(files.pictures[(index / 20) % 3]);
      break;
    case 5:
      msg.type = 6;
      attach["name"] = "lesson plan " + std::to_string(index) + ".pdf";
      attach["size"] = Json::Int64(2048 + index);
      attach["url"] = "http://127.0.0.1/vos/f/mem" + std::to_string(index);
      break;
    case 7:
      msg.type = 4;
      attach["title"] = "教学楼 " + std::to_string(index % 30);
      attach["lat"] = 30.5;
      attach["lng"] = 120.25;
      break;
    case 11:
      msg.type = 2;
      attach["dur"] = 3000;
      attach["md5"] = "0123456789abcdef0123456789abcdef";
      attach["ext"] = "wav";
      msg.local_res_path = vbase::UTF16ToUTF8(files.voice);
      break;
    case 13:
      msg.type = 100;
      attach["type"] = 3;
      attach["data"]["catalog"] = "kumo";
      attach["data"]["chartlet"] = "kumo001";
      break;
    case 17:
      msg.type = 100;
      attach["type"] = 1;
      attach["data"]["value"] = 1 + index % 3;
      break;
    case 19:
      msg.type = 10;
      msg.content = "以下为新消息";
      break;
    default:
      msg.type = 0;
      msg.content = benchmark_util::kChatTexts[index % benchmark_util::kChatTextCount];
      break;
  }
  if (!attach.isNull()) msg.attach = Json::FastWriter().write(attach);
  return msg;
}

// 3. A's window of |peer| with 5,000 mixed bubbles: the history pages as
// the load-more button brings them, every row laid out and painted once.
void MeasureMemory(const std::string& me, const std::string& peer) {
  std::printf("\n3. A session window with %d mixed bubbles (private bytes)\n", g_memory_bubbles);
  MixedFiles files;
  if (!files.Write()) {
    std::printf("  the files of the mixed history could not be written\n");
    return;
  }
  vel_comp::session_test::CloseSessionWindows();
  RunOnUiThread([] { benchmark_util::PumpPending(); });
  const double before = PrivateMegabytes();
  RunOnUiThread([&] { vel_comp::SessionManager::GetInstance()->OpenSessionBox(0, false, peer); });
  WaitOnUi([&] { return Box(peer) && !Box(peer)->bubbles_in_order().empty(); }, 10000);
  const double build_start = SharedClockMs();
  for (int page = 0; page < g_memory_bubbles / 20; ++page) {
    std::vector<vel::IMMessage> msgs;
    for (int i = 0; i < 20; ++i) msgs.push_back(MixedMessage(page * 20 + i, me, peer, files));
    RunOnUiThread([&] {
      if (vel_comp::SessionBox* box = Box(peer)) box->ShowHistoryMsgs(msgs);
    });
  }
  const double build_ms = SharedClockMs() - build_start;
  int rows = 0, paints = 0;
  const double paint_start = SharedClockMs();
  RunOnUiThread([&] {
    vel_comp::SessionBox* box = Box(peer);
    if (!box) return;
    HWND hwnd = box->session_form()->GetHWND();
    ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    ui::ListBox* list = box->msg_list();
    rows = list->GetCount();
    list->SetScrollPos(SIZE{0, 0});
    ::UpdateWindow(hwnd);
    const RECT rc = list->GetPos();
    const LONG step = std::max<LONG>(100, rc.bottom - rc.top);
    while (list->GetScrollPos().cy < list->GetScrollRange().cy) {
      list->SetScrollPos(SIZE{0, list->GetScrollPos().cy + step});
      ::SendMessageW(hwnd, WM_PAINT, 0, 0);
      ++paints;
    }
  });
  const double paint_ms = SharedClockMs() - paint_start;
  const double held = PrivateMegabytes();
  const double held_free = HeapFreeMegabytes();
  const double close_start = SharedClockMs();
  vel_comp::session_test::CloseSessionWindows();
  // The closed box hands its freed pages back in a task of its own.
  RunOnUiThread([] { benchmark_util::PumpPending(); });
  const double close_ms = SharedClockMs() - close_start;
  ::Sleep(500);
  RunOnUiThread([] { benchmark_util::PumpPending(); });
  const double after = PrivateMegabytes();
  std::printf("  closed (and its pages handed back) in %.0f ms; free inside the heaps: %.1f MB with the window, "
              "%.1f MB after closing it\n", close_ms, held_free, HeapFreeMegabytes());
  const double took = held - before;
  const double returned = took > 0 ? (held - after) / took : 0;
  std::printf("  %d rows built in %.1f s, painted in %d screens in %.1f s\n", rows, build_ms / 1000, paints,
              paint_ms / 1000);
  std::printf("  private bytes: %.1f MB before, %.1f MB with the window (+%.1f MB), %.1f MB after closing it\n",
              before, held, took, after);
  std::printf("    %.1f MB / %.0f MB goal: %.2f (at most 1 meets it)\n", held, kMemoryGoalMb, held / kMemoryGoalMb);
  std::printf("    returned on closing %.0f %% / %.0f %% goal: %.2f (at least 1 meets it)\n", returned * 100,
              kReturnGoal * 100, returned / kReturnGoal);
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
  if (g_memory_only) {
    for (int round = 0; round < 2; ++round) MeasureMemory(me, lesson.student);
    vel_comp::session_test::SignOut(me);
    return 0;
  }
  app_test::ClientCopy copy;
  RemoteClient remote;
  if (!remote.LaunchLesson(&copy, lesson.student, "velmora01", lesson.id, false) ||
      !RemoteClient::WaitUntil([&] { return remote.HasWindow(kRemoteClassroom); })) {
    std::printf("the driven client did not start\n");
    return 1;
  }
  const std::string b = lesson.student;
  auto failed = [&](const char* why) {
    std::printf("%s\n", why);
    ::TerminateProcess(remote.process(), 1);
    vel_comp::session_test::SignOut(me);
    return 1;
  };

  // 1. Typed on A, painted on B. A's first message opens B's chat.
  RunOnUiThread([&] { vel_comp::SessionManager::GetInstance()->OpenSessionBox(0, false, b); });
  app_test::WaitOnUiThreadUntil([&] { return Box(b) != nullptr; }, 1000);
  RunOnUiThread([] { ::ShowWindow(Form()->GetHWND(), SW_SHOWNOACTIVATE); });
  TypeOnA("hello");
  if (!RemoteClient::WaitUntil([&] { return remote.HasWindow(kRemoteSession) && RemoteBubbles(remote, me) == 1; }))
    return failed("A's first message did not open B's chat");
  // B's window holds 1,000 bubbles more: A sends them as a user types,
  // paced under what the service relays for one account, in batches that B
  // catches up with. A fill that falls short measures nothing it claims.
  const double fill_start = SharedClockMs();
  benchmark_util::SendPacer pacer;
  for (int i = 0; i < g_fill_bubbles; ++i) {
    pacer.Turn();
    TypeOnA("fill " + std::to_string(i) + (i % 3 == 0 ? " [微笑] a message a little longer than the others" : ""));
    // The greeting is one of B's bubbles.
    if (i % 50 == 49 && !RemoteClient::WaitUntil([&] { return RemoteBubbles(remote, me) >= i + 2; }, 30000))
      return failed("B's window fell behind the fill");
  }
  RemoteClient::WaitUntil([&] { return RemoteBubbles(remote, me) >= g_fill_bubbles + 1; }, 30000);
  const int filled = RemoteBubbles(remote, me) - 1;
  std::printf("\nB's window holds %d bubbles (filled in %.1f s, at most %.0f a second)\n", filled,
              (SharedClockMs() - fill_start) / 1000, 1000 / benchmark_util::kSendSpacingMs);
  if (filled < g_fill_bubbles) return failed("the fill fell short");

  // B's window in view, as the user's click on its taskbar button brings
  // it; B stamps each bubble at its window's own next paint.
  Json::Value watch;
  watch["id"] = me;
  if (!vel_comp::session_test::BringRemoteChatForward(&remote, me)) return failed("B's chat did not come forward");
  const Json::Value watching = remote.Action("bench_session_watch", watch);
  if (watching.isMember("error")) std::printf("B's chat cannot be watched: %s\n", watching["error"].asString().c_str());
  std::printf("\n1. A text typed on A to its bubble painted on B (two client processes), %d messages\n", kRounds);
  std::vector<double> delays, on_a, transit, on_b_box, on_b_paint;
  int lost = 0;
  for (int round = 0; round < kRounds && lost < 3; ++round) {
    const std::string text = "bench:" + std::to_string(round);
    const std::pair<double, double> sent = TypeOnA(text);
    double shown = 0, arrived = 0, added = 0;
    RemoteClient::WaitUntil([&] {
      // Each note: [text, arrived, handled, painted (0 until a paint)].
      const Json::Value notes = remote.Action("bench_session_received");
      for (const Json::Value& note : notes["messages"]) {
        if (note[0].asString() != text) continue;
        arrived = note[1].asDouble();
        added = note[2].asDouble();
        shown = note[3].asDouble();
      }
      return shown > 0;
    }, 10000);
    if (shown == 0) {
      ++lost;
      continue;
    }
    delays.push_back(shown - sent.first);
    on_a.push_back(sent.second - sent.first);
    transit.push_back(arrived - sent.second);
    on_b_box.push_back(added - arrived);
    on_b_paint.push_back(shown - added);
  }
  Json::Value stop;
  stop["stop"] = true;
  remote.Action("bench_session_received", stop);
  Print("Return on A to the bubble painted on B", delays, 50, 150);
  std::printf("  stages:\n");
  PrintStage("A's Return handled (bubble added, sent)", on_a);
  PrintStage("to B's message handler (service and links)", transit);
  PrintStage("B's box adds the bubble", on_b_box);
  PrintStage("to B's window's own next paint", on_b_paint);
  if (lost) std::printf("  messages not shown: %d\n", lost);

  // 2a. Opened by an incoming message: B's Return to A's new window painted.
  std::printf("\n2. A session window opened and painted\n");
  std::vector<double> by_message, by_history, open_transit, open_handled, open_painted;
  RunOnUiThread([] {
    // A's handler notes when each message reached it and when it was done.
    vel::Talk::RegReceiveCb([](const vel::IMMessage& msg) {
      Arrival arrival;
      arrival.arrived = SharedClockMs();
      TalkCallback::OnReceiveMsgCallback(msg);
      arrival.handled = SharedClockMs();
      const std::string text = msg.content;
      g_arrivals[text] = arrival;
      if (text.compare(0, 5, "open:") == 0) {
        vel_comp::SessionBox* box = Box(vel_comp::GetSessionIdFromMsg(msg));
        if (box && box->session_form()) {
          // Shown as the user's click on its flashing taskbar button does;
          // stamped at the window's own first paint after that.
          const HWND hwnd = box->session_form()->GetHWND();
          app_test::WatchPaints(hwnd, "open", [hwnd, text](double painted_at) {
            g_arrivals[text].painted = painted_at;
            app_test::WatchPaints(hwnd, "open", nullptr);
          });
          ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        }
      }
    });
  });
  for (int round = 0; round < kOpenRounds; ++round) {
    vel_comp::session_test::CloseSessionWindows();
    const std::string text = "open:" + std::to_string(round);
    remote.Type(kRemoteSession, L"input_edit", vbase::UTF8ToUTF16(text));
    const double sent = SharedClockMs();
    remote.Key(kRemoteSession, L"input_edit", VK_RETURN);
    Arrival arrival;
    WaitOnUi([&] {
      auto found = g_arrivals.find(text);
      if (found == g_arrivals.end()) return false;
      arrival = found->second;
      return arrival.painted > 0;
    }, 10000);
    if (arrival.painted == 0) continue;
    by_message.push_back(arrival.painted - sent);
    open_transit.push_back(arrival.arrived - sent);
    open_handled.push_back(arrival.handled - arrival.arrived);
    open_painted.push_back(arrival.painted - arrival.handled);
  }
  Print("B's Return to A's window opened by the message, painted", by_message, 200, 0);
  std::printf("  stages:\n");
  PrintStage("B's Return to A's message handler", open_transit);
  PrintStage("A's handler (window and box made)", open_handled);
  PrintStage("A's window shown, to its own first paint", open_painted);

  // 2b. Opened with its first history page of 20 painted.
  std::vector<double> history_created, history_shown, history_painted;
  for (int round = 0; round < kOpenRounds; ++round) {
    vel_comp::session_test::CloseSessionWindows();
    double start = 0, created = 0, shown = 0;
    auto painted = std::make_shared<double>(0);  // the watch may outlive a round that gave up
    RunOnUiThread([&] {
      start = SharedClockMs();
      vel_comp::SessionManager::GetInstance()->OpenSessionBox(0, false, b);
      created = SharedClockMs();
    });
    // Stamped at the window's own first paint once the page is in.
    WaitOnUi([&] {
      vel_comp::SessionBox* box = Box(b);
      if (!box || box->bubbles_in_order().size() < 20) return false;
      if (shown == 0) {
        shown = SharedClockMs();
        const HWND hwnd = box->session_form()->GetHWND();
        app_test::WatchPaints(hwnd, "open", [hwnd, painted](double painted_at) {
          *painted = painted_at;
          app_test::WatchPaints(hwnd, "open", nullptr);
        });
      }
      return *painted > 0;
    }, 10000);
    if (*painted == 0) continue;
    by_history.push_back(*painted - start);
    history_created.push_back(created - start);
    history_shown.push_back(shown - created);
    history_painted.push_back(*painted - shown);
  }
  Print("window opened with its first history page painted", by_history, 200, 0);
  std::printf("  stages:\n");
  PrintStage("window and box made, history asked", history_created);
  PrintStage("the page read and its bubbles added", history_shown);
  PrintStage("to the window's own next paint", history_painted);

  if (g_memory_bubbles > 0) MeasureMemory(me, b);

  vel_comp::session_test::CloseSessionWindows();
  remote.Close(kRemoteClassroom);
  if (!remote.WaitForExit(10000)) ::TerminateProcess(remote.process(), 1);
  vel_comp::session_test::SignOut(me);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--full") {
    g_fill_bubbles = 1000;
    g_memory_bubbles = 5000;
  }
  if (argc > 1 && std::string(argv[1]) == "--memory") {
    g_memory_bubbles = 5000;
    g_memory_only = true;
  }
  return Run();
}
