// The answers the SDK gives a request that the link to the service failed:
// lost while the request was on its way, or already gone when it was made
// (signed out until the link is back). The news of the loss may come after
// such an answer.
#ifndef GUI_CHATROOM_LINK_LOSS_H_
#define GUI_CHATROOM_LINK_LOSS_H_

#include "sdk/sdk_defines.h"

namespace vel_chatroom {

const int kCodeSignedOut = 1001;

// Whether a join failed so: the class then asks nothing and waits for the
// link's return, which joins again.
inline bool FailedByTheLink(int code) {
  return code == vel::kVELResConnectionError || code == kCodeSignedOut;
}

}  // namespace vel_chatroom

#endif  // GUI_CHATROOM_LINK_LOSS_H_
