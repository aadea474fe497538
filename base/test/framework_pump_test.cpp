/*
 * Tests the message pumps and the loops built on them, from plain delay arithmetic up to real
 * window messages and overlapped I/O. The lower tests drive a WinUIMessagePump directly and count
 * the wake messages in the queue, with no loop running. The higher ones post tasks to a
 * MessageLoop or a TestThread and judge the outcome by counters or an order string that the tasks
 * fill in. A loop run on the test's own thread returns after a task or handler has called
 * QuitCurrentLoop, so that call must be reached.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/framework/message_loop.h"
#include "base/framework/win_io_message_pump.h"
#include "base/framework/win_message_pump.h"
#include "base/framework/win_ui_message_pump.h"
#include "base/test/framework_test_util.h"

namespace {

using vbase::MessageLoop;
using vbase::TimeDelta;
using vbase::WinIOMessagePump;
using vbase::WinUIMessagePump;

// Removes what it counts, so a second call starts again from zero. PeekMessageW retrieves messages
// for windows of the calling thread, so call this on the thread that created the pump.
int CountWakeMessages(const WinUIMessagePump& pump) {
  int count = 0;
  MSG msg;
  while (::PeekMessageW(&msg, pump.message_hwnd(), WinUIMessagePump::kWakeMessage,
                        WinUIMessagePump::kWakeMessage, PM_REMOVE))
    ++count;
  return count;
}

TEST(MessagePumpTest, WaitsRoundUpAndNeverGoNegative) {
  struct Case {
    // 5200 us is 5.2 ms and becomes 6: rounding down would end the wait before the task is due.
    // Overdue times become 0, since -1 passed to a Windows wait as a DWORD would mean INFINITE.
    int64_t remaining_us;
    int wait_ms;
  } cases[] = {{5200, 6}, {3000, 3}, {1, 1}, {0, 0}, {-1000, 0}, {-1, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(c.wait_ms, vbase::DelayToMilliseconds(TimeDelta::FromMicroseconds(c.remaining_us)))
        << c.remaining_us;
}

TEST(MessagePumpTest, UIPumpTimerNeverFiresSoonerThanTenMilliseconds) {
  struct Case {
    int delay_ms;
    // 10 ms is the shortest period SetTimer honours and 0x7FFFFFFF the longest, so both ends of
    // the range are covered.
    UINT timer_ms;
  } cases[] = {{-1, 10}, {0, 10}, {3, 10}, {10, 10}, {11, 11}, {5000, 5000}, {0x7FFFFFFF, 0x7FFFFFFFu}};
  for (const Case& c : cases)
    EXPECT_EQ(c.timer_ms, WinUIMessagePump::TimerDelayFor(c.delay_ms)) << c.delay_ms;
}

TEST(MessagePumpTest, UIPumpKeepsOneWakeMessageInFlight) {
  WinUIMessagePump pump;
  ASSERT_NE(nullptr, pump.message_hwnd());
  pump.ScheduleWork();
  pump.ScheduleWork();
  EXPECT_EQ(1, CountWakeMessages(pump));
}

TEST(MessagePumpTest, WakeMessageOutsideAnyRunOnlyRearmsTheWakeUp) {
  WinUIMessagePump pump;
  pump.ScheduleWork();
  // A modal dialog shown before the loop runs dispatches the wake message.
  MSG msg;
  ASSERT_TRUE(::PeekMessageW(&msg, pump.message_hwnd(), 0, 0, PM_REMOVE));
  ::DispatchMessageW(&msg);
  // The flag was cleared: the next ScheduleWork posts a new wake message.
  pump.ScheduleWork();
  EXPECT_EQ(1, CountWakeMessages(pump));
}

TEST(MessagePumpTest, DefaultLoopCanRunAgainAfterQuitting) {
  MessageLoop loop;
  // The second round shows that no quit state is left over from the first. The quit task is due 1
  // ms after the last counting task, so both increments come before it.
  for (int round = 0; round < 2; ++round) {
    int runs = 0;
    loop.PostTask([&runs]() { ++runs; });
    loop.PostDelayedTask([&runs]() { ++runs; }, TimeDelta::FromMilliseconds(5));
    loop.PostDelayedTask([]() { vbase_test::QuitCurrentLoop(); }, TimeDelta::FromMilliseconds(6));
    loop.Run();
    EXPECT_EQ(2, runs) << "round " << round;
  }
}

// Runs the same task script on each kind of loop: immediate tasks are not
// held back by a delayed task posted before them, and a delayed task runs
// once its delay has passed.
TEST(MessagePumpTest, EveryLoopKindRunsImmediateAndDelayedTasks) {
  for (int type : {vbase::kDefaultMessageLoop, vbase::kUIMessageLoop, vbase::kIOMessageLoop}) {
    std::string order;
    // The id -1 keeps TestThread from registering with ThreadManager.
    vbase_test::TestThread thread("loop kind", -1);
    ASSERT_TRUE(thread.StartWithLoop(type));
    EXPECT_EQ(type, thread.message_loop()->type());
    vbase_test::Event immediate_done, done;
    auto proxy = thread.message_loop()->message_loop_proxy();
    // Far longer than the test runs, so that a slow machine cannot make it
    // due before the immediate tasks; the stop discards it.
    proxy->PostDelayedTask([&order]() { order += "x"; }, TimeDelta::FromSeconds(120));
    proxy->PostTask([&order]() { order += "a"; });
    proxy->PostNonNestableTask([&]() {
      order += "b";
      immediate_done.Signal();
    });
    ASSERT_TRUE(immediate_done.Wait()) << "loop type " << type;
    // Taken before the post, so the measured span includes the whole delay and can safely be
    // compared with a lower bound of 20 ms.
    const vbase::TimeTicks posted = vbase::TimeTicks::Now();
    vbase::TimeTicks ran;
    proxy->PostDelayedTask([&]() {
      order += "d";
      ran = vbase::TimeTicks::Now();
      done.Signal();
    }, TimeDelta::FromMilliseconds(20));
    ASSERT_TRUE(done.Wait()) << "loop type " << type;
    thread.Stop();
    // The string has no lock: it is read here after Stop, when the loop's thread no longer writes
    // to it.
    EXPECT_EQ("abd", order) << "loop type " << type;
    EXPECT_GE(ran - posted, TimeDelta::FromMilliseconds(20)) << "loop type " << type;
  }
}

// Completes one overlapped write through the IO loop's completion port.
class WriteHandler : public WinIOMessagePump::IOHandler {
 public:
  void OnIOCompleted(WinIOMessagePump::IOContext* context, DWORD bytes, DWORD error) override {
    bytes_written = bytes;
    this->error = error;
    thread = ::GetCurrentThreadId();
    vbase_test::QuitCurrentLoop();
  }
  // error starts at 1, so finding 0 later proves that the handler ran and stored a success.
  DWORD bytes_written = 0, error = 1, thread = 0;
};

TEST(MessagePumpTest, IOLoopDeliversCompletionsToTheirHandler) {
  vbase::IOMessageLoop loop;
  wchar_t dir[MAX_PATH], path[MAX_PATH];
  ::GetTempPathW(MAX_PATH, dir);
  ::GetTempFileNameW(dir, L"vio", 0, path);
  HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_FLAG_OVERLAPPED | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  WriteHandler handler;
  // The cast is unchecked and relies on the loop being an IOMessageLoop.
  auto* pump = static_cast<WinIOMessagePump*>(loop.pump());
  ASSERT_TRUE(pump->RegisterIOHandler(file, &handler));
  // Zeroed so that the write starts at offset 0 with no event handle. The context and the data
  // must stay in place until the completion arrives, which holds because both outlive loop.Run.
  WinIOMessagePump::IOContext context = {};
  context.handler = &handler;
  const char data[] = "completion";
  BOOL ok = ::WriteFile(file, data, sizeof(data), nullptr, &context.overlapped);
  // An overlapped write may finish at once or stay pending. Either outcome is accepted, as the
  // handler is expected to be called in both.
  ASSERT_TRUE(ok || ::GetLastError() == ERROR_IO_PENDING);
  loop.Run();
  // 11 bytes: the ten letters and the terminating zero.
  EXPECT_EQ(sizeof(data), handler.bytes_written);
  EXPECT_EQ(0u, handler.error);
  EXPECT_EQ(::GetCurrentThreadId(), handler.thread);
  ::CloseHandle(file);
}

}  // namespace
