/*
 * Tests the registry that maps integer ids to running threads, and the posting calls that look
 * threads up in it. Most tests run their body as a task on thread 0 while a worker registered as 2
 * is alive, and check captured locals once both have ended. Such a body must see to it that Finish
 * or QuitCurrentLoop is eventually called, or the loop on thread 0 keeps running. The tests that
 * use id 1 start and stop their own TestThread and need no loop on the calling thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/callback/weak_callback.h"
#include "base/framework/thread_manager.h"
#include "base/test/framework_test_util.h"

namespace {

using vbase::MessageLoop;
using vbase::ThreadManager;
using vbase::TimeDelta;
using vbase::TimeTicks;
using vbase_test::Event;
using vbase_test::TestThread;

// Gives a weak callback something to depend on: once the Owner is destroyed, callbacks made from
// it no longer run.
class Owner : public vbase::SupportWeakCallback {};

// Thread 0 (the test's UI thread) with worker 2 ("Global Misc Thread").
class ThreadManagerTest : public ::testing::Test {
 protected:
  // Runs |body| on thread 0 while thread 2 runs; the test ends when a task
  // calls Finish on thread 0.
  void RunWithWorker(const std::function<void()>& body) {
    // Declared outside the main loop so that it outlives it. The worker starts inside the first
    // task, when thread 0 is already registered, and is stopped after the loop has ended, so its
    // tasks are finished before the caller reads its locals.
    TestThread worker("Global Misc Thread", 2);
    vbase_test::RunAsMainThread([&]() {
      ASSERT_TRUE(worker.Start());
      // Readable without a lock because Start returns after Init, where registered_ is set.
      ASSERT_TRUE(worker.registered());
      worker_thread_id_ = worker.thread_id();
      body();
    });
    worker.Stop();
  }

  // Goes through thread 0's queue because QuitCurrentLoop acts on the caller's loop. That lets
  // tasks on either thread call it.
  static void Finish() {
    ThreadManager::PostTask(0, []() { vbase_test::QuitCurrentLoop(); });
  }

  // Set before the body runs, so tasks can compare it with the thread they find themselves on.
  DWORD worker_thread_id_ = 0;
};

TEST_F(ThreadManagerTest, TaskPostedFromThreadZeroRunsOnThreadTwo) {
  DWORD ran_on = 0, main_thread = ::GetCurrentThreadId(), reply_on = 0;
  RunWithWorker([&]() {
    EXPECT_TRUE(ThreadManager::PostTask(2, [&]() {
      ran_on = ::GetCurrentThreadId();
      // The quit sits in the last hop of the chain, so both ids have been stored by the time the
      // loop ends.
      EXPECT_TRUE(ThreadManager::PostTask(0, [&]() {
        reply_on = ::GetCurrentThreadId();
        vbase_test::QuitCurrentLoop();
      }));
    }));
  });
  EXPECT_EQ(worker_thread_id_, ran_on);
  EXPECT_NE(main_thread, ran_on);
  EXPECT_EQ(main_thread, reply_on);
}

TEST_F(ThreadManagerTest, PostsToIdsWithoutAThreadReturnFalseAndKeepNothing) {
  RunWithWorker([]() {
    bool destroyed = false;
    {
      // Its destructor reports the moment when the last copy of the closure is gone.
      struct Flag {
        bool* destroyed;
        ~Flag() { *destroyed = true; }
      };
      auto flag = std::shared_ptr<Flag>(new Flag{&destroyed});
      vbase::StdClosure task = [flag]() {};
      // Leaves the copy inside task as the sole reference. If a failed post had stored the closure
      // somewhere, destroyed would still be false after the block below ends.
      flag.reset();
      // No thread is registered as 3, 4 or 6 in this test, and -1 is not a valid id.
      for (int id : {3, 4, 6, -1}) {
        EXPECT_FALSE(ThreadManager::PostTask(id, task)) << id;
        EXPECT_FALSE(ThreadManager::PostDelayedTask(id, task, TimeDelta::FromMilliseconds(1))) << id;
        EXPECT_FALSE(ThreadManager::GetMessageLoopProxy(id)) << id;
      }
      EXPECT_FALSE(ThreadManager::PostTaskAndReply(3, []() { return 1; }, [](const int&) {}));
      EXPECT_FALSE(destroyed);  // the caller's closure is untouched
    }
    EXPECT_TRUE(destroyed);     // and nothing else kept a copy
    Finish();
  });
}

TEST_F(ThreadManagerTest, ProxyOfARegisteredThreadIsStable) {
  RunWithWorker([]() {
    auto first = ThreadManager::GetMessageLoopProxy(2);
    ASSERT_TRUE(first);
    // Compares shared pointers, so both lookups must return the same proxy object and not merely
    // an equivalent one.
    EXPECT_EQ(first, ThreadManager::GetMessageLoopProxy(2));
    EXPECT_TRUE(ThreadManager::GetMessageLoopProxy(0)->BelongsToCurrentThread());
    Finish();
  });
}

TEST_F(ThreadManagerTest, RegistrationRules) {
  // A thread that runs no framework thread cannot register.
  EXPECT_FALSE(ThreadManager::RegisterThread(7));
  EXPECT_FALSE(ThreadManager::UnregisterThread());
  RunWithWorker([]() {
    EXPECT_FALSE(ThreadManager::RegisterThread(-1));
    EXPECT_FALSE(ThreadManager::RegisterThread(2));  // held by the worker
    // Registered twice under the same id: registered until unregistered twice.
    EXPECT_TRUE(ThreadManager::RegisterThread(0));
    EXPECT_TRUE(ThreadManager::UnregisterThread());
    // One unregistration cancels the extra registration above. The first one, made by TestThread
    // in Init, still stands and ends in its Cleanup.
    EXPECT_TRUE(ThreadManager::GetMessageLoopProxy(0));
    EXPECT_TRUE(ThreadManager::GetMessageLoopProxy(2));
    Finish();
  });
  // Both threads unregistered in their Cleanup.
  EXPECT_FALSE(ThreadManager::GetMessageLoopProxy(0));
  EXPECT_FALSE(ThreadManager::GetMessageLoopProxy(2));
}

TEST_F(ThreadManagerTest, ProxyFromTheRegistryFailsSafelyAfterTheThreadEnds) {
  std::shared_ptr<vbase::MessageLoopProxy> proxy;
  {
    TestThread worker("Database Thread", 1);
    ASSERT_TRUE(worker.Start());
    // Kept beyond the life of the thread, so that two paths can be checked: the lookup by id,
    // which no longer finds an entry, and a post through a proxy whose loop is gone.
    proxy = ThreadManager::GetMessageLoopProxy(1);
    ASSERT_TRUE(proxy);
    worker.Stop();
  }
  EXPECT_FALSE(ThreadManager::PostTask(1, []() {}));
  EXPECT_FALSE(proxy->PostTask([]() {}));
}

TEST_F(ThreadManagerTest, RepeatedTaskRunsItsCountAfterEachDelay) {
  struct Case {
    // Zero and negative counts mean no run at all.
    int times;
    int expected_runs;
  } cases[] = {{1, 1}, {3, 3}, {0, 0}, {-2, 0}};
  for (const Case& c : cases) {
    // Outlives the worker, so it is not destroyed while a run of its callback may still be in
    // progress on thread 2.
    Owner owner;
    std::vector<TimeTicks> runs;
    TimeTicks posted;
    const TimeDelta delay = TimeDelta::FromMilliseconds(15);
    RunWithWorker([&]() {
      posted = TimeTicks::Now();
      ThreadManager::PostRepeatedTask(2, owner.ToWeakCallback([&runs, &c, delay]() {
        runs.push_back(TimeTicks::Now());
        // An extra run would be due before this, on the same thread.
        if (static_cast<int>(runs.size()) == c.expected_runs)
          ThreadManager::PostDelayedTask(2, []() { Finish(); }, delay * 3);
      }), delay, c.times);
      // With no run expected, nothing else would end the loop. The wait is 45 ms, while a wrong
      // first run would be due after 15 ms and so be recorded.
      if (c.expected_runs == 0)
        ThreadManager::PostDelayedTask(2, []() { Finish(); }, delay * 3);
    });
    ASSERT_EQ(static_cast<size_t>(c.expected_runs), runs.size()) << "times " << c.times;
    // Starting from the time of posting holds the first run to the delay as well.
    TimeTicks previous = posted;
    for (TimeTicks run : runs) {
      EXPECT_GE(run - previous, delay);  // each run at least the delay after the previous
      previous = run;
    }
  }
}

TEST_F(ThreadManagerTest, ForeverRepeatedTaskEndsWithTheRunThatDestroysItsOwner) {
  int runs = 0;
  RunWithWorker([&runs]() {
    ThreadManager::PostTask(2, [&runs]() {
      // Owner and callback live on thread 2, which runs the callback.
      Owner* owner = new Owner;
      ThreadManager::PostRepeatedTaskToCurrentThread(owner->ToWeakCallback([&runs, owner]() {
        // The first three runs return here and leave the repetition going. The fourth deletes the
        // owner from inside its own callback, and from then on the lambda uses none of its
        // captures.
        if (++runs < 4)
          return;
        delete owner;
        // A further run would be due in 2 ms, before this.
        ThreadManager::PostDelayedTask(2, []() { Finish(); }, TimeDelta::FromMilliseconds(20));
      }), TimeDelta::FromMilliseconds(2), ThreadManager::kRepeatForever);
    });
  });
  EXPECT_EQ(4, runs);
}

TEST_F(ThreadManagerTest, RepeatedTaskEndsQuietlyWhenItsThreadIsGone) {
  // Stays alive throughout, so the end of the repetition comes from the loss of the thread and not
  // from the weak callback expiring.
  Owner owner;
  int runs = 0;
  {
    TestThread worker("Database Thread", 1);
    ASSERT_TRUE(worker.Start());
    ThreadManager::PostRepeatedTask(1, owner.ToWeakCallback([&runs]() { ++runs; }),
                                    TimeDelta::FromMilliseconds(1), ThreadManager::kRepeatForever);
    ::Sleep(20);
    worker.Stop();
  }
  // Read after Stop, when the worker has ended. The 10 ms that follow cover ten periods, enough
  // for a surviving repetition to show.
  int runs_at_stop = runs;
  ::Sleep(10);
  EXPECT_EQ(runs_at_stop, runs);
}

TEST_F(ThreadManagerTest, CurrentThreadVariantsUseTheCallersLoop) {
  std::vector<std::string> ran;
  RunWithWorker([&ran]() {
    Owner* owner = new Owner;
    // Posted first and with no delay, yet expected to run after the immediate task: a delayed post
    // takes second place even when it is due at once.
    EXPECT_TRUE(ThreadManager::PostDelayedTaskToCurrentThread([&ran]() { ran.push_back("delayed"); },
                                                              TimeDelta()));
    EXPECT_TRUE(ThreadManager::PostTaskToCurrentThread([&ran]() { ran.push_back("immediate"); }));
    ThreadManager::PostRepeatedTaskToCurrentThread(owner->ToWeakCallback([&ran, owner]() {
      ran.push_back("repeat");
      // Four entries are the immediate task, the delayed one and both repeats, so this is true in
      // the second and last repeat.
      if (ran.size() == 4) {
        // A third run would be due in 1 ms, before this.
        ThreadManager::PostDelayedTaskToCurrentThread([owner]() {
          delete owner;
          Finish();
        }, TimeDelta::FromMilliseconds(20));
      }
    }), TimeDelta::FromMilliseconds(1), 2);
  });
  EXPECT_EQ((std::vector<std::string>{"immediate", "delayed", "repeat", "repeat"}), ran);
  // A thread without a loop gets false instead of a crash.
  EXPECT_FALSE(ThreadManager::PostTaskToCurrentThread([]() {}));
}

TEST_F(ThreadManagerTest, PostTaskAndReplyByIdRepliesOnTheCallingThread) {
  DWORD main_thread = ::GetCurrentThreadId();
  int answer = 0;
  RunWithWorker([&]() {
    // The task returns 42 on the worker and -1 elsewhere, so the one number in the reply shows
    // both where the task ran and that its result was carried back.
    EXPECT_TRUE(ThreadManager::PostTaskAndReply(
        2, [this]() { return ::GetCurrentThreadId() == worker_thread_id_ ? 42 : -1; },
        [&answer, main_thread](const int& result) {
          EXPECT_EQ(main_thread, ::GetCurrentThreadId());
          answer = result;
          vbase_test::QuitCurrentLoop();
        }));
  });
  EXPECT_EQ(42, answer);
}

}  // namespace
