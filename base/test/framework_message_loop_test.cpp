/*
 * Checks how a message loop orders, delays, wakes up for and discards the tasks posted to it,
 * directly or through its proxy from other threads. Typically a test creates a loop on the current
 * thread, posts closures that record what happened, and posts one that quits, so that Run returns.
 * Small objects captured by closures report their own destruction, which shows that tasks left
 * unrun are freed. Where the order between two threads matters, events hold one back until the
 * other has reached the right point.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/framework/default_message_pump.h"
#include "base/framework/message_loop.h"
#include "base/framework/message_loop_proxy.h"
#include "base/test/framework_test_util.h"

namespace {

using vbase::MessageLoop;
using vbase::MessageLoopProxy;
using vbase::TimeDelta;
using vbase::TimeTicks;
using vbase_test::Event;
using vbase_test::TestThread;

// Sets |*destroyed| when the closure holding it is destroyed.
struct DestructionFlag {
  // Keeps a bare pointer, so the bool must outlive the last closure that shares this flag.
  explicit DestructionFlag(bool* destroyed) : destroyed(destroyed) {}
  ~DestructionFlag() { *destroyed = true; }
  bool* destroyed;
};

// A default pump that counts its wake-up requests.
class CountingPump : public vbase::DefaultMessagePump {
 public:
  // Runs on whichever thread posts, hence the interlocked increment; the request is then passed on
  // so that the loop still wakes up.
  void ScheduleWork() override {
    ::InterlockedIncrement(&schedule_work_calls);
    DefaultMessagePump::ScheduleWork();
  }
  volatile LONG schedule_work_calls = 0;
};

// Gives the base class a pump supplied by the test, which keeps its own shared_ptr to read the
// count.
class CountingLoop : public MessageLoop {
 public:
  explicit CountingLoop(std::shared_ptr<CountingPump> pump) : MessageLoop(vbase::kDefaultMessageLoop, pump) {}
};

TEST(MessageLoopTest, RunsImmediateTasksInPostingOrder) {
  MessageLoop loop;
  EXPECT_EQ(&loop, MessageLoop::current());
  std::string order;
  loop.PostTask([&order]() { order += "a"; });
  loop.PostTask(vbase::StdClosure());  // an empty closure is a no-op
  loop.PostTask([&order]() {
    order += "b";
    // A task posted by a task runs in a later DoWork, after those queued.
    MessageLoop::current()->PostTask([&order]() { order += "d"; });
  });
  loop.PostTask([&order]() { order += "c"; });
  // This is queued before "d", which is posted only once "b" runs. The result still contains "d",
  // so a quit request lets the loop finish the work that is ready before Run returns.
  loop.PostTask([]() { vbase_test::QuitCurrentLoop(); });
  loop.Run();
  EXPECT_EQ("abcd", order);
}

// Brackets the due time of each task between two clock readings. With a 20 ms delay and readings
// of 100 and 103, the task is due from 120 to 123, and running before 120 is an error.
TEST(MessageLoopTest, DelayedTasksNeverRunEarlyAndKeepTheirOrder) {
  MessageLoop loop;
  struct Run {
    std::string name;
    TimeTicks earliest;
    TimeTicks latest_due;
    TimeTicks ran;
  };
  std::vector<Run> runs;
  // The loop reads the clock inside the post: the task is due somewhere
  // between the two readings around it plus its delay.
  auto post = [&loop, &runs](const std::string& name, int delay_ms) {
    const TimeDelta delay = TimeDelta::FromMilliseconds(delay_ms);
    TimeTicks earliest = TimeTicks::Now() + delay;
    // Shared because it gets its value after the post, when the closure has already been copied.
    // The closure reads it while running, which cannot happen before loop.Run() below.
    auto latest_due = std::make_shared<TimeTicks>();
    loop.PostDelayedTask([&runs, name, earliest, latest_due]() {
      runs.push_back({name, earliest, *latest_due, TimeTicks::Now()});
    }, delay);
    *latest_due = TimeTicks::Now() + delay;
  };
  post("late", 60);
  post("early", 20);  // posted later, due earlier: runs first
  post("zero", 0);    // goes through the heap, due at once
  // Gives a due time already in the past; it must be accepted and run like the others.
  post("negative", -5);
  post("mid", 40);
  // Posted last and with the longest delay, so it falls due after the five tasks and does not cut
  // them off.
  loop.PostDelayedTask([]() { vbase_test::QuitCurrentLoop(); }, TimeDelta::FromMilliseconds(80));
  loop.Run();

  std::vector<std::string> names;
  for (size_t i = 0; i < runs.size(); ++i) {
    names.push_back(runs[i].name);
    // Had "late" run before "early", the pair check below would compare about 60 with about 20 and
    // fail.
    EXPECT_GE(runs[i].ran, runs[i].earliest) << runs[i].name << " ran early";
    // A posting thread held up between two posts shifts their due times;
    // what must hold is that no task ran before one surely due earlier.
    for (size_t later = i + 1; later < runs.size(); ++later)
      EXPECT_LE(runs[i].earliest, runs[later].latest_due) << runs[i].name << " before " << runs[later].name;
  }
  // Shows that the five tasks ran exactly once each without demanding an exact order, which the
  // pair check above leaves open for close due times.
  std::vector<std::string> sorted_names = names;
  std::sort(sorted_names.begin(), sorted_names.end());
  EXPECT_EQ((std::vector<std::string>{"early", "late", "mid", "negative", "zero"}), sorted_names);
}

// Ties in the heap must be broken by order of entry, as the heap alone does not keep equal keys in
// order.
TEST(MessageLoopTest, EqualRunTimesRunInTheOrderTheyEnteredTheHeap) {
  MessageLoop loop;
  std::vector<int> order;
  // The same delay posted in a burst very often yields equal run times; the
  // order must be the posting order either way.
  for (int i = 0; i < 20; ++i)
    loop.PostDelayedTask([&order, i]() { order.push_back(i); }, TimeDelta::FromMilliseconds(5));
  // Has the same delay as the others and is posted last, so quitting also depends on ties keeping
  // their order.
  loop.PostDelayedTask([]() { vbase_test::QuitCurrentLoop(); }, TimeDelta::FromMilliseconds(5));
  loop.Run();
  // Guards the indexing below, which would run past the end if a task were missing.
  ASSERT_EQ(20u, order.size());
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(i, order[i]);
}

TEST(MessageLoopTest, QuitWhenIdleDoesNotWaitForDelayedTasksNotYetDue) {
  // Held by pointer so that the loop can be destroyed in the middle of the test and the result
  // checked.
  auto loop = std::make_unique<MessageLoop>();
  bool ran = false, destroyed = false;
  {
    // The inner scope drops this local reference, so the queued closure is left as the sole owner
    // and the flag reports when that closure goes.
    auto flag = std::make_shared<DestructionFlag>(&destroyed);
    loop->PostDelayedTask([&ran, flag]() { ran = true; }, TimeDelta::FromSeconds(60));
  }
  loop->PostTask([]() { vbase_test::QuitCurrentLoop(); });
  loop->Run();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(destroyed);
  loop.reset();
  EXPECT_TRUE(destroyed);
}

// Nothing here calls Run, so what is queued can end only through the loop's destructor.
TEST(MessageLoopTest, DestructionDestroysQueuedTasksUnrunAndCollectsNewPosts) {
  bool ran = false;
  bool immediate_destroyed = false, delayed_destroyed = false, reposted_destroyed = false;
  std::shared_ptr<MessageLoopProxy> proxy;
  {
    // Declared before the shared pointers in this scope, so it is destroyed after them. The queued
    // closures are by then the last owners, and their objects die inside the loop's destructor.
    MessageLoop loop;
    proxy = loop.message_loop_proxy();
    auto immediate = std::make_shared<DestructionFlag>(&immediate_destroyed);
    loop.PostTask([&ran, immediate]() { ran = true; });
    auto delayed = std::make_shared<DestructionFlag>(&delayed_destroyed);
    loop.PostDelayedTask([&ran, delayed]() { ran = true; }, TimeDelta::FromSeconds(10));
    // A closure whose destruction posts another task.
    struct Reposter {
      explicit Reposter(bool* flag) : flag(flag) {}
      // Runs while the loop is being destroyed and posts to it again. This needs current() to be
      // still set at that point, and the cleanup must also collect tasks that arrive during it.
      ~Reposter() {
        auto reposted = std::make_shared<DestructionFlag>(flag);
        MessageLoop::current()->PostTask([reposted]() {});
      }
      bool* flag;
    };
    auto reposter = std::make_shared<Reposter>(&reposted_destroyed);
    loop.PostNonNestableTask([&ran, reposter]() { ran = true; });
    EXPECT_TRUE(proxy->BelongsToCurrentThread());
  }
  EXPECT_FALSE(ran);
  EXPECT_TRUE(immediate_destroyed);
  EXPECT_TRUE(delayed_destroyed);
  EXPECT_TRUE(reposted_destroyed);
  // The destructor must clear the thread's current loop, or later code on this thread would find a
  // dangling pointer.
  EXPECT_EQ(nullptr, MessageLoop::current());
  // The proxy outlives the loop and refuses posts.
  EXPECT_FALSE(proxy->PostTask([]() {}));
  EXPECT_FALSE(proxy->PostDelayedTask([]() {}, TimeDelta::FromMilliseconds(1)));
  EXPECT_FALSE(proxy->PostNonNestableTask([]() {}));
  EXPECT_FALSE(proxy->BelongsToCurrentThread());
  EXPECT_FALSE(MessageLoopProxy::Current());
}

// The loop does not run while the posts arrive, so its queue goes from empty to filled once. The
// first of the 100 posts asks for a wake-up, and the other 99 must rely on it.
TEST(MessageLoopTest, ManyPostsFromAnotherThreadRequestOneWakeUp) {
  auto pump = std::make_shared<CountingPump>();
  CountingLoop loop(pump);
  std::shared_ptr<MessageLoopProxy> proxy = loop.message_loop_proxy();
  // A plain int is enough, as the tasks that change it run on the loop's thread, not on the
  // poster's.
  int runs = 0;
  TestThread poster("poster", -1);
  Event posted;
  poster.on_init = [&]() {
    for (int i = 0; i < 100; ++i)
      EXPECT_TRUE(proxy->PostTask([&runs]() { ++runs; }));
    posted.Signal();
  };
  ASSERT_TRUE(poster.Start());
  ASSERT_TRUE(posted.Wait());
  poster.Stop();
  // Read before this thread posts and runs, either of which could add requests of its own.
  EXPECT_EQ(1, pump->schedule_work_calls);
  loop.PostTask([]() { vbase_test::QuitCurrentLoop(); });
  loop.Run();
  EXPECT_EQ(100, runs);
}

// The poster thread queues the tasks, but the recorded thread ids must both be the loop's. The
// vector needs no lock for the same reason.
TEST(MessageLoopTest, ProxyPostsFromOtherThreadsRunOnTheLoopThread) {
  MessageLoop loop;
  std::shared_ptr<MessageLoopProxy> proxy = loop.message_loop_proxy();
  EXPECT_EQ(proxy, MessageLoopProxy::Current());
  DWORD loop_thread = ::GetCurrentThreadId();
  std::vector<DWORD> ran_on;
  TestThread poster("poster", -1);
  poster.on_init = [&]() {
    EXPECT_FALSE(proxy->BelongsToCurrentThread());
    proxy->PostTask([&ran_on]() { ran_on.push_back(::GetCurrentThreadId()); });
    // A zero delay through the proxy is an immediate post.
    proxy->PostDelayedTask([&ran_on]() { ran_on.push_back(::GetCurrentThreadId()); }, TimeDelta());
    // Delayed by 10 ms so that the two immediate tasks come first; being non-nestable does not
    // hold it back, since Run is at its outermost level.
    proxy->PostNonNestableDelayedTask([]() { vbase_test::QuitCurrentLoop(); },
                                      TimeDelta::FromMilliseconds(10));
  };
  ASSERT_TRUE(poster.Start());
  poster.Stop();
  loop.Run();
  EXPECT_EQ((std::vector<DWORD>{loop_thread, loop_thread}), ran_on);
}

TEST(MessageLoopTest, PostTaskAndReplyRunsTheReplyOnTheCallingThread) {
  TestThread worker("worker", -1);
  // ASSERT macros return without a value, which works here because the lambda returns nothing.
  vbase_test::RunAsMainThread([&worker]() {
    ASSERT_TRUE(worker.Start());
    DWORD main_thread = ::GetCurrentThreadId();
    DWORD worker_thread = worker.thread_id();
    // The task runs on the worker, its return value is carried back, and the reply receives it on
    // the thread that made this call. True means that the task was queued, not that it has run.
    bool posted = worker.message_loop()->message_loop_proxy()->PostTaskAndReply(
        [worker_thread]() {
          EXPECT_EQ(worker_thread, ::GetCurrentThreadId());
          return std::string("result");
        },
        [main_thread, &worker](const std::string& result) {
          EXPECT_EQ(main_thread, ::GetCurrentThreadId());
          EXPECT_EQ("result", result);
          // Stopping the worker from the reply is possible because its task has already returned
          // by then.
          worker.Stop();
          vbase_test::QuitCurrentLoop();
        });
    EXPECT_TRUE(posted);
  });
}

TEST(MessageLoopTest, PostTaskAndReplyFailsWhenTheTargetLoopIsGone) {
  std::shared_ptr<MessageLoopProxy> dead_proxy;
  {
    MessageLoop loop;
    dead_proxy = loop.message_loop_proxy();
  }
  // Gives the caller a live loop, so the post fails because of the dead target and not for want of
  // a place to reply to.
  MessageLoop loop;
  bool task_ran = false, reply_ran = false;
  EXPECT_FALSE(dead_proxy->PostTaskAndReply([&task_ran]() { task_ran = true; return 1; },
                                            [&reply_ran](const int&) { reply_ran = true; }));
  // Runs the loop once so that a reply queued by mistake would get its chance to show up.
  loop.PostTask([]() { vbase_test::QuitCurrentLoop(); });
  loop.Run();
  EXPECT_FALSE(task_ran);
  EXPECT_FALSE(reply_ran);
}

// The worker's task is held until the origin loop is destroyed. It then returns 7, the reply
// cannot be delivered, and the destruction of the reply closure sets reply_dropped.
TEST(MessageLoopTest, ReplyIsDroppedWhenTheOriginLoopIsGone) {
  TestThread worker("worker", -1);
  ASSERT_TRUE(worker.Start());
  Event task_started, origin_gone, reply_dropped;
  bool reply_ran = false;
  {
    MessageLoop origin;
    struct Signaller {
      explicit Signaller(Event* e) : e(e) {}
      ~Signaller() { e->Signal(); }
      Event* e;
    };
    auto signaller = std::make_shared<Signaller>(&reply_dropped);
    worker.message_loop()->message_loop_proxy()->PostTaskAndReply(
        [&]() {
          task_started.Signal();
          origin_gone.Wait();
          return 7;
        },
        [&reply_ran, signaller](const int&) { reply_ran = true; });
    // Leaves the copies held by the reply as the only owners, so the event fires when the last of
    // these is destroyed.
    signaller.reset();
    // The origin may go away only once the task is under way, which puts the loss of the loop
    // between task and reply.
    ASSERT_TRUE(task_started.Wait());
  }
  origin_gone.Signal();
  // The relay and the reply's state are freed although the reply never runs.
  EXPECT_TRUE(reply_dropped.Wait());
  // Stop while the events still exist: they are declared after the worker, so they would be
  // destroyed before it at the end of the test.
  worker.Stop();
  EXPECT_FALSE(reply_ran);
}

}  // namespace
