// A step the chat tests share: a text from the other side that is taken back.
#ifndef GUI_SESSION_TEST_PEER_RECALL_STEP_H_
#define GUI_SESSION_TEST_PEER_RECALL_STEP_H_

#include <string>

#include "localcloud/libs/test/talk_peer.h"

namespace vel_comp {
namespace session_test {

// |peer| sends |me| the text |text| and takes it back: its bubble shows in
// the box of |session_id| and goes again. From the test's thread.
void PeerSendsAndRecalls(localcloud::testing::TalkPeer* peer, const std::string& me,
                         const std::string& session_id, const std::string& text);

}  // namespace session_test
}  // namespace vel_comp

#endif  // GUI_SESSION_TEST_PEER_RECALL_STEP_H_
