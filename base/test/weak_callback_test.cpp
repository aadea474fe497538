/*
 * Checks callbacks tied to the lifetime of an owner. An owner hands out callbacks that share its
 * flag; once it is destroyed or cancels, they report Expired and a call skips the callable and
 * returns a value-initialised result. The tests also cover destruction during a call, several
 * threads asking for the first flag, and copied owners.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/callback/weak_callback.h"

// GCC cannot see that an expired weak callback never touches its destroyed
// owner, which is what these tests check.
#pragma GCC diagnostic ignored "-Wuse-after-free"

namespace {

using vbase::BindWeakMember;
using vbase::SupportWeakCallback;
using vbase::WeakCallbackFlag;
using vbase::WeakClosure;

// Counts its calls so that tests can see whether a callback reached it; the return types cover
// bool, int, pointer and class results.
class Owner : public SupportWeakCallback {
 public:
  bool IsReady() { ++calls; return true; }
  int Answer() { ++calls; return 42; }
  Owner* Self() { ++calls; return this; }
  std::string Name() { ++calls; return "owner"; }
  void Add(int value) { calls += value; }
  int calls = 0;
};

TEST(WeakCallbackTest, ExpiredCallbackReturnsValueInitialisedResult) {
  auto owner = std::make_unique<Owner>();
  Owner* raw = owner.get();
  auto is_ready = BindWeakMember(&Owner::IsReady, raw);
  auto answer = BindWeakMember(&Owner::Answer, raw);
  auto self = BindWeakMember(&Owner::Self, raw);
  auto name = BindWeakMember(&Owner::Name, raw);
  EXPECT_TRUE(is_ready());
  EXPECT_EQ(42, answer());
  EXPECT_EQ(raw, self());
  EXPECT_EQ("owner", name());
  EXPECT_EQ(4, raw->calls);

  // From here raw dangles, yet the callbacks are still called; they must consult the flag before
  // using the pointer bound into them.
  owner.reset();
  EXPECT_TRUE(is_ready.Expired());
  EXPECT_FALSE(is_ready());
  EXPECT_EQ(0, answer());
  EXPECT_EQ(nullptr, self());
  EXPECT_EQ("", name());
}

TEST(WeakCallbackTest, PlaceholderArgumentsArePassedThrough) {
  Owner owner;
  // The placeholder leaves the argument open until the call, so the two calls add 5 + 2 = 7.
  auto add = BindWeakMember(&Owner::Add, &owner, std::placeholders::_1);
  add(5);
  add(2);
  EXPECT_EQ(7, owner.calls);
}

TEST(WeakCallbackTest, CallbacksOfOneOwnerShareItsFlag) {
  int runs = 0;
  // Declared outside the block so that they outlive the owner.
  WeakClosure first, second, copy_of_expired;
  {
    Owner owner;
    first = owner.ToWeakCallback([&runs]() { ++runs; });
    second = owner.ToWeakCallback([&runs]() { runs += 10; });
    first();
    second();
  }
  first();
  second();
  // The first pair of calls gave 1 + 10; any call reaching its callable after the owner's end
  // would raise the sum.
  EXPECT_EQ(11, runs);
  copy_of_expired = first;
  EXPECT_TRUE(copy_of_expired.Expired());
  copy_of_expired();
  EXPECT_EQ(11, runs);
}

TEST(WeakCallbackTest, CancelExpiresEarlierCallbacksOnly) {
  WeakCallbackFlag flag;
  int earlier_runs = 0, later_runs = 0;
  auto earlier = flag.ToWeakCallback([&earlier_runs]() { ++earlier_runs; });
  // Expires what was handed out so far, while the flag object stays usable: the callback made next
  // is live.
  flag.Cancel();
  auto later = flag.ToWeakCallback([&later_runs]() { ++later_runs; });
  earlier();
  later();
  EXPECT_EQ(0, earlier_runs);
  EXPECT_EQ(1, later_runs);
  EXPECT_TRUE(earlier.Expired());
  EXPECT_FALSE(later.Expired());
}

TEST(WeakCallbackTest, CallableThatDestroysItsOwnerFinishesThatCall) {
  Owner* owner = new Owner;
  int runs = 0;
  // Deleting the owner expires this callback while its callable is still running. The call must
  // finish and return its own true, and runs is a local of the test, so counting after the delete
  // is valid.
  auto destroy = owner->ToWeakCallback([owner, &runs]() {
    delete owner;
    ++runs;
    return true;
  });
  EXPECT_TRUE(destroy());
  // Were the callable run again, it would delete the owner twice; the expired call returns false
  // instead.
  EXPECT_FALSE(destroy());
  EXPECT_EQ(1, runs);
}

TEST(WeakCallbackTest, EmptyLiveCallableThrowsBadFunctionCall) {
  Owner owner;
  // The owner is alive, so the empty function really is called and throws; the unbound callback
  // below is expired and never gets that far.
  WeakClosure empty = owner.ToWeakCallback(std::function<void()>());
  EXPECT_THROW(empty(), std::bad_function_call);
  // A default-constructed weak callback is tied to no owner: expired.
  WeakClosure unbound;
  EXPECT_TRUE(unbound.Expired());
  EXPECT_NO_THROW(unbound());
}

TEST(WeakCallbackTest, RepeatedRequestsHandOutTheSameFlag) {
  Owner owner;
  // With owner_before, two weak pointers share one control block when neither orders before the
  // other.
  std::weak_ptr<vbase::WeakFlag> flag = owner.GetWeakFlag();
  // The same flag is handed out until the owner goes.
  EXPECT_FALSE(flag.owner_before(owner.GetWeakFlag()) || owner.GetWeakFlag().owner_before(flag));
}

TEST(WeakCallbackTest, ThreadsAskingForTheFirstFlagAtOnceGetOneLiveFlag) {
  // Workers that post back to one owner may make its first weak callbacks at
  // the same moment; none of them may come out already expired.
  for (int round = 0; round < 200; ++round) {
    // A new owner each round makes the threads compete for a first flag again.
    Owner owner;
    // Sized before the threads start, so each writes its own element and nothing is reallocated.
    std::vector<WeakClosure> callbacks(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < callbacks.size(); ++i)
      threads.emplace_back([&, i] { callbacks[i] = owner.ToWeakCallback([] {}); });
    // Joining makes the writes visible here and ends all use of the owner before it is destroyed.
    for (std::thread& thread : threads)
      thread.join();
    for (const WeakClosure& callback : callbacks)
      ASSERT_FALSE(callback.Expired()) << "round " << round;
  }
}

TEST(WeakCallbackTest, ACopiedOwnerHasAFlagOfItsOwn) {
  int runs = 0;
  auto original = std::make_unique<Owner>();
  auto of_original = original->ToWeakCallback([&runs]() { ++runs; });
  // The original already has a flag at this point, which the copy must not take over.
  Owner copy(*original);
  auto of_copy = copy.ToWeakCallback([&runs]() { runs += 10; });
  original.reset();
  // The copy neither keeps the original's callbacks alive nor loses its own.
  of_original();
  of_copy();
  // Exactly 10 means the copy's callback ran and the original's did not.
  EXPECT_EQ(10, runs);
}

}  // namespace
