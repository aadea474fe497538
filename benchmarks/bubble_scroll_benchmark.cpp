// A chat list of 1,000 text and picture bubbles, built as the session box
// builds them, in a layered window of the session window's size, scrolled
// from top to bottom. Each step is timed as the user sees it: the new
// position and one WM_PAINT, the layered window's update on the screen
// included (goal: under 16 ms). The process's growth for the list is
// measured too (goal: under 60 MB), and a text added at the end of the
// long list, kept in view and painted (under 50 ms). For comparison it
// times the layered update alone: the whole window, as the toolkit handed
// it over before, and only the list's part, as it does now; and splits each
// scroll step into the layered update and the toolkit's own work, with the
// window moving what it has painted and, as before, painting the list whole.
// The window draws its shadow apart and is painted by copying what changed;
// with --layered it keeps the shadow in a layered window, as before.
#include <windows.h>
#include <gdiplus.h>
#include <psapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "base/util/unicode_conversion.h"
#include "benchmarks/chat_benchmark_util.h"
#include "benchmarks/window_benchmark_util.h"
#include "capture/zoom_image.h"
#include "gui/session/control/bubbles/bubble_image.h"
#include "gui/session/control/bubbles/bubble_text.h"
#include "module/emoji/emoji_info.h"
#include "sdk/client.h"
#include "ui/box/list_box.h"
#include "ui/core/global_resources.h"
#include "ui/core/window_impl_base.h"

namespace {

using benchmark_util::Milliseconds;
using benchmark_util::Now;
using benchmark_util::PumpPending;
using benchmark_util::WritePicture;

const int kBubbles = 1000;
const int kScrollStep = 90;  // three wheel notches
const double kPaintGoalMs = 16.0;
const double kGrowthGoalMb = 60.0;
// The receiving side's share of a text's 50 ms from Return to its bubble.
const double kAppendGoalMs = 50.0;
const char kSelf[] = "bench-self";
const char kPeer[] = "bench-peer";

class ChatForm : public ui::WindowImplBase {
 public:
  std::wstring GetWindowClassName() const override { return L"BubbleScrollBenchmark"; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override {
    // The session box's shape: a title, the list, the input area.
    return L"<Window size=\"550,600\"><VBox bkcolor=\"bk_wnd_darkcolor\">"
           L"<Control height=\"50\" bkcolor=\"white\"/>"
           L"<VListBox name=\"msg_list\" vscrollbar=\"true\" padding=\"0,8,0,8\"/>"
           L"<Control height=\"150\" bkcolor=\"white\"/></VBox></Window>";
  }
  void InitWindow() override { SetWindowResourcePath(L"session\\"); }
};

// The process's memory: the larger of its working set and its committed
// private bytes (Wine reports the latter as the page-file usage).
double ProcessMegabytes() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters));
  return std::max(counters.WorkingSetSize, counters.PagefileUsage) / (1024.0 * 1024.0);
}

vel::IMMessage Message(int index, int type, bool own) {
  vel::IMMessage msg;
  msg.type = type;
  msg.sender_accid = own ? kSelf : kPeer;
  msg.receiver_accid = own ? kPeer : kSelf;
  msg.client_msg_id = "bench-" + std::to_string(index);
  msg.timetag = 1765700000000LL + index * 1000LL;
  msg.status = own ? 6 : 0;
  return msg;
}

struct Figures {
  double median = 0, p95 = 0, worst = 0;
};

Figures Summarise(std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  Figures figures;
  figures.median = runs[runs.size() / 2];
  figures.p95 = runs[std::min(runs.size() - 1, runs.size() * 95 / 100)];
  figures.worst = runs.back();
  return figures;
}

void PrintPaint(const char* what, const std::vector<double>& runs, double goal_ms = kPaintGoalMs) {
  const Figures f = Summarise(runs);
  std::printf("  %-52s median %6.2f ms  p95 %6.2f  worst %6.2f  (%zu)  median/goal %.2f  p95/goal %.2f\n",
              what, f.median, f.p95, f.worst, runs.size(), f.median / goal_ms, f.p95 / goal_ms);
}

// Builds |bubble| for |msg| as the session box does, at the end of |list|.
void AddBubble(ui::ListBox* list, vel_comp::MsgBubbleItem* bubble, const vel::IMMessage& msg, bool own) {
  ui::GlobalResources::FillBoxFromCachedXml(bubble, own ? L"session/bubble_right.xml" : L"session/bubble_left.xml");
  list->Add(bubble);
  bubble->InitControl(own);
  bubble->InitInfo(msg);
  bubble->session_id_ = kPeer;
}

// The layered window's updates are timed where the window makes them: the
// program's import of UpdateLayeredWindowIndirect is pointed at a wrapper
// that adds up their time, the system's share of each paint.
using UpdateLayeredFn = BOOL(WINAPI*)(HWND, const UPDATELAYEREDWINDOWINFO*);
UpdateLayeredFn g_update_layered = nullptr;
double g_layered_ms = 0;

BOOL WINAPI TimedUpdateLayered(HWND hwnd, const UPDATELAYEREDWINDOWINFO* info) {
  const LONGLONG start = Now();
  const BOOL result = g_update_layered(hwnd, info);
  g_layered_ms += Milliseconds(Now() - start);
  return result;
}

bool TimeLayeredUpdates() {
  auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name; ++dll) {
    if (::lstrcmpiA(reinterpret_cast<const char*>(base + dll->Name), "user32.dll") != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(name->Name), "UpdateLayeredWindowIndirect") != 0) continue;
      DWORD protection = 0;
      ::VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &protection);
      g_update_layered = reinterpret_cast<UpdateLayeredFn>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(&TimedUpdateLayered);
      ::VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), protection, &protection);
      return true;
    }
  }
  return false;
}

// Each step of a scroll pass: the whole of it, and the layered window's
// update within it.
struct Steps {
  std::vector<double> whole, layered, toolkit, shown;
};

// One scroll pass from the top to the end; each step timed from the new
// position to the end of its WM_PAINT. |repaint_list| has the whole list
// painted again at each step, as before the window moved its pixels.
Steps ScrollPass(HWND hwnd, ui::ListBox* list, bool repaint_list = false) {
  list->SetScrollPos(SIZE{0, 0});
  ::SendMessageW(hwnd, WM_PAINT, 0, 0);
  PumpPending();
  Steps steps;
  while (list->GetScrollPos().cy < list->GetScrollRange().cy) {
    PumpPending();
    g_layered_ms = 0;
    const LONGLONG start = Now();
    list->SetScrollPos(SIZE{0, list->GetScrollPos().cy + kScrollStep});
    if (repaint_list) list->Invalidate();
    ::SendMessageW(hwnd, WM_PAINT, 0, 0);
    steps.whole.push_back(Milliseconds(Now() - start));
    steps.layered.push_back(g_layered_ms);
    steps.toolkit.push_back(steps.whole.back() - g_layered_ms);
    // Wine hands what went into an ordinary window to the X server once the
    // thread looks for messages and finds none.
    PumpPending();
    steps.shown.push_back(Milliseconds(Now() - start));
  }
  return steps;
}

// Texts arriving at the end of the long list, as the session box shows
// them: each added, the list kept at its end, and painted. Each is split
// into the bubble's building, the list's layout and the paint, and the
// paint's layered window update.
struct Appends {
  std::vector<double> whole, build, layout, paint, layered;
};

Appends AppendPass(HWND hwnd, ui::ListBox* list) {
  list->ScrollToBottom(true, false);
  ::SendMessageW(hwnd, WM_PAINT, 0, 0);
  PumpPending();
  Appends appends;
  for (int i = 0; i < 40; ++i) {
    PumpPending();
    g_layered_ms = 0;
    const LONGLONG start = Now();
    const bool own = i % 2 == 0;
    vel::IMMessage msg = Message(kBubbles + i, 0, own);
    msg.content = benchmark_util::kChatTexts[i % benchmark_util::kChatTextCount];
    AddBubble(list, new vel_comp::MsgBubbleText(), msg, own);
    const LONGLONG built = Now();
    list->ScrollToBottom(true, false);
    const LONGLONG laid_out = Now();
    ::SendMessageW(hwnd, WM_PAINT, 0, 0);
    const LONGLONG painted = Now();
    appends.whole.push_back(Milliseconds(painted - start));
    appends.build.push_back(Milliseconds(built - start));
    appends.layout.push_back(Milliseconds(laid_out - built));
    appends.paint.push_back(Milliseconds(painted - laid_out));
    appends.layered.push_back(g_layered_ms);
  }
  return appends;
}

// The layered window's update alone, from the window's last picture: the
// whole window (|dirty| null) or only |dirty|.
std::vector<double> LayeredUpdates(ui::Window* form, const RECT* dirty) {
  HWND hwnd = form->GetHWND();
  RECT window_rect;
  ::GetWindowRect(hwnd, &window_rect);
  POINT position = {window_rect.left, window_rect.top};
  SIZE size = {window_rect.right - window_rect.left, window_rect.bottom - window_rect.top};
  POINT source = {0, 0};
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, form->GetBackgroundBitmap());
  UPDATELAYEREDWINDOWINFO info = {};
  info.cbSize = sizeof(info);
  info.pptDst = &position;
  info.psize = &size;
  info.hdcSrc = dc;
  info.pptSrc = &source;
  info.pblend = &blend;
  info.dwFlags = ULW_ALPHA;
  info.prcDirty = dirty;
  std::vector<double> runs;
  for (int i = 0; i < 60; ++i) {
    const LONGLONG start = Now();
    ::UpdateLayeredWindowIndirect(hwnd, &info);
    runs.push_back(Milliseconds(Now() - start));
  }
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return runs;
}

}  // namespace

int main(int argc, char** argv) {
  const bool layered = argc > 1 && std::strcmp(argv[1], "--layered") == 0;
  ::OleInitialize(nullptr);
  if (!TimeLayeredUpdates()) std::printf("the layered window's updates cannot be timed apart\n");
  ui::GlobalResources::Startup(ui::GlobalResources::GetExecutableDirectory() + L"themes\\default\\", nullptr);
  vel_comp::emoji::LoadEmoji();
  vel::Client::Init("bubble-bench-key", "Velmora", "", vel::SDKConfig());
  LoginSession::GetInstance()->SetLoginInfo(kSelf, "", "");
  const std::wstring images = GetCurrentUserImagePath();
  ::SHCreateDirectoryExW(nullptr, images.c_str(), nullptr);

  // Pictures as chats have them: a photo that needs a thumbnail, a
  // screenshot that does not, and a GIF.
  const std::wstring photo = images + L"bench_photo.jpg";
  const std::wstring shot = images + L"bench_shot.png";
  const std::wstring gif = images + L"bench_anim.gif";
  if (!WritePicture(photo, 1600, 1200, L"image/jpeg") || !WritePicture(shot, 240, 160, L"image/png") ||
      !WritePicture(gif, 300, 200, L"image/gif")) {
    std::printf("the benchmark pictures could not be written\n");
    return 1;
  }
  const std::wstring pictures[] = {photo, shot, gif};

  ChatForm* form = new ChatForm();
  form->SetSeparateShadow(!layered);
  HWND hwnd = form->Create(nullptr, L"bubble benchmark", WS_POPUP, 0, true, RECT{40, 40, 590, 640});
  if (!hwnd) {
    std::printf("the benchmark window could not be created\n");
    return 1;
  }
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  ::SendMessageW(hwnd, WM_PAINT, 0, 0);
  PumpPending();
  auto* list = dynamic_cast<ui::ListBox*>(form->FindControl(L"msg_list"));
  if (!list) {
    std::printf("the benchmark list is missing\n");
    return 1;
  }

  const double memory_before = ProcessMegabytes();
  const LONGLONG fill_start = Now();
  int picture_bubbles = 0;
  double text_ms = 0;
  double picture_ms = 0;
  for (int i = 0; i < kBubbles; ++i) {
    const LONGLONG bubble_start = Now();
    const bool own = i % 2 == 1;
    vel_comp::MsgBubbleItem* bubble = nullptr;
    vel::IMMessage msg;
    if (i % 4 == 3) {
      msg = Message(i, 1, own);
      msg.local_res_path = vbase::UTF16ToUTF8(pictures[(i / 4) % 3]);
      bubble = new vel_comp::MsgBubbleImage();
      ++picture_bubbles;
    } else {
      msg = Message(i, 0, own);
      msg.content = benchmark_util::kChatTexts[i % benchmark_util::kChatTextCount];
      bubble = new vel_comp::MsgBubbleText();
    }
    AddBubble(list, bubble, msg, own);
    bubble->ShowTimeLabel(i % 10 == 0);
    (i % 4 == 3 ? picture_ms : text_ms) += Milliseconds(Now() - bubble_start);
  }
  const double fill_ms = Milliseconds(Now() - fill_start);
  const LONGLONG first_start = Now();
  ::SendMessageW(hwnd, WM_PAINT, 0, 0);
  const double first_ms = Milliseconds(Now() - first_start);
  PumpPending();
  const double memory_filled = ProcessMegabytes();

  const Steps first_pass = ScrollPass(hwnd, list);
  const double memory_scrolled = ProcessMegabytes();
  const Steps second_pass = ScrollPass(hwnd, list);
  const double memory_after = ProcessMegabytes();
  const Steps whole_list_pass = ScrollPass(hwnd, list, true);
  const int rows = list->GetCount();
  const Appends appended = AppendPass(hwnd, list);
  const RECT list_rect = list->GetPos();
  std::vector<double> whole_update, list_update, mark_update;
  if (form->IsLayeredWindow()) {
    whole_update = LayeredUpdates(form, nullptr);
    list_update = LayeredUpdates(form, &list_rect);
    const RECT mark_rect = {list_rect.left + 40, list_rect.top + 40, list_rect.left + 140, list_rect.top + 80};
    mark_update = LayeredUpdates(form, &mark_rect);
  }


  std::printf("chat list: %d bubbles (%d pictures), scroll range %ld px, window 550 x 600 (%s)\n",
              rows, picture_bubbles, static_cast<long>(list->GetScrollRange().cy),
              form->IsLayeredWindow() ? "layered, shadow inside" : "painted by copy, shadow apart");
  std::printf("  building the bubbles: %.1f ms (text %.2f ms, picture %.2f ms each); first layout and paint: %.1f ms\n",
              fill_ms, text_ms / (kBubbles - picture_bubbles), picture_ms / picture_bubbles, first_ms);
  std::printf("scroll step, %d px, as one WM_PAINT with the layered window's update (goal: under %.0f ms):\n",
              kScrollStep, kPaintGoalMs);
  PrintPaint("first pass (pictures decoded on the way)", first_pass.whole);
  PrintPaint("second pass", second_pass.whole);
  PrintPaint("  of which the layered window's update (system)", second_pass.layered);
  PrintPaint("  of which the rest (position, paint: toolkit)", second_pass.toolkit);
  PrintPaint("second pass, until the thread is idle (shown on screen)", second_pass.shown);
  PrintPaint("third pass, the list painted whole (as before)", whole_list_pass.whole);
  PrintPaint("  of which the layered window's update (system)", whole_list_pass.layered);
  PrintPaint("  of which the rest (position, paint: toolkit)", whole_list_pass.toolkit);
  std::printf("a text added at the end of the long list, kept in view and painted (goal: under %.0f ms):\n",
              kAppendGoalMs);
  PrintPaint("added, laid out and painted", appended.whole, kAppendGoalMs);
  PrintPaint("  the same against the 16 ms of a new bubble's paint", appended.whole);
  PrintPaint("  of which building the bubble", appended.build);
  PrintPaint("  of which the list's layout", appended.layout);
  PrintPaint("  of which the paint (WM_PAINT)", appended.paint);
  PrintPaint("    of which the layered window's update (system)", appended.layered);
  if (!whole_update.empty()) {
    std::printf("the layered window's update alone:\n");
    PrintPaint("whole window", whole_update);
    PrintPaint("the list's part", list_update);
    PrintPaint("a 100 x 40 part (a mark or a GIF frame)", mark_update);
  }

  std::printf("process growth (goal: under %.0f MB):\n", kGrowthGoalMb);
  std::printf("  after building the list:  %6.1f MB  growth/goal %.2f\n", memory_filled - memory_before,
              (memory_filled - memory_before) / kGrowthGoalMb);
  std::printf("  after scrolling it once:  %6.1f MB  growth/goal %.2f\n", memory_scrolled - memory_before,
              (memory_scrolled - memory_before) / kGrowthGoalMb);
  std::printf("  after two passes:         %6.1f MB  growth/goal %.2f\n", memory_after - memory_before,
              (memory_after - memory_before) / kGrowthGoalMb);
  ::DestroyWindow(hwnd);
  PumpPending();
  std::printf("  after closing the window:  %6.1f MB\n", ProcessMegabytes() - memory_before);
  for (const std::wstring& path : pictures) ::DeleteFileW(path.c_str());
  vel::Client::Cleanup();
  return 0;
}
