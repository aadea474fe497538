// How the classroom waits for its audio/video room: joins again at growing
// intervals while the room is not there, at once when a member enters (also
// when the member came before the join's answer), and gives up after about
// a minute: quietly while nobody has come yet, telling the class when the
// room it had joined is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "gui/chatroom/vchat_room_wait.h"

namespace vel_chatroom {
namespace {

using Next = VChatRoomWait::Next;

// Sends a join and takes its answer; the delay of a later join, or -1.
Next JoinAnswered(VChatRoomWait* wait, int code, int* delay_ms) {
  *delay_ms = -1;
  wait->JoinSent();
  return wait->Answered(code, delay_ms);
}

// Joins answered 404 until the wait gives up; the delays between them.
std::vector<int> JoinUntilGivenUp(VChatRoomWait* wait, Next* last) {
  std::vector<int> delays;
  int delay = 0;
  while ((*last = JoinAnswered(wait, 404, &delay)) == Next::kJoinLater) {
    EXPECT_TRUE(wait->waiting());
    delays.push_back(delay);
    if (delays.size() >= 100u) {
      ADD_FAILURE() << "never gives up";
      break;
    }
  }
  return delays;
}

TEST(VChatRoomWaitTest, JoinsAgainAtGrowingIntervalsAndGivesUpQuietlyAfterAboutAMinute) {
  VChatRoomWait wait;
  int delay = 0;
  Next next;
  const std::vector<int> delays = JoinUntilGivenUp(&wait, &next);
  EXPECT_EQ(Next::kWaitQuietly, next) << "a class waiting for its first member is told nothing";
  EXPECT_FALSE(wait.waiting());
  EXPECT_TRUE(std::is_sorted(delays.begin(), delays.end()));
  EXPECT_EQ(1000, delays.front());
  const int total = std::accumulate(delays.begin(), delays.end(), 0);
  EXPECT_GE(total, 55000);
  EXPECT_LE(total, 65000);
  // A teacher who opened the class long before the first student still
  // joins when the student comes, however long after.
  EXPECT_EQ(Next::kJoinNow, wait.MemberEntered());
  // A wait given up starts afresh with the next join that finds no room.
  EXPECT_EQ(Next::kJoinLater, JoinAnswered(&wait, 404, &delay));
  EXPECT_EQ(1000, delay);
  // A joined room ends what was given up.
  EXPECT_EQ(Next::kNothing, JoinAnswered(&wait, 200, &delay));
  EXPECT_EQ(Next::kNothing, wait.MemberEntered());
}

TEST(VChatRoomWaitTest, ARoomJoinedBeforeThatStaysGoneIsToldAfterTheWait) {
  for (bool relink : {false, true}) {
    SCOPED_TRACE(relink ? "after a relink" : "joined again later");
    VChatRoomWait wait;
    int delay = 0;
    ASSERT_EQ(Next::kNothing, JoinAnswered(&wait, 200, &delay));
    if (relink)
      wait.Restart();
    Next next;
    JoinUntilGivenUp(&wait, &next);
    EXPECT_EQ(Next::kGiveUp, next);
    EXPECT_EQ(Next::kJoinNow, wait.MemberEntered()) << "a member entering still brings the room back";
  }
}

TEST(VChatRoomWaitTest, AMemberEnteringJoinsAtOnceAlsoBeforeTheAnswerCame) {
  struct Case {
    const char* what;
    bool member_during_join;  // else after the answer
    int answer;
    Next after_answer;
    Next on_member;
  };
  const Case cases[] = {
      {"a member after the 404", false, 404, Next::kJoinLater, Next::kJoinNow},
      {"a member before the 404", true, 404, Next::kJoinNow, Next::kNothing},
      {"a member before a 200", true, 200, Next::kNothing, Next::kNothing},
      {"a member after a 200", false, 200, Next::kNothing, Next::kNothing},
      {"a member after another failure", false, 500, Next::kNothing, Next::kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VChatRoomWait wait;
    int delay = -1;
    wait.JoinSent();
    if (c.member_during_join) {
      EXPECT_EQ(Next::kNothing, wait.MemberEntered());
    }
    EXPECT_EQ(c.after_answer, wait.Answered(c.answer, &delay));
    if (!c.member_during_join) {
      EXPECT_EQ(c.on_member, wait.MemberEntered());
    }
    EXPECT_EQ(c.answer == 404, wait.waiting());
  }
}

TEST(VChatRoomWaitTest, AJoinedRoomOrARelinkStartsTheIntervalsAgain) {
  for (bool relink : {false, true}) {
    SCOPED_TRACE(relink ? "a relink" : "a joined room");
    VChatRoomWait wait;
    int delay = 0;
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(Next::kJoinLater, JoinAnswered(&wait, 404, &delay));
    EXPECT_GT(delay, 1000);
    if (relink) {
      wait.Restart();
    } else {
      EXPECT_EQ(Next::kNothing, JoinAnswered(&wait, 200, &delay));
    }
    EXPECT_FALSE(wait.waiting());
    EXPECT_EQ(Next::kJoinLater, JoinAnswered(&wait, 404, &delay));
    EXPECT_EQ(1000, delay);
  }
}

}  // namespace
}  // namespace vel_chatroom
