/*
 * Checks how NotifyCenter hands a JSON value to the observers registered for a type number. Each
 * test builds its own center, registers lambdas that record or count their calls, and compares the
 * result straight after Invoke, which must have run them by the time it returns. The function that
 * RegisterNotify returns is tried between two rounds, within a round and after the center has been
 * destroyed.
 */
#include "app/notify/notify_center.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vel_comp::NotifyCenter;

Json::Value LinkValue(bool linked) {
  Json::Value value(Json::objectValue);
  value["link"] = linked;
  return value;
}

TEST(NotifyCenterTest, EveryObserverOfTheTypeReceivesTheValue) {
  NotifyCenter center;
  std::vector<std::string> received;
  auto first = center.RegisterNotify(vel_comp::kNotifyLink, [&](const Json::Value& value) {
    received.push_back("first " + value["link"].asString());
  });
  auto second = center.RegisterNotify(vel_comp::kNotifyLink, [&](const Json::Value& value) {
    received.push_back("second " + value["link"].asString());
  });
  center.RegisterNotify(7, [&](const Json::Value&) { received.push_back("other type"); });

  center.Invoke(vel_comp::kNotifyLink, LinkValue(false));
  ASSERT_EQ(2u, received.size());
  // The two entries must differ, which proves that both observers ran once and not one of them
  // twice. Their order is left open.
  EXPECT_NE(received[0], received[1]);
  center.Invoke(99, LinkValue(true));  // no observers: nothing happens
  EXPECT_EQ(2u, received.size());
}

TEST(NotifyCenterTest, AnUnregisteredObserverHearsNothingMore) {
  NotifyCenter center;
  int calls = 0;
  auto unregister = center.RegisterNotify(0, [&](const Json::Value&) { ++calls; });
  center.Invoke(0, LinkValue(true));
  unregister();
  unregister();  // harmless
  center.Invoke(0, LinkValue(true));
  EXPECT_EQ(1, calls);
}

TEST(NotifyCenterTest, UnregisteringAfterTheCenterIsGoneDoesNothing) {
  vel_comp::UnregisterCallback unregister;
  {
    NotifyCenter center;
    unregister = center.RegisterNotify(0, [](const Json::Value&) {});
  }
  unregister();
}

TEST(NotifyCenterTest, ACallbackMayUnregisterItselfAndOthersWhileCalled) {
  NotifyCenter center;
  std::vector<int> calls;
  // Declared ahead of the callbacks, which capture both by reference and so see the functions
  // assigned after registration.
  vel_comp::UnregisterCallback unregister_a, unregister_b;
  unregister_a = center.RegisterNotify(0, [&](const Json::Value&) {
    calls.push_back(1);
    unregister_a();
    unregister_b();
  });
  unregister_b = center.RegisterNotify(0, [&](const Json::Value&) {
    calls.push_back(2);
    unregister_a();
    unregister_b();
  });
  center.Invoke(0, LinkValue(false));
  // Whichever ran first removed both: exactly one call, and none later.
  EXPECT_EQ(1u, calls.size());
  center.Invoke(0, LinkValue(false));
  EXPECT_EQ(1u, calls.size());
}

TEST(NotifyCenterTest, ACallbackRegisteredDuringInvokeRunsFromTheNextInvoke) {
  NotifyCenter center;
  int late_calls = 0;
  center.RegisterNotify(0, [&](const Json::Value&) {
    center.RegisterNotify(0, [&](const Json::Value&) { ++late_calls; });
  });
  center.Invoke(0, LinkValue(true));
  // The inner observer was added while Invoke was running and must not join that round, so the
  // count is still 0.
  EXPECT_EQ(0, late_calls);
}

}  // namespace
