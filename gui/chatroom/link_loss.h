// The answers the SDK gives a request that the link to the service failed:
// lost while the request was on its way, or already gone when it was made
// (signed out until the link is back). The news of the loss may come after
// such an answer.
#ifndef GUI_CHATROOM_LINK_LOSS_H_
#define GUI_CHATROOM_LINK_LOSS_H_

#include "sdk/sdk_defines.h"

namespace vel_chatroom {

const int kCodeSignedOut = 1001;

// Whether a join failed so.
inline bool FailedByTheLink(int code) {
  return code == vel::kVELResConnectionError || code == kCodeSignedOut;
}

// What the class does after a join failed with |code|.
enum class AfterFailedJoin {
  kWaitForLink,  // the link is down: its return joins again, and nothing is asked
  kJoinLater,    // the link's loss failed it, yet the link is up: the news of
                 // the loss is still to come, or the loss was too short to be
                 // told; a join a moment later, while the link is still up,
                 // settles which
  kAsk,          // the service refused it: the user is asked whether to try again
};

inline AfterFailedJoin StepAfterFailedJoin(int code, bool linked) {
  if (!linked)
    return AfterFailedJoin::kWaitForLink;
  return FailedByTheLink(code) ? AfterFailedJoin::kJoinLater : AfterFailedJoin::kAsk;
}

}  // namespace vel_chatroom

#endif  // GUI_CHATROOM_LINK_LOSS_H_
