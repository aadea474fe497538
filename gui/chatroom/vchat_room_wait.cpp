/*
 * Decides from join answers and member entries whether the caller joins again now, later or not at
 * all; it only keeps state, and the caller sends the joins and runs the timer.
 */
#include "gui/chatroom/vchat_room_wait.h"

namespace vel_chatroom {

namespace {
const int kCodeOk = 200;
const int kCodeNoRoom = 404;
}  // namespace

const int VChatRoomWait::kDelaysMs[] = {1000, 2000, 4000, 8000, 15000, 15000, 15000};
const int VChatRoomWait::kDelayCount = static_cast<int>(sizeof(kDelaysMs) / sizeof(kDelaysMs[0]));

void VChatRoomWait::JoinSent() {
  joining_ = true;
  member_came_ = false;
}

VChatRoomWait::Next VChatRoomWait::Answered(int code, int* delay_ms) {
  joining_ = false;
  // Read before the reset, so that an entry during this join counts for this answer alone.
  const bool member_came = member_came_;
  member_came_ = false;
  if (code != kCodeNoRoom) {
    waiting_ = false;
    gave_up_ = false;
    if (code == kCodeOk) {
      tries_ = 0;
      joined_before_ = true;
    }
    return Next::kNothing;
  }
  waiting_ = true;
  if (member_came)
    return Next::kJoinNow;
  // The seven delays serve tries_ 0 to 6; the next 404 finds tries_ at 7 and gives up.
  if (tries_ >= kDelayCount) {
    waiting_ = false;
    gave_up_ = true;
    tries_ = 0;
    return joined_before_ ? Next::kGiveUp : Next::kWaitQuietly;
  }
  *delay_ms = kDelaysMs[tries_++];
  return Next::kJoinLater;
}

VChatRoomWait::Next VChatRoomWait::MemberEntered() {
  if (joining_) {
    member_came_ = true;
    return Next::kNothing;
  }
  return waiting_ || gave_up_ ? Next::kJoinNow : Next::kNothing;
}

void VChatRoomWait::Restart() {
  waiting_ = false;
  gave_up_ = false;
  tries_ = 0;
}

}  // namespace vel_chatroom
