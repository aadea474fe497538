// Speech through Opus and the jitter buffer: a tone comes out as the same
// tone after packets were reordered and one was lost, bad packets decode to
// nothing, and the buffer drops late and repeated packets and starts afresh
// when a sender's numbers jump.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <vector>

#include "localcloud/libs/media/jitter_buffer.h"
#include "localcloud/libs/media/opus_voice.h"

namespace localcloud::media {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<int16_t> Tone(double hz, int frames) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * kVoiceFrameSamples);
  for (size_t i = 0; i < pcm.size(); ++i) {
    pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * kPi * hz * static_cast<double>(i) / kVoiceSampleRate));
  }
  return pcm;
}

double Rms(const int16_t* pcm, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
  return std::sqrt(sum / static_cast<double>(count));
}

// Frequency from the rising zero crossings.
double Frequency(const int16_t* pcm, size_t count) {
  int crossings = 0;
  for (size_t i = 1; i < count; ++i) {
    if (pcm[i - 1] < 0 && pcm[i] >= 0) ++crossings;
  }
  return crossings * static_cast<double>(kVoiceSampleRate) / static_cast<double>(count);
}

TEST(MediaVoice, AToneSurvivesReorderingAndALostPacket) {
  const int kFrames = 50;  // one second
  const std::vector<int16_t> tone = Tone(440, kFrames);
  OpusVoiceEncoder encoder;
  ASSERT_TRUE(encoder.ok());
  std::vector<std::vector<uint8_t>> packets(kFrames);
  size_t bytes = 0;
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_TRUE(encoder.Encode(&tone[static_cast<size_t>(i) * kVoiceFrameSamples], &packets[i]));
    bytes += packets[i].size();
  }
  EXPECT_LE(bytes * 8, 40000u) << "about 32 kbit/s";

  JitterBuffer buffer;
  OpusVoiceDecoder decoder;
  ASSERT_TRUE(decoder.ok());
  std::vector<int16_t> heard;
  std::vector<int16_t> frame(kVoiceFrameSamples);
  auto play = [&] {
    std::vector<uint8_t> packet;
    switch (buffer.Next(&packet)) {
      case JitterBuffer::Turn::kPacket:
        EXPECT_TRUE(decoder.Decode(packet.data(), packet.size(), frame.data()));
        break;
      case JitterBuffer::Turn::kRecover:
        decoder.Recover(packet.data(), packet.size(), frame.data());
        break;
      case JitterBuffer::Turn::kLost:
      case JitterBuffer::Turn::kFill:
        decoder.Conceal(frame.data());
        break;
      case JitterBuffer::Turn::kWaiting:
        return;
    }
    heard.insert(heard.end(), frame.begin(), frame.end());
  };
  // One packet arrives and one turn is played every 20 ms; 11 comes before
  // 10, 20 never comes, 30 comes twice.
  for (int i = 0; i < kFrames; ++i) {
    int seq = i;
    if (i == 10) seq = 11;
    if (i == 11) seq = 10;
    if (seq != 20) buffer.Push(static_cast<uint32_t>(seq), packets[seq]);
    if (seq == 30) buffer.Push(30, packets[30]);
    play();
  }
  while (buffer.waiting() > 0) play();
  EXPECT_EQ(buffer.counters().lost, 1u);
  EXPECT_EQ(buffer.counters().late, 1u);
  EXPECT_EQ(buffer.counters().played, static_cast<uint64_t>(kFrames - 1));
  ASSERT_EQ(heard.size(), tone.size());
  // Past the codec's start-up, level and pitch are the tone's.
  const size_t skip = 5 * kVoiceFrameSamples;
  const double level = Rms(heard.data() + skip, heard.size() - skip);
  EXPECT_NEAR(level, Rms(tone.data(), tone.size()), 0.2 * Rms(tone.data(), tone.size()));
  EXPECT_NEAR(Frequency(heard.data() + skip, heard.size() - skip), 440, 10);
}

// A single lost packet comes back from the redundancy in the next one
// almost as it was; concealing it from the past is far off.
TEST(MediaVoice, ALostPacketIsRecoveredFromItsSuccessor) {
  constexpr int kFrames = 40;
  constexpr int kLost = 25;
  std::vector<int16_t> speech(static_cast<size_t>(kFrames) * kVoiceFrameSamples);
  for (size_t i = 0; i < speech.size(); ++i) {
    const double t = static_cast<double>(i) / kVoiceSampleRate;
    // A voice-like glide with a syllable rhythm.
    speech[i] = static_cast<int16_t>(8000 * (1 + 0.5 * std::sin(2 * kPi * 5 * t)) / 1.5 *
                                     std::sin(2 * kPi * (300 + 200 * std::sin(2 * kPi * 2 * t)) * t));
  }
  OpusVoiceEncoder encoder;
  std::vector<std::vector<uint8_t>> packets(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_TRUE(encoder.Encode(&speech[static_cast<size_t>(i) * kVoiceFrameSamples], &packets[i]));
  }
  // The lost frame and the next as each way decodes them, against all there.
  auto decode = [&](int how) {
    OpusVoiceDecoder decoder;
    std::vector<int16_t> out(static_cast<size_t>(kFrames) * kVoiceFrameSamples);
    for (int i = 0; i < kFrames; ++i) {
      int16_t* pcm = &out[static_cast<size_t>(i) * kVoiceFrameSamples];
      if (i == kLost && how == 1) {
        decoder.Recover(packets[i + 1].data(), packets[i + 1].size(), pcm);
      } else if (i == kLost && how == 2) {
        decoder.Conceal(pcm);
      } else {
        EXPECT_TRUE(decoder.Decode(packets[i].data(), packets[i].size(), pcm));
      }
    }
    return out;
  };
  const std::vector<int16_t> whole = decode(0);
  auto error = [&](const std::vector<int16_t>& out) {
    double err = 0, ref = 0;
    for (size_t i = kLost * kVoiceFrameSamples; i < (kLost + 2) * kVoiceFrameSamples; ++i) {
      err += (static_cast<double>(out[i]) - whole[i]) * (static_cast<double>(out[i]) - whole[i]);
      ref += static_cast<double>(whole[i]) * whole[i];
    }
    return err / ref;
  };
  const double recovered = error(decode(1));
  const double concealed = error(decode(2));
  EXPECT_LT(recovered, 0.1);
  EXPECT_GT(concealed, 4 * recovered);
}

TEST(MediaVoice, BadPacketsDecodeToSilence) {
  OpusVoiceEncoder encoder;
  std::vector<uint8_t> good;
  const std::vector<int16_t> tone = Tone(300, 1);
  ASSERT_TRUE(encoder.Encode(tone.data(), &good));
  OpusVoiceDecoder decoder;
  std::vector<int16_t> pcm(kVoiceFrameSamples, 1);
  const std::vector<uint8_t> oversized(kMaxVoicePacketBytes + 1, 0x11);
  // A code-3 packet header that claims 48 frames (more than 120 ms).
  const std::vector<uint8_t> too_long = {0xFB, 0x30, 0x00, 0x00};
  const std::vector<uint8_t> cases[] = {{}, oversized, too_long, {0x03}};
  for (const auto& bad : cases) {
    EXPECT_FALSE(decoder.Decode(bad.data(), bad.size(), pcm.data())) << bad.size();
    EXPECT_EQ(Rms(pcm.data(), pcm.size()), 0.0);
  }
  EXPECT_TRUE(decoder.Decode(good.data(), good.size(), pcm.data()));
}

TEST(MediaVoice, TheJitterBufferFillsUpAndRestartsOnANewStream) {
  JitterBuffer buffer(3, 50);
  std::vector<uint8_t> packet;
  buffer.Push(100, {1});
  buffer.Push(101, {2});
  EXPECT_EQ(buffer.Next(&packet), JitterBuffer::Turn::kWaiting);
  buffer.Push(99, {0});  // overtaken while filling up: still in time
  EXPECT_EQ(buffer.Next(&packet), JitterBuffer::Turn::kPacket);
  EXPECT_EQ(packet, std::vector<uint8_t>{0});
  EXPECT_EQ(buffer.Next(&packet), JitterBuffer::Turn::kPacket);
  EXPECT_EQ(buffer.Next(&packet), JitterBuffer::Turn::kPacket);
  EXPECT_EQ(packet, std::vector<uint8_t>{2});
  // Dry: filled in for a while, then silence until it has filled up.
  for (int turn = 0; turn < JitterBuffer::kMaxFillFrames; ++turn)
    EXPECT_EQ(buffer.Next(&packet), JitterBuffer::Turn::kFill) << turn;
  EXPECT_EQ(buffer.Next(&packet), JitterBuffer::Turn::kWaiting);
  EXPECT_EQ(buffer.counters().underruns, 1u);
  EXPECT_EQ(buffer.counters().filled, static_cast<uint64_t>(JitterBuffer::kMaxFillFrames));
  EXPECT_EQ(buffer.depth(), 4);
  buffer.Push(98, {9});  // its turn has passed
  EXPECT_EQ(buffer.counters().late, 1u);
  // Numbers far behind or far ahead start a new stream.
  buffer.Push(0, {3});
  buffer.Push(1, {4});
  buffer.Push(5000, {5});
  buffer.Push(5001, {6});
  buffer.Push(5002, {7});
  EXPECT_EQ(buffer.counters().restarts, 2u);
  EXPECT_EQ(buffer.waiting(), 3u);
  // The new stream comes over the same way: it fills up to the depth learnt.
  EXPECT_EQ(buffer.Next(&packet), JitterBuffer::Turn::kWaiting);
  buffer.Push(5003, {8});
  EXPECT_EQ(buffer.Next(&packet), JitterBuffer::Turn::kPacket);
  EXPECT_EQ(packet, std::vector<uint8_t>{5});
}

// Each time the buffer runs dry while playing (its packets came later than
// its depth allowed for) it holds a frame more, up to its bound; a long calm
// gives one back.
TEST(MediaVoice, TheJitterBufferDeepensEachTimeItRunsDryAndGivesAFrameBackAfterACalm) {
  JitterBuffer buffer;
  std::vector<uint8_t> packet;
  uint32_t seq = 0;
  for (int spell = 0; spell < JitterBuffer::kMaxDepthFrames; ++spell) {
    while (buffer.Next(&packet) != JitterBuffer::Turn::kPacket) buffer.Push(seq++, {0});
    while (buffer.Next(&packet) == JitterBuffer::Turn::kPacket) {
    }
    EXPECT_EQ(buffer.depth(), std::min(JitterBuffer::kTargetFrames + spell + 1, JitterBuffer::kMaxDepthFrames));
  }
  EXPECT_EQ(buffer.counters().lost, 0u);
  const int deep = buffer.depth();
  // The stalled packets come at once, then one a turn.
  for (int i = 0; i < deep; ++i) buffer.Push(seq++, {0});
  for (int turn = 0; turn < 2 * JitterBuffer::kCalmTurns; ++turn) {
    buffer.Push(seq++, {0});
    ASSERT_EQ(buffer.Next(&packet), JitterBuffer::Turn::kPacket) << turn;
  }
  EXPECT_EQ(buffer.depth(), deep - 2);
}

}  // namespace
}  // namespace localcloud::media
