// How a classroom waits for its audio/video room when a join finds none
// yet (the teacher before every student, or a relink racing the room): it
// joins again on its own at growing intervals, at once when a member enters
// the class (its lobby has just made the room), also when the member came
// while the join was still on its way, and gives up after about a minute.
// A class given up on still joins when a member enters: a teacher may open
// the class long before the first student comes. Only a room that was
// joined before and stays gone is a failure to tell; a class that merely
// waits for its first member is told nothing.
#ifndef GUI_CHATROOM_VCHAT_ROOM_WAIT_H_
#define GUI_CHATROOM_VCHAT_ROOM_WAIT_H_

namespace vel_chatroom {

class VChatRoomWait {
 public:
  enum class Next {
    kNothing,
    kJoinNow,
    kJoinLater,  // after the delay given
    kGiveUp,     // the room that was joined is gone: the class is told
    kWaitQuietly,  // no more tries of its own until a member enters
  };

  // The waits before each new join, in milliseconds; about a minute in all.
  static const int kDelaysMs[];
  static const int kDelayCount;

  // A join request went out.
  void JoinSent();
  // Its answer: 200 ends the wait, 404 asks for another join; any other
  // code ends the wait too (the caller handles that failure).
  Next Answered(int code, int* delay_ms);
  // A member entered the class's chat room.
  Next MemberEntered();
  // A new wait from the start (the link came back).
  void Restart();
  // Whether a join found no room and another is to come.
  bool waiting() const { return waiting_; }

 private:
  bool joining_ = false;      // a join's answer is awaited
  bool member_came_ = false;  // a member entered meanwhile
  bool waiting_ = false;
  bool gave_up_ = false;  // no more tries of its own, but a member still brings the room
  bool joined_before_ = false;  // the room was there once
  int tries_ = 0;  // joins in a row that found no room
};

}  // namespace vel_chatroom

#endif  // GUI_CHATROOM_VCHAT_ROOM_WAIT_H_
