/*
 * Drives a recall from the peer's side and follows it through the bubble's appearance and removal,
 * keyed by the sent message's client id.
 */
#include "gui/session/test/peer_recall_step.h"

#include <gtest/gtest.h>

#include "app/test/app_test_support.h"
#include "gui/session/session_box.h"
#include "gui/session/test/session_test_support.h"

namespace vel_comp {
namespace session_test {

void PeerSendsAndRecalls(localcloud::testing::TalkPeer* peer, const std::string& me,
                         const std::string& session_id, const std::string& text) {
  const Json::Value sent = peer->SendText(0, me, text);
  const std::string id = sent["client_msg_id"].asString();
  // Seen first, because a bubble that has not arrived yet is also null and would satisfy the last
  // wait.
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return Box(session_id)->FindBubble(id) != nullptr; }));
  ASSERT_EQ(200, peer->Recall(sent));
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return Box(session_id)->FindBubble(id) == nullptr; }));
}

}  // namespace session_test
}  // namespace vel_comp
