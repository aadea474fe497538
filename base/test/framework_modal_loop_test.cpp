// The UI loop under modal loops of the operating system and nested runs.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/framework/message_loop.h"
#include "base/framework/win_ui_message_pump.h"
#include "base/test/framework_test_util.h"

namespace {

using vbase::MessageLoop;
using vbase::TimeDelta;

const UINT kRunHandlerMessage = WM_APP + 7;
const UINT kFilteredMessage = WM_APP + 8;

// A top-level test window whose kRunHandlerMessage runs |handler| outside
// any task, as a click on a window would.
class HandlerWindow {
 public:
  HandlerWindow() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WndProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VelModalLoopTestWindow";
    ::RegisterClassExW(&wc);
    hwnd_ = ::CreateWindowW(wc.lpszClassName, L"modal loop test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                            nullptr, nullptr, wc.hInstance, nullptr);
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~HandlerWindow() { ::DestroyWindow(hwnd_); }

  void PostRunHandler() { ::PostMessageW(hwnd_, kRunHandlerMessage, 0, 0); }
  HWND hwnd() const { return hwnd_; }

  std::function<void()> handler;
  int filtered_messages_received = 0;

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<HandlerWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == kRunHandlerMessage && self->handler) {
      self->handler();
      return 0;
    }
    if (self && message == kFilteredMessage)
      ++self->filtered_messages_received;
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
  }

  HWND hwnd_;
};

// Quit messages left behind by a test would end the next test's loop.
void DrainQuitMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM result) {
  wchar_t class_name[16] = {};
  ::GetClassNameW(hwnd, class_name, 16);
  if (wcscmp(class_name, L"#32770") == 0) {
    *reinterpret_cast<HWND*>(result) = hwnd;
    return FALSE;
  }
  return TRUE;
}

// Runs a modal dialog of the system's dialog manager from an in-memory
// template (no resource file needed). Under Wine on the test display ending
// it takes about two seconds, spent by the display driver hiding it.
INT_PTR CALLBACK EmptyDialogProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG;
}

void RunModalDialog(HWND owner) {
  struct {
    DLGTEMPLATE header;
    WORD menu, window_class, title;
  } dialog_template = {};
  dialog_template.header.style = WS_POPUP;
  dialog_template.header.cx = 60;
  dialog_template.header.cy = 30;
  ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), &dialog_template.header, owner,
                            EmptyDialogProc, 0);
}

// Ends the calling thread's modal dialog; false when none is up yet.
bool EndThreadDialog() {
  HWND box = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&box));
  if (!box)
    return false;
  ::EndDialog(box, IDOK);
  return true;
}

// The two kinds of modal loop: a dialog box, and a plain nested
// GetMessage loop that runs until |*done| is set.
enum class ModalKind { kDialogBox, kNestedGetMessage };

void PrintTo(ModalKind kind, std::ostream* os) {
  *os << (kind == ModalKind::kDialogBox ? "dialog box" : "nested GetMessage loop");
}

void RunModalLoop(ModalKind kind, HWND owner, const bool* done) {
  if (kind == ModalKind::kDialogBox) {
    RunModalDialog(owner);
    return;
  }
  MSG msg;
  while (!*done && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// Leaves the modal loop: ends the dialog (retrying until it is up), or
// sets |*done| and wakes GetMessage.
void EndModalLoop(ModalKind kind, HWND hwnd, bool* done) {
  *done = true;
  if (kind == ModalKind::kNestedGetMessage) {
    ::PostMessageW(hwnd, WM_NULL, 0, 0);
    return;
  }
  if (!EndThreadDialog())
    MessageLoop::current()->PostDelayedTask([kind, hwnd, done]() { EndModalLoop(kind, hwnd, done); },
                                            TimeDelta::FromMilliseconds(10));
}

class ModalLoopTest : public ::testing::TestWithParam<ModalKind> {
 protected:
  void TearDown() override { DrainQuitMessages(); }
};

TEST_P(ModalLoopTest, ModalLoopEnteredOutsideAnyTaskStillRunsTasks) {
  ModalKind kind = GetParam();
  vbase::UIMessageLoop loop;
  HandlerWindow window;
  bool in_modal = false, done = false;
  std::vector<std::string> ran;
  window.handler = [&]() {
    // Posted before the modal loop starts; both must run inside it: the
    // immediate one through the wake message, the delayed one through the
    // pump's timer.
    loop.PostTask([&]() { ran.push_back(in_modal ? "immediate in modal" : "immediate outside"); });
    loop.PostDelayedTask([&]() {
      ran.push_back(in_modal ? "delayed in modal" : "delayed outside");
      EndModalLoop(kind, window.hwnd(), &done);
    }, TimeDelta::FromMilliseconds(30));
    in_modal = true;
    RunModalLoop(kind, window.hwnd(), &done);
    in_modal = false;
    loop.PostTask([]() { vbase_test::QuitCurrentLoop(); });
  };
  window.PostRunHandler();
  loop.Run();
  EXPECT_EQ((std::vector<std::string>{"immediate in modal", "delayed in modal"}), ran);
}

// What the system timer that ends a modal loop opened by a task needs.
struct ModalTimerState {
  ModalKind kind;
  HWND hwnd;
  bool done;
};
ModalTimerState g_modal_timer_state;

void CALLBACK EndModalLoopFromTimer(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  g_modal_timer_state.done = true;
  if (g_modal_timer_state.kind == ModalKind::kNestedGetMessage)
    ::PostMessageW(g_modal_timer_state.hwnd, WM_NULL, 0, 0);
  else if (!EndThreadDialog())
    ::SetTimer(nullptr, 0, 10, EndModalLoopFromTimer);  // not up yet: try again
}

TEST_P(ModalLoopTest, TaskThatOpensAModalLoopHoldsTheOtherTasksBack) {
  ModalKind kind = GetParam();
  vbase::UIMessageLoop loop;
  HandlerWindow window;
  g_modal_timer_state = {kind, window.hwnd(), false};
  bool in_modal = false, later_task_ran_in_modal = false;
  std::vector<std::string> ran;
  loop.PostTask([&]() {
    ran.push_back("modal task");
    loop.PostTask([&]() {
      later_task_ran_in_modal = in_modal;
      ran.push_back("later task");
    });
    loop.PostDelayedTask([&]() { ran.push_back("delayed task"); }, TimeDelta::FromMilliseconds(1));
    // No task can end this modal loop: a plain system timer does.
    ::SetTimer(nullptr, 0, 60, EndModalLoopFromTimer);
    in_modal = true;
    RunModalLoop(kind, window.hwnd(), &g_modal_timer_state.done);
    in_modal = false;
    ran.push_back("modal task ends");
    loop.PostDelayedTask([]() { vbase_test::QuitCurrentLoop(); }, TimeDelta::FromMilliseconds(5));
  });
  loop.Run();
  EXPECT_FALSE(later_task_ran_in_modal);
  EXPECT_EQ((std::vector<std::string>{"modal task", "modal task ends", "later task", "delayed task"}), ran);
}

// Inside a modal loop only the pump's timer runs delayed tasks. One timer
// set for the earliest runs them all, each when due and the earliest first,
// rather than a timer set again after each task (each set is a round trip
// to Wine's server).
TEST_P(ModalLoopTest, OneTimerRunsSeveralDelayedTasksEarliestFirst) {
  ModalKind kind = GetParam();
  vbase::UIMessageLoop loop;
  auto* pump = static_cast<vbase::WinUIMessagePump*>(loop.pump());
  HandlerWindow window;
  bool in_modal = false, done = false;
  std::vector<int> ran;
  const int kDelaysMs[] = {30, 10, 50, 20, 60, 40};
  const int kTasks = sizeof(kDelaysMs) / sizeof(kDelaysMs[0]);
  int sets_before = 0, sets_in_modal = 0;
  window.handler = [&]() {
    sets_before = pump->backing_timer_sets();
    for (int delay : kDelaysMs) {
      loop.PostDelayedTask([&, delay]() {
        if (!in_modal)
          return;
        ran.push_back(delay);
        if (static_cast<int>(ran.size()) == kTasks) {
          sets_in_modal = pump->backing_timer_sets() - sets_before;
          EndModalLoop(kind, window.hwnd(), &done);
        }
      }, TimeDelta::FromMilliseconds(delay));
    }
    in_modal = true;
    RunModalLoop(kind, window.hwnd(), &done);
    in_modal = false;
    loop.PostTask([]() { vbase_test::QuitCurrentLoop(); });
  };
  window.PostRunHandler();
  loop.Run();
  EXPECT_EQ((std::vector<int>{10, 20, 30, 40, 50, 60}), ran);
  // Set for the first task and again for the earlier second one; the rest
  // are after them.
  EXPECT_LE(sets_in_modal, 2);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ModalLoopTest,
                         ::testing::Values(ModalKind::kNestedGetMessage, ModalKind::kDialogBox),
                         [](const ::testing::TestParamInfo<ModalKind>& info) {
                           return info.param == ModalKind::kDialogBox ? "DialogBox" : "NestedGetMessage";
                         });

class NestedRunTest : public ::testing::Test {
 protected:
  void TearDown() override { DrainQuitMessages(); }
};

TEST_F(NestedRunTest, WmQuitEndsTheNestedRunAndTheEnclosingOne) {
  vbase::UIMessageLoop loop;
  HandlerWindow window;
  std::vector<std::string> steps;
  window.handler = [&]() {
    steps.push_back("nested run starts");
    ::PostQuitMessage(3);
    loop.Run();
    steps.push_back("nested run ended");
  };
  window.PostRunHandler();
  loop.Run();
  steps.push_back("outer run ended");
  EXPECT_EQ((std::vector<std::string>{"nested run starts", "nested run ended", "outer run ended"}), steps);
  // The quit was passed on with its exit code.
  MSG msg;
  ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(3u, msg.wParam);
}

TEST_F(NestedRunTest, NonNestableTasksWaitForTheOutermostRunLevel) {
  vbase::UIMessageLoop loop;
  HandlerWindow window;
  std::vector<std::string> ran;
  window.handler = [&]() {
    loop.PostNonNestableTask([&ran]() { ran.push_back("non-nestable 1"); });
    loop.PostNonNestableDelayedTask([&ran]() { ran.push_back("non-nestable 2"); }, TimeDelta());
    loop.PostTask([&ran]() { ran.push_back("nestable"); });
    loop.PostDelayedTask([&ran]() {
      ran.push_back("quit nested");
      vbase_test::QuitCurrentLoop();
    }, TimeDelta::FromMilliseconds(5));
    loop.Run();
    ran.push_back("nested run ended");
    loop.PostTask([&ran]() {
      ran.push_back("quit outer");
      vbase_test::QuitCurrentLoop();
    });
  };
  window.PostRunHandler();
  loop.Run();
  EXPECT_EQ((std::vector<std::string>{"nestable", "quit nested", "nested run ended", "quit outer",
                                      "non-nestable 1", "non-nestable 2"}),
            ran);
}

// A WH_MSGFILTER hook that consumes kFilteredMessage under the pump's code.
LRESULT CALLBACK ConsumeFilteredMessage(int code, WPARAM wparam, LPARAM lparam) {
  const MSG* msg = reinterpret_cast<const MSG*>(lparam);
  if (code == vbase::WinUIMessagePump::kMessageFilterCode && msg->message == kFilteredMessage)
    return 1;
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST_F(NestedRunTest, MessageConsumedByTheFilterHookIsNotDispatched) {
  vbase::UIMessageLoop loop;
  HandlerWindow window;
  HHOOK hook = ::SetWindowsHookExW(WH_MSGFILTER, ConsumeFilteredMessage, nullptr, ::GetCurrentThreadId());
  ASSERT_NE(nullptr, hook);
  ::PostMessageW(window.hwnd(), kFilteredMessage, 0, 0);
  loop.PostDelayedTask([]() { vbase_test::QuitCurrentLoop(); }, TimeDelta::FromMilliseconds(20));
  loop.Run();
  ::UnhookWindowsHookEx(hook);
  EXPECT_EQ(0, window.filtered_messages_received);
  // Without the hook the same message arrives.
  ::PostMessageW(window.hwnd(), kFilteredMessage, 0, 0);
  loop.PostDelayedTask([]() { vbase_test::QuitCurrentLoop(); }, TimeDelta::FromMilliseconds(20));
  loop.Run();
  EXPECT_EQ(1, window.filtered_messages_received);
}

}  // namespace
