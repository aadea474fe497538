// The new-message sound and the windows' flashes of a burst of messages
// (what one task of the UI thread hands over) are given once, when the
// task ends.
#include "gui/session/new_msg_alerts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/test/app_test_support.h"

namespace vel_comp {
namespace {

using app_test::RunOnUiThread;

TEST(NewMsgAlertsTest, ABurstRingsOnceAndFlashesOnceWhenItsTaskEnds) {
  int rings = 0;
  std::vector<std::vector<std::string>> flashes;
  std::unique_ptr<NewMsgAlerts> alerts;
  RunOnUiThread([&] {
    alerts.reset(new NewMsgAlerts([&] { ++rings; },
                                  [&](const std::vector<std::string>& ids) { flashes.push_back(ids); }));
  });

  // What a task gave is read in the next one: the alerts come after the
  // task's own work, when the loop has ended it.
  int rings_in_task = -1;
  size_t flashes_in_task = 99;
  RunOnUiThread([&] {
    for (const char* id : {"team1", "peer2", "team1"}) {
      alerts->RingOnce();
      alerts->FlashOnce(id);
    }
    rings_in_task = rings;
    flashes_in_task = flashes.size();
  });
  int rings_after = -1;
  std::vector<std::vector<std::string>> flashes_after;
  RunOnUiThread([&] {
    rings_after = rings;
    flashes_after = flashes;
  });
  EXPECT_EQ(0, rings_in_task) << "nothing before the burst's task ends";
  EXPECT_EQ(0u, flashes_in_task);
  EXPECT_EQ(1, rings_after);
  // Each session once, in the order of their last messages.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"peer2", "team1"}}), flashes_after);

  // The next task's message is a burst of its own; a flash alone rings
  // nothing.
  RunOnUiThread([&] { alerts->FlashOnce("peer2"); });
  RunOnUiThread([&] {
    rings_after = rings;
    flashes_after = flashes;
    alerts.reset();
  });
  EXPECT_EQ(1, rings_after);
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"peer2", "team1"}, {"peer2"}}), flashes_after);
}

}  // namespace
}  // namespace vel_comp
