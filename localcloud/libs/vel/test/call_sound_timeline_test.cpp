// The call recording's sound time line: numbered 20 ms frames of two sides
// land by their numbers, whatever order and time they come in, and both
// sides mix in the same slots.
#include "localcloud/libs/vel/call_sound_timeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace localcloud {
namespace {

constexpr int64_t kFrame = CallSoundTimeline::kFrameSamples;

int16_t ValueOf(uint32_t seq) { return static_cast<int16_t>(100 * (seq + 1)); }

bool AddFrame(CallSoundTimeline* timeline, int side, uint32_t seq, int64_t arrival, int16_t value) {
  const std::vector<int16_t> pcm(kFrame, value);
  return timeline->Add(side, seq, pcm.data(), pcm.size(), arrival);
}

// The mix as 16-bit values, one per frame slot from 0 (each slot checked
// to hold one value throughout).
std::vector<int> Slots(CallSoundTimeline* timeline, int64_t slots) {
  std::vector<float> mix;
  timeline->Take(slots * kFrame, &mix);
  std::vector<int> values;
  for (int64_t slot = 0; slot < slots; ++slot) {
    const float first = mix[static_cast<size_t>(slot * kFrame)];
    for (int64_t i = 0; i < kFrame; ++i) {
      EXPECT_EQ(mix[static_cast<size_t>(slot * kFrame + i)], first) << "slot " << slot << " is not one frame";
    }
    values.push_back(static_cast<int>(first * 32768.0f + (first < 0 ? -0.5f : 0.5f)));
  }
  return values;
}

struct ArrivalCase {
  const char* name;
  std::vector<std::pair<uint32_t, int64_t>> arrivals;  // frame number, arrival in frames
};

// Ten frames of one side; the first to arrive ends where it arrived, and
// whatever the order, frame k lands in slot 10 + k.
TEST(CallSoundTimelineTest, FramesLandByTheirNumbersWhateverOrderAndTimeTheyComeIn) {
  std::vector<std::pair<uint32_t, int64_t>> in_order, burst, swapped, one_late;
  for (uint32_t k = 0; k < 10; ++k) {
    in_order.push_back({k, 11 + k});
    burst.push_back({k, 11});
    swapped.push_back({k ^ 1u, 12 + k});
  }
  for (uint32_t k = 0; k < 10; ++k) {
    if (k != 3) one_late.push_back({k, 11 + k});
    if (k == 7) one_late.push_back({3, 19});  // six frames after its time
  }
  const ArrivalCase cases[] = {
      {"in order, each in its time", in_order},
      {"in one burst", burst},
      {"each two swapped", swapped},
      {"one late", one_late},
  };
  for (const ArrivalCase& c : cases) {
    SCOPED_TRACE(c.name);
    CallSoundTimeline timeline;
    for (const auto& [seq, arrival] : c.arrivals) EXPECT_TRUE(AddFrame(&timeline, 0, seq, arrival * kFrame, ValueOf(seq)));
    EXPECT_TRUE(timeline.Reached(20 * kFrame));
    EXPECT_FALSE(timeline.Reached(21 * kFrame));
    std::vector<int> expected(24, 0);
    for (uint32_t k = 0; k < 10; ++k) expected[10 + k] = ValueOf(k);
    EXPECT_EQ(Slots(&timeline, 24), expected);
  }
}

TEST(CallSoundTimelineTest, BothSidesMixInTheSameSlots) {
  CallSoundTimeline timeline;
  for (uint32_t k = 0; k < 5; ++k) {
    ASSERT_TRUE(AddFrame(&timeline, 0, k, (k + 1) * kFrame, 1000));       // the microphone
    ASSERT_TRUE(AddFrame(&timeline, 1, 70 + k, (k + 3) * kFrame, 2000));  // the other side, later
  }
  EXPECT_EQ(Slots(&timeline, 8), (std::vector<int>{1000, 1000, 3000, 3000, 3000, 2000, 2000, 0}));
}

// A frame whose slot was written, or that came already, is dropped and
// moves nothing after it.
TEST(CallSoundTimelineTest, AFrameTooLateOrTwiceIsDroppedAndMovesNothing) {
  CallSoundTimeline timeline;
  for (uint32_t k = 0; k < 3; ++k) ASSERT_TRUE(AddFrame(&timeline, 0, k, (k + 1) * kFrame, ValueOf(k)));
  std::vector<float> written;
  timeline.Take(2 * kFrame, &written);
  EXPECT_FALSE(AddFrame(&timeline, 0, 1, 4 * kFrame, 5000));  // its slot is written
  ASSERT_TRUE(AddFrame(&timeline, 0, 4, 4 * kFrame, ValueOf(4)));
  EXPECT_FALSE(AddFrame(&timeline, 0, 4, 4 * kFrame, ValueOf(4)));  // twice
  ASSERT_TRUE(AddFrame(&timeline, 0, 3, 5 * kFrame, ValueOf(3)));   // after the next, still in time
  std::vector<float> rest;
  timeline.Take(6 * kFrame, &rest);
  ASSERT_EQ(rest.size(), static_cast<size_t>(4 * kFrame));
  const int16_t expected[] = {ValueOf(2), ValueOf(3), ValueOf(4), 0};
  for (int slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(rest[static_cast<size_t>(slot * kFrame + kFrame / 2)], expected[slot] / 32768.0f) << "slot " << slot;
  }
}

// A stalled sender or a microphone started again: the newest frame, whose
// slot is gone, starts its side anew where it arrived, after what the side
// had; late frames of the older run are dropped. Numbers that jump far
// ahead start anew too, and numbers go on over their wrap.
TEST(CallSoundTimelineTest, ASideStartsAnewWhereItsNumbersNoLongerFit) {
  CallSoundTimeline timeline;
  for (uint32_t k = 0; k < 3; ++k) ASSERT_TRUE(AddFrame(&timeline, 0, k, (k + 1) * kFrame, 1000));
  std::vector<float> written;
  timeline.Take(10 * kFrame, &written);
  ASSERT_TRUE(AddFrame(&timeline, 0, 3, 12 * kFrame, 2000));  // slot 3 is gone: lands in 11
  ASSERT_TRUE(AddFrame(&timeline, 0, 4, 12 * kFrame, 3000));
  EXPECT_FALSE(AddFrame(&timeline, 0, 2, 12 * kFrame, 9000));  // of the run before
  // Ten minutes ahead: a new run right after the side's sound.
  ASSERT_TRUE(AddFrame(&timeline, 0, 30004, 12 * kFrame, 4000));
  // The other side's first frame cannot go before what is written (slot
  // 10); its next, past the wrap of the numbers, follows it.
  ASSERT_TRUE(AddFrame(&timeline, 1, 0xFFFFFFFFu, 10 * kFrame, 500));
  ASSERT_TRUE(AddFrame(&timeline, 1, 0, 10 * kFrame, 600));
  std::vector<float> rest;
  timeline.Take(15 * kFrame, &rest);
  const int expected[] = {500, 2000 + 600, 3000, 4000, 0};
  for (int slot = 0; slot < 5; ++slot) {
    EXPECT_EQ(rest[static_cast<size_t>(slot * kFrame + kFrame / 2)], expected[slot] / 32768.0f) << "slot " << 10 + slot;
  }
}

TEST(CallSoundTimelineTest, ReachedWaitsForEverySideThatSpoke) {
  CallSoundTimeline timeline;
  EXPECT_TRUE(timeline.Reached(5 * kFrame));  // nobody spoke
  for (uint32_t k = 0; k < 5; ++k) ASSERT_TRUE(AddFrame(&timeline, 0, k, (k + 1) * kFrame, 1000));
  ASSERT_TRUE(AddFrame(&timeline, 1, 0, 3 * kFrame, 1000));
  EXPECT_FALSE(timeline.Reached(5 * kFrame));  // the other side's words are on their way
  ASSERT_TRUE(AddFrame(&timeline, 1, 2, 3 * kFrame, 1000));
  EXPECT_TRUE(timeline.Reached(5 * kFrame));
}

}  // namespace
}  // namespace localcloud
