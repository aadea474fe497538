// The jitter buffer against a sender that does not keep to the rules: what it
// holds stays within its bound whatever the numbers do (walking backwards,
// jumping far, wrapping, repeating, coming in bursts, never played), and a
// stream in order plays again right after. Play goes on at the first packet
// held after running dry, a pause is silence that does not deepen it, and a
// lost packet whose successor is here is given for recovery.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "localcloud/libs/media/jitter_buffer.h"

namespace localcloud::media {
namespace {

using Turn = JitterBuffer::Turn;

TEST(MediaJitterBuffer, AHostileSenderCannotGrowItAndOrderedSoundPlaysAfter) {
  struct Case {
    const char* what;
    std::function<uint32_t(uint32_t i)> seq;  // the number of the i-th packet
    bool played;                              // turns taken while the packets come
  };
  const Case kCases[] = {
      {"walking backwards", [](uint32_t i) { return 1000000u - i; }, true},
      {"walking backwards before any turn", [](uint32_t i) { return 1000000u - i; }, false},
      {"huge jumps", [](uint32_t i) { return i * 0x10001u * 977u; }, true},
      {"jumps within the span", [](uint32_t i) { return (i * 37u) % 49u; }, true},
      {"around the wrap", [](uint32_t i) { return 0xFFFFFFF0u + i; }, true},
      {"the same number", [](uint32_t) { return 7u; }, true},
      {"a burst of a whole minute, never played", [](uint32_t i) { return i; }, false},
      {"a burst of a whole minute", [](uint32_t i) { return i; }, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    JitterBuffer buffer;
    JitterFrame frame;
    for (uint32_t i = 0; i < 3000; ++i) {
      buffer.Push(c.seq(i), JitterFrame{std::vector<uint8_t>(1000, 0x55)});
      ASSERT_LE(buffer.waiting(), static_cast<size_t>(JitterBuffer::kMaxFrames)) << i;
      // Bursts: many packets between turns.
      if (c.played && i % 7 == 0) buffer.Next(&frame);
    }
    // Then a sender in order: its sound plays within the depth's wait.
    const uint32_t start = c.seq(3000) + 5000;
    int turns_to_sound = -1;
    for (uint32_t i = 0; i < 40; ++i) {
      buffer.Push(start + i, JitterFrame{{static_cast<uint8_t>(i)}});
      ASSERT_LE(buffer.waiting(), static_cast<size_t>(JitterBuffer::kMaxFrames));
      if (buffer.Next(&frame) == Turn::kPacket && turns_to_sound < 0) turns_to_sound = static_cast<int>(i);
    }
    EXPECT_GE(turns_to_sound, 0);
    EXPECT_LE(turns_to_sound, JitterBuffer::kMaxDepthFrames);
  }
}

TEST(MediaJitterBuffer, NumbersWrapAroundWithoutALossOrANewStream) {
  JitterBuffer buffer;
  JitterFrame frame;
  std::vector<uint8_t> heard;
  uint32_t seq = 0xFFFFFFFAu;
  for (int i = 0; i < 20; ++i) {
    buffer.Push(seq++, JitterFrame{{static_cast<uint8_t>(i)}});
    if (buffer.Next(&frame) == Turn::kPacket) heard.push_back(frame.bytes[0]);
  }
  EXPECT_EQ(buffer.counters().restarts, 0u);
  EXPECT_EQ(buffer.counters().lost, 0u);
  for (size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i], i);
  // Late across the wrap: still behind the turn.
  buffer.Push(0xFFFFFFFFu, JitterFrame{{99}});
  EXPECT_EQ(buffer.counters().late, 1u);
}

TEST(MediaJitterBuffer, AfterRunningDryPlayGoesOnAtTheFirstPacketHeld) {
  JitterBuffer buffer;
  JitterFrame frame;
  uint32_t seq = 0;
  for (; seq < 3; ++seq) buffer.Push(seq, JitterFrame{{static_cast<uint8_t>(seq)}});
  while (buffer.Next(&frame) == Turn::kPacket) {
  }
  // Dry: filled in, then silence; 40 numbers never come.
  while (buffer.Next(&frame) != Turn::kWaiting) {
  }
  seq += 40;
  for (int i = 0; i < buffer.depth(); ++i, ++seq) buffer.Push(seq, JitterFrame{{static_cast<uint8_t>(seq)}});
  ASSERT_EQ(buffer.Next(&frame), Turn::kPacket);
  EXPECT_EQ(frame.bytes[0], 43);
  EXPECT_EQ(buffer.counters().lost, 0u) << "the gap is not concealed turn by turn";
  EXPECT_EQ(buffer.counters().passed, 40u);
}

TEST(MediaJitterBuffer, APauseIsSilenceThatDoesNotDeepenTheBuffer) {
  JitterBuffer buffer;
  JitterFrame frame;
  uint32_t seq = 0;
  auto push = [&](bool pause) { buffer.Push(seq++, JitterFrame{{1}, -1, pause}); };
  for (int i = 0; i < 3; ++i) push(false);
  push(true);
  int played = 0;
  for (int turn = 0; turn < 100; ++turn) {
    if (buffer.Next(&frame) == Turn::kPacket) ++played;
  }
  EXPECT_EQ(played, 4);
  // A second of silence sent as nothing, then speech again.
  seq += 50;
  for (int i = 0; i < 3; ++i) push(false);
  EXPECT_EQ(buffer.Next(&frame), Turn::kPacket);
  EXPECT_EQ(buffer.counters().underruns, 0u);
  EXPECT_EQ(buffer.counters().filled, 0u);
  EXPECT_EQ(buffer.counters().lost, 0u);
  EXPECT_EQ(buffer.counters().pauses, 1u);
  EXPECT_EQ(buffer.depth(), JitterBuffer::kTargetFrames);
}

TEST(MediaJitterBuffer, ALostPacketIsGivenForRecoveryWhenItsSuccessorIsHere) {
  JitterBuffer buffer;
  JitterFrame frame;
  for (uint32_t seq : {0u, 1u, 3u, 4u, 5u, 8u, 9u}) buffer.Push(seq, JitterFrame{{static_cast<uint8_t>(seq)}});
  std::vector<Turn> turns;
  std::vector<uint8_t> given;
  for (int i = 0; i < 10; ++i) {
    turns.push_back(buffer.Next(&frame));
    given.push_back(frame.bytes.empty() ? 0xFF : frame.bytes[0]);
  }
  const std::vector<Turn> want = {Turn::kPacket, Turn::kPacket, Turn::kRecover, Turn::kPacket, Turn::kPacket,
                                  Turn::kPacket, Turn::kLost,   Turn::kRecover, Turn::kPacket, Turn::kPacket};
  EXPECT_EQ(turns, want);
  EXPECT_EQ(given[2], 3) << "the successor's bytes, for its redundancy";
  EXPECT_EQ(given[7], 8);
  EXPECT_EQ(buffer.counters().lost, 3u);
}

}  // namespace
}  // namespace localcloud::media
