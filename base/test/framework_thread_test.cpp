/*
 * Tests the thread classes, from priorities and joining in Thread to starting, stopping and loop
 * handling in FrameworkThread, then the exit callback stack and the module handle. The tests run
 * real threads and read what these wrote after Start, Close or Stop has returned, which is why
 * plain locals suffice. Where the queue must have known contents before a stop, a first task parks
 * the thread on an Event until everything else has been posted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/framework/current_module.h"
#include "base/framework/exit_callback_stack.h"
#include "base/framework/framework_thread.h"
#include "base/framework/thread.h"
#include "base/test/framework_test_util.h"

namespace {

using vbase::FrameworkThread;
using vbase::MessageLoop;
using vbase::TimeDelta;
using vbase_test::Event;
using vbase_test::TestThread;

// Counts the tasks its loop runs.
class TaskCounter : public MessageLoop::TaskObserver {
 public:
  // Runs on the loop's thread while the counter belongs to the test's thread, hence the
  // interlocked step.
  void PreProcessTask() override { ::InterlockedIncrement(&tasks); }
  void PostProcessTask() override {}
  volatile LONG tasks = 0;
};

// Runs a function supplied by the test. Set body before Create: Run calls it unchecked, and
// calling an empty std::function throws.
class PlainThread : public vbase::Thread {
 public:
  std::function<void()> body;

 protected:
  void Run() override { body(); }
};

TEST(ThreadTest, PriorityMapping) {
  // Priorities of 0 or less leave the thread's priority alone. Values above 4 fall back to below
  // normal, so the scale does not keep rising: 4 is time critical, 5 is not.
  struct Case {
    int priority;
    bool set;
    int windows_priority;
  } cases[] = {
      {-3, false, 0},
      {0, false, 0},
      {1, true, THREAD_PRIORITY_LOWEST},
      {2, true, THREAD_PRIORITY_BELOW_NORMAL},
      {3, true, THREAD_PRIORITY_HIGHEST},
      {4, true, THREAD_PRIORITY_TIME_CRITICAL},
      {5, true, THREAD_PRIORITY_BELOW_NORMAL},
      {7, true, THREAD_PRIORITY_BELOW_NORMAL},
  };
  for (const Case& c : cases) {
    int windows_priority = 0;
    EXPECT_EQ(c.set, vbase::Thread::MapThreadPriority(c.priority, &windows_priority)) << c.priority;
    if (c.set) {
      EXPECT_EQ(c.windows_priority, windows_priority) << c.priority;
    }
  }
}

TEST(ThreadTest, CreateRunsTheBodyWithThePriorityAndCloseJoins) {
  PlainThread thread;
  // Must precede Create, since the body expects to find the priority already in force.
  thread.set_priority(1);
  int observed_priority = 0;
  DWORD observed_id = 0;
  thread.body = [&]() {
    observed_priority = ::GetThreadPriority(::GetCurrentThread());
    observed_id = ::GetCurrentThreadId();
  };
  ASSERT_TRUE(thread.Create());
  // Saved now because Close resets the id to 0.
  DWORD id = thread.thread_id();
  EXPECT_NE(0u, id);
  thread.Close();
  EXPECT_EQ(id, observed_id);
  EXPECT_EQ(THREAD_PRIORITY_LOWEST, observed_priority);
  EXPECT_EQ(nullptr, thread.thread_handle());
  EXPECT_EQ(0u, thread.thread_id());
}

TEST(ThreadTest, SetThreadNameIsSwallowed) {
  PlainThread thread;
  bool named = false;
  thread.body = [&named]() {
    vbase::Thread::SetThreadName(::GetCurrentThreadId(), "AsyncModalRunner");
    // Set after the call, so it becomes true only if control returns normally from naming the
    // thread.
    named = true;
  };
  ASSERT_TRUE(thread.Create());
  thread.Close();
  EXPECT_TRUE(named);
  vbase::Thread::SetThreadName(::GetCurrentThreadId(), "test main");
}

TEST(FrameworkThreadTest, StartReturnsAfterInitAndOnlyOnce) {
  TestThread thread("worker", -1);
  bool init_ran = false;
  DWORD init_thread = 0;
  thread.on_init = [&]() {
    ::Sleep(20);  // Start must still wait for this
    init_ran = true;
    init_thread = ::GetCurrentThreadId();
  };
  ASSERT_TRUE(thread.Start());
  EXPECT_TRUE(init_ran);
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_NE(::GetCurrentThreadId(), init_thread);
  // The id known to the caller must be that of the thread that ran Init.
  EXPECT_EQ(init_thread, thread.thread_id());
  ASSERT_NE(nullptr, thread.message_loop());
  EXPECT_EQ(vbase::kDefaultMessageLoop, thread.message_loop()->type());
  EXPECT_FALSE(thread.Start());  // already running: no second thread
  thread.Stop();
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(nullptr, thread.message_loop());
}

TEST(FrameworkThreadTest, StopOnANeverStartedThreadReturnsAtOnce) {
  TestThread thread("never started", -1);
  // There is no loop to send a quit to and no thread to join. The destructor of TestThread calls
  // Stop once more, so repeated calls must be harmless too.
  thread.Stop();
  thread.StopSoon();
  EXPECT_FALSE(thread.IsRunning());
}

TEST(FrameworkThreadTest, StopRunsReadyWorkAndDiscardsDelayedWorkNotDue) {
  TestThread thread("worker", -1);
  ASSERT_TRUE(thread.Start());
  Event blocker;
  int ready_runs = 0;
  bool delayed_ran = false;
  // Usable until the stop: message_loop() returns null afterwards.
  auto loop = thread.message_loop();
  // Hold the thread so that everything below is queued before the stop.
  loop->PostTask([&blocker]() { blocker.Wait(); });
  for (int i = 0; i < 5; ++i)
    loop->PostTask([&ready_runs]() { ++ready_runs; });
  loop->PostDelayedTask([&delayed_ran]() { delayed_ran = true; }, TimeDelta::FromSeconds(30));
  // The quit is queued behind the five counting tasks, which therefore still run. The delayed task
  // is 30 seconds away and is dropped.
  thread.StopSoon();
  // Must come before Stop. Otherwise Stop would wait for a thread that is itself parked until the
  // Event times out after 30 seconds.
  blocker.Signal();
  thread.Stop();
  EXPECT_EQ(5, ready_runs);
  EXPECT_FALSE(delayed_ran);
}

TEST(FrameworkThreadTest, StopSoonTwicePostsOneQuitTask) {
  TestThread thread("worker", -1);
  TaskCounter counter;
  Event blocker;
  // Both hooks run on the worker, so the observer is added and removed on the loop's own thread
  // while the loop exists.
  thread.on_init = [&counter]() { MessageLoop::current()->AddTaskObserver(&counter); };
  thread.on_cleanup = [&counter]() { MessageLoop::current()->RemoveTaskObserver(&counter); };
  ASSERT_TRUE(thread.Start());
  thread.message_loop()->PostTask([&blocker]() { blocker.Wait(); });
  thread.StopSoon();
  thread.StopSoon();
  blocker.Signal();
  thread.Stop();
  // Stop follows two StopSoon calls, so three requests share a single quit task. A second one
  // would have been ready work and raised the count to 3.
  EXPECT_EQ(2, counter.tasks);  // the blocker and one quit task
}

TEST(FrameworkThreadTest, RunOnCurrentThreadReturnsWhenTheLoopEnds) {
  TestThread thread("MainThread", -1);
  std::vector<std::string> steps;
  thread.on_init = [&]() {
    steps.push_back("init");
    EXPECT_EQ(&thread, FrameworkThread::current());
    ASSERT_NE(nullptr, FrameworkThread::GetTlsData());
    // The id was given as -1, so Init registered nothing and the thread's data holds no managed
    // id.
    EXPECT_EQ(-1, FrameworkThread::GetTlsData()->managed_thread_id);
    // The task waits in the queue until Init has returned and the loop runs, which gives the order
    // init, task, cleanup.
    MessageLoop::current()->PostTask([&]() {
      steps.push_back("task");
      thread.StopSoon();
    });
  };
  thread.on_cleanup = [&]() { steps.push_back("cleanup"); };
  thread.RunOnCurrentThreadWithLoop(vbase::kUIMessageLoop);
  EXPECT_EQ((std::vector<std::string>{"init", "task", "cleanup"}), steps);
  // The calling thread gets its earlier state back, so later tests can run another framework
  // thread or loop on it.
  EXPECT_EQ(nullptr, FrameworkThread::GetTlsData());
  EXPECT_EQ(nullptr, MessageLoop::current());
}

// Returns an I/O loop, a kind that differs from the default, so the type seen by the test shows
// that the factory was used.
class FixedLoopFactory : public vbase::MessageLoopFactory {
 public:
  MessageLoop* CreateMessageLoop() override {
    ++created;
    return new vbase::IOMessageLoop;
  }
  int created = 0;
};

TEST(FrameworkThreadTest, CustomLoopComesFromTheFactory) {
  auto factory = std::make_shared<FixedLoopFactory>();
  TestThread thread("custom", -1);
  thread.set_message_loop_factory(factory);
  ASSERT_TRUE(thread.StartWithLoop(vbase::kCustomMessageLoop));
  EXPECT_EQ(vbase::kIOMessageLoop, thread.message_loop()->type());
  thread.Stop();
  EXPECT_EQ(1, factory->created);
  // The thread object is still in scope here, so a count of 1 means it gave up its own reference
  // when the run ended.
  EXPECT_EQ(1, factory.use_count());  // released after the run
}

TEST(ExitCallbackStackTest, RunsCallbacksInReverseOrder) {
  std::string order;
  vbase::ExitCallbackStack::RegisterCallback([&order]() { order += "dropped"; });  // no stack yet
  {
    vbase::ExitCallbackStack outer;
    vbase::ExitCallbackStack::RegisterCallback([&order]() { order += "outer "; });
    {
      // Takes over from outer until the end of its block, where its destructor runs its callbacks.
      vbase::ExitCallbackStack inner;
      vbase::ExitCallbackStack::RegisterCallback([&order]() { order += "1 "; });
      vbase::ExitCallbackStack::RegisterCallback([&order]() {
        order += "2 ";
        // Registered while the stack is being unwound. It lands on top of what is left, so it runs
        // right after "2 " and before "1 ".
        vbase::ExitCallbackStack::RegisterCallback([&order]() { order += "registered while running "; });
      });
      vbase::ExitCallbackStack::RegisterCallback([&order]() { order += "3 "; });
    }
    order += "| ";
  }
  EXPECT_EQ("3 2 registered while running 1 | outer ", order);
}

TEST(CurrentModuleTest, IsTheExecutable) {
  // GetModuleHandleW(nullptr) returns the executable's handle without adding a reference, so there
  // is nothing to free.
  EXPECT_EQ(::GetModuleHandleW(nullptr), vbase::GetCurrentModuleHandle());
}

}  // namespace
