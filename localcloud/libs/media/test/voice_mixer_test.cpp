// The sound a member hears: two members' tones mixed into one, a muted
// member left out, levels that fall to zero in silence, and bad packets
// (cut short, oversized, of no known codec, from a stranger, bytes that do
// not decode) dropped and counted, never played. Also the file microphone's
// WAV reading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "localcloud/libs/media/auto_gain.h"
#include "localcloud/libs/media/pcm_level.h"
#include "localcloud/libs/media/test_voices.h"
#include "localcloud/libs/media/voice_mixer.h"
#include "localcloud/protocol/audio_packet.h"

namespace localcloud::media {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Packets of one sender, with their headers as the service relays them; a
// sender that sends its silence too (no pauses, as an older client), unless
// |pauses|.
struct SentVoice {
  OpusVoiceEncoder encoder;
  uint32_t seq = 0;
  double hz;
  int amplitude;
  uint64_t frame = 0;

  SentVoice(double tone_hz, int tone_amplitude, bool pauses = false)
      : encoder(32000, pauses), hz(tone_hz), amplitude(tone_amplitude) {}
  void Next(Json::Value* header, std::vector<uint8_t>* bytes) {
    std::vector<int16_t> pcm(kVoiceFrameSamples);
    for (int i = 0; i < kVoiceFrameSamples; ++i) {
      const double t = static_cast<double>(frame * kVoiceFrameSamples + i) / kVoiceSampleRate;
      pcm[i] = static_cast<int16_t>(amplitude * std::sin(2 * kPi * hz * t));
    }
    ++frame;
    protocol::AudioPacket packet;
    ASSERT_TRUE(encoder.Encode(pcm.data(), bytes, &packet.pause));
    packet.seq = seq++;
    *header = Json::Value(Json::objectValue);
    protocol::WriteAudioPacket(packet, header);
  }
};

// The size of |hz| in |pcm| (Goertzel), as the amplitude of a sine.
double ToneAmplitude(const std::vector<int16_t>& pcm, double hz) {
  const double w = 2 * kPi * hz / kVoiceSampleRate;
  double s1 = 0, s2 = 0;
  for (int16_t v : pcm) {
    const double s0 = v + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
  return 2 * std::sqrt(power) / static_cast<double>(pcm.size());
}

TEST(MediaVoiceMixer, MixesMembersLeavesTheMutedOutAndReportsTheirLevels) {
  VoiceMixer mixer;
  mixer.AddMember("a");
  mixer.AddMember("b");
  SentVoice a(440, 8000), b(700, 4000);
  std::vector<int16_t> heard, frame(kVoiceFrameSamples);
  auto run = [&](int frames, bool a_talks, bool b_talks) {
    heard.clear();
    for (int i = 0; i < frames; ++i) {
      Json::Value header;
      std::vector<uint8_t> bytes;
      a.Next(&header, &bytes);
      if (a_talks) mixer.Receive("a", header, bytes.data(), bytes.size());
      b.Next(&header, &bytes);
      if (b_talks) mixer.Receive("b", header, bytes.data(), bytes.size());
      mixer.MixNext(frame.data());
      heard.insert(heard.end(), frame.begin(), frame.end());
    }
  };
  run(50, true, true);
  // Past the jitter buffer's filling and the codec's start: both tones.
  const std::vector<int16_t> later(heard.begin() + 10 * kVoiceFrameSamples, heard.end());
  EXPECT_NEAR(ToneAmplitude(later, 440), 8000, 1200);
  EXPECT_NEAR(ToneAmplitude(later, 700), 4000, 800);
  auto levels = mixer.TakeLevels();
  EXPECT_GT(levels["a"], 6000);
  EXPECT_GT(levels["b"], 3000);

  mixer.SetMuted("a", true);
  run(50, true, true);
  const std::vector<int16_t> muted(heard.begin() + 10 * kVoiceFrameSamples, heard.end());
  EXPECT_LT(ToneAmplitude(muted, 440), 50);
  EXPECT_NEAR(ToneAmplitude(muted, 700), 4000, 800);
  EXPECT_EQ(mixer.counters().muted, 50u);
  levels = mixer.TakeLevels();
  EXPECT_EQ(levels["a"], 0);

  // Nobody talks: once what was buffered has played, the mixer gives
  // silence and the levels fall to zero.
  mixer.SetMuted("a", false);
  run(20, false, false);
  mixer.TakeLevels();
  run(5, false, false);
  levels = mixer.TakeLevels();
  EXPECT_EQ(levels["a"], 0);
  EXPECT_EQ(levels["b"], 0);
  EXPECT_EQ(PeakLevel(frame.data(), frame.size()), 0);
  EXPECT_FALSE(mixer.MixNext(frame.data()));
}

TEST(MediaVoiceMixer, BadPacketsAreDroppedAndCounted) {
  VoiceMixer mixer;
  mixer.AddMember("a");
  SentVoice a(440, 8000);
  Json::Value good;
  std::vector<uint8_t> bytes;
  a.Next(&good, &bytes);
  Json::Value other_codec = good;
  other_codec["codec"] = "pcm";
  Json::Value no_seq = good;
  no_seq.removeMember("seq");
  const std::vector<uint8_t> oversized(protocol::AudioPacket::kMaxBytes + 1, 0x11);
  struct Case {
    const char* what;
    const char* sender;
    Json::Value header;
    std::vector<uint8_t> bytes;
  };
  const Case kMalformed[] = {
      {"empty", "a", good, {}},
      {"oversized", "a", good, oversized},
      {"unknown codec", "a", other_codec, bytes},
      {"no number", "a", no_seq, bytes},
      {"no header", "a", Json::Value(), bytes},
  };
  for (const Case& c : kMalformed) EXPECT_FALSE(mixer.Receive(c.sender, c.header, c.bytes.data(), c.bytes.size())) << c.what;
  EXPECT_FALSE(mixer.Receive("stranger", good, bytes.data(), bytes.size()));
  const VoiceMixerCounters dropped = mixer.counters();
  EXPECT_EQ(dropped.malformed, 5u);
  EXPECT_EQ(dropped.unknown_sender, 1u);
  EXPECT_EQ(dropped.accepted, 0u);

  // Bytes that pass the header check but are no 20 ms Opus frame, and a cut
  // short one: kept in turn, played as silence and counted.
  const std::vector<uint8_t> undecodable = {0xFB, 0x30, 0x00, 0x00};
  std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + 1);
  truncated[0] |= 0x03;  // a code-3 packet without its frame count
  std::vector<int16_t> frame(kVoiceFrameSamples);
  for (uint32_t seq = 0; seq < 4; ++seq) {
    Json::Value header = good;
    header["seq"] = seq;
    const std::vector<uint8_t>& sent = seq % 2 ? truncated : undecodable;
    EXPECT_TRUE(mixer.Receive("a", header, sent.data(), sent.size()));
  }
  for (int i = 0; i < 4; ++i) mixer.MixNext(frame.data());
  EXPECT_EQ(mixer.counters().decode_errors, 4u);
  EXPECT_EQ(PeakLevel(frame.data(), frame.size()), 0);
  EXPECT_EQ(mixer.counters().packets, dropped.packets + 4);
}

// A burst after a stall, then one packet a turn, as the sender keeps its
// pace: a quiet backlog is passed over within its length and the next
// words come with no more than the backlog bound's delay; a spoken backlog
// is played whole.
TEST(MediaVoiceMixer, ABacklogShortensThroughItsQuietFramesOnly) {
  struct Case {
    const char* what;
    int backlog_amplitude;
    uint64_t skipped_at_least, skipped_at_most;
  };
  const Case kCases[] = {{"quiet backlog", 0, 30, 40}, {"spoken backlog", 8000, 0, 0}};
  constexpr int kBacklog = 40;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    VoiceMixer mixer;
    mixer.AddMember("a");
    SentVoice voice(440, c.backlog_amplitude);
    std::vector<int16_t> frame(kVoiceFrameSamples);
    auto send = [&] {
      Json::Value header;
      std::vector<uint8_t> bytes;
      voice.Next(&header, &bytes);
      ASSERT_TRUE(mixer.Receive("a", header, bytes.data(), bytes.size()));
    };
    for (int i = 0; i < kBacklog; ++i) send();
    for (int i = 0; i < 2 * kBacklog; ++i) {
      send();
      mixer.MixNext(frame.data());
    }
    EXPECT_GE(mixer.counters().quiet_skipped, c.skipped_at_least);
    EXPECT_LE(mixer.counters().quiet_skipped, c.skipped_at_most);
    if (c.backlog_amplitude != 0) continue;
    // The sender goes on into a word: heard within the bound, not after
    // the whole burst.
    voice.amplitude = 8000;
    int turns = 0;
    do {
      send();
      mixer.MixNext(frame.data());
    } while (PeakLevel(frame.data(), frame.size()) == 0 && ++turns < kBacklog);
    EXPECT_LE(turns, JitterBuffer::kTargetFrames + 2);
  }
}

// A member whose packets stop now and then and come all at once after (a
// starved sender or link) plays without gaps once its jitter buffer has
// learnt how long the stops last: the backlog kept through its quiet frames
// covers the next stop, up to the buffer's bound.
TEST(MediaVoiceMixer, AMemberWhosePacketsStallNowAndThenPlaysWithoutGapsOnceLearnt) {
  struct Case {
    const char* what;
    int stall_turns;  // every 100 turns
    bool gaps_at_last;
  };
  const Case kCases[] = {{"steady", 0, false},
                         {"stalls of 160 ms", 8, false},
                         {"stalls of 200 ms", 10, false},
                         {"stalls longer than the bound", JitterBuffer::kMaxDepthFrames + 8, true}};
  constexpr int kTurns = 3000;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    VoiceMixer mixer;
    mixer.AddMember("a");
    SentVoice voice(440, 0);
    std::vector<int16_t> frame(kVoiceFrameSamples);
    std::vector<std::pair<Json::Value, std::vector<uint8_t>>> held;
    int gaps_at_last = 0;  // turns without the member's sound in the last third
    for (int turn = 0; turn < kTurns; ++turn) {
      held.emplace_back();
      voice.Next(&held.back().first, &held.back().second);
      if (turn % 100 >= c.stall_turns) {
        for (const auto& [header, bytes] : held) ASSERT_TRUE(mixer.Receive("a", header, bytes.data(), bytes.size()));
        held.clear();
      }
      if (!mixer.MixNext(frame.data()) && turn >= 2 * kTurns / 3) ++gaps_at_last;
    }
    EXPECT_EQ(gaps_at_last > 0, c.gaps_at_last) << gaps_at_last;
    EXPECT_EQ(mixer.counters().concealed, 0u);
  }
}

// A member's packets held back mid-tone, then coming all at once (a
// starved sender or link): a wait the buffer's depth covers is not heard; a
// longer one is filled in by the decoder, so the tone goes on with no hole;
// one longer than the fill's bound falls silent until the buffer has filled
// up again.
TEST(MediaVoiceMixer, AStallIsFilledInUpToItsBoundThenFallsSilent) {
  struct Case {
    const char* what;
    int stall_turns;
    uint64_t filled;
    bool silent_turns;
  };
  const Case kCases[] = {{"40 ms, within the depth", 2, 0, false},
                         {"80 ms", 4, 2, false},
                         {"100 ms", 5, JitterBuffer::kMaxFillFrames, false},
                         {"200 ms", 10, JitterBuffer::kMaxFillFrames, true}};
  constexpr int kAmplitude = 8000;
  constexpr int kStallAt = 20;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    VoiceMixer mixer;
    mixer.AddMember("a");
    SentVoice voice(440, kAmplitude);
    std::vector<int16_t> frame(kVoiceFrameSamples);
    std::vector<std::pair<Json::Value, std::vector<uint8_t>>> held;
    int silent_turns = 0;
    double weakest_played = kAmplitude;  // the tone's least amplitude in a turn of packets
    double weakest_filled = kAmplitude;  // in the first two turns filled in
    for (int turn = 0; turn < kStallAt + 30; ++turn) {
      held.emplace_back();
      voice.Next(&held.back().first, &held.back().second);
      if (turn < kStallAt || turn >= kStallAt + c.stall_turns) {
        for (const auto& [header, bytes] : held) ASSERT_TRUE(mixer.Receive("a", header, bytes.data(), bytes.size()));
        held.clear();
      }
      const uint64_t filled_before = mixer.counters().filled;
      const bool mixed = mixer.MixNext(frame.data());
      if (turn < 10) continue;  // the buffer fills up and the codec starts
      const uint64_t filled = mixer.counters().filled;
      if (!mixed) {
        ++silent_turns;
      } else if (filled > filled_before) {
        // The decoder's filling fades out over its turns.
        if (filled <= 2) weakest_filled = std::min(weakest_filled, ToneAmplitude(frame, 440));
      } else if (filled == 0) {
        weakest_played = std::min(weakest_played, ToneAmplitude(frame, 440));
      }
    }
    EXPECT_EQ(mixer.counters().filled, c.filled);
    EXPECT_EQ(silent_turns > 0, c.silent_turns) << silent_turns;
    EXPECT_GT(weakest_played, 0.9 * kAmplitude);
    EXPECT_GT(weakest_filled, 0.25 * kAmplitude) << "a hole in the tone";
    EXPECT_EQ(mixer.counters().concealed, 0u);
  }
}

// A 16 kHz 16-bit mono WAV of |samples|.
std::vector<uint8_t> Wav16k(const std::vector<int16_t>& samples) {
  auto u32 = [](std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [](std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
  };
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F'};
  u32(&wav, static_cast<uint32_t>(36 + samples.size() * 2));
  for (char c : std::string("WAVEfmt ")) wav.push_back(static_cast<uint8_t>(c));
  u32(&wav, 16);
  u16(&wav, 1);
  u16(&wav, 1);
  u32(&wav, 16000);
  u32(&wav, 32000);
  u16(&wav, 2);
  u16(&wav, 16);
  for (char c : std::string("data")) wav.push_back(static_cast<uint8_t>(c));
  u32(&wav, static_cast<uint32_t>(samples.size() * 2));
  for (int16_t s : samples) u16(&wav, static_cast<uint16_t>(s));
  return wav;
}

TEST(MediaVoiceMixer, TheFileMicrophonePlaysItsFileAt48kHzOnceThenSilence) {
  std::vector<int16_t> tone(16000);  // one second of 440 Hz at 16 kHz
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(10000 * std::sin(2 * kPi * 440 * i / 16000.0));
  const std::vector<uint8_t> wav = Wav16k(tone);
  auto voice = WavFileVoice::FromBytes(wav.data(), wav.size());
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->frames(), 50u);
  std::vector<int16_t> played, frame(kVoiceFrameSamples);
  for (int i = 0; i < 50; ++i) {
    voice->Next(frame.data());
    played.insert(played.end(), frame.begin(), frame.end());
  }
  EXPECT_NEAR(ToneAmplitude(played, 440), 10000, 500);
  voice->Next(frame.data());
  EXPECT_EQ(PeakLevel(frame.data(), frame.size()), 0);
  const std::vector<uint8_t> not_wav(64, 0x41);
  EXPECT_EQ(WavFileVoice::FromBytes(not_wav.data(), not_wav.size()), nullptr);
}

TEST(MediaVoiceMixer, AutomaticVolumeRaisesQuietSpeechAndLeavesSilence) {
  AutoGain gain;
  std::vector<int16_t> quiet(kVoiceFrameSamples), silence(kVoiceFrameSamples, 0);
  for (int frame = 0; frame < 200; ++frame) {
    for (int i = 0; i < kVoiceFrameSamples; ++i) quiet[i] = static_cast<int16_t>(1000 * std::sin(2 * kPi * 440 * i / kVoiceSampleRate));
    gain.Apply(quiet.data(), quiet.size());
  }
  EXPECT_GT(PeakLevel(quiet.data(), quiet.size()), 7000);
  gain.Apply(silence.data(), silence.size());
  EXPECT_EQ(PeakLevel(silence.data(), silence.size()), 0);
}

// A member that pauses in silence (DTX) sends almost nothing through it, and
// the mixer takes the silence for what it is: nothing filled in or
// concealed, and its next words heard within the buffer's depth.
TEST(MediaVoiceMixer, APausingMemberCostsAlmostNothingInSilenceAndComesBackAtOnce) {
  VoiceMixer mixer;
  mixer.AddMember("a");
  SentVoice voice(440, 8000, /*pauses=*/true);
  std::vector<int16_t> frame(kVoiceFrameSamples);
  int sent_in_silence = 0;
  int turns_to_words = -1;
  for (int turn = 0; turn < 250; ++turn) {
    const bool silence = turn >= 50 && turn < 200;
    voice.amplitude = silence ? 0 : 8000;
    Json::Value header;
    std::vector<uint8_t> bytes;
    voice.Next(&header, &bytes);
    if (!bytes.empty()) {
      ASSERT_TRUE(mixer.Receive("a", header, bytes.data(), bytes.size()));
      if (silence) ++sent_in_silence;
    }
    mixer.MixNext(frame.data());
    if (turn >= 200 && turns_to_words < 0 && PeakLevel(frame.data(), frame.size()) > 1000) {
      turns_to_words = turn - 200;
    }
  }
  EXPECT_LE(sent_in_silence, 150 / 10) << "a tenth of the packets at most";
  EXPECT_EQ(mixer.counters().concealed, 0u);
  EXPECT_EQ(mixer.counters().filled, 0u);
  EXPECT_GE(turns_to_words, 0);
  EXPECT_LE(turns_to_words, JitterBuffer::kTargetFrames + 2);
}

// A member's packets that are never played (no speaker started) are held up
// to the jitter buffer's bound, no more.
TEST(MediaVoiceMixer, PacketsNotPlayedDoNotPileUp) {
  VoiceMixer mixer;
  mixer.AddMember("a");
  const std::vector<uint8_t> bytes(protocol::AudioPacket::kMaxBytes, 0x42);
  for (uint32_t seq = 0; seq < 5000; ++seq) {
    Json::Value header(Json::objectValue);
    protocol::AudioPacket packet;
    packet.seq = seq;
    protocol::WriteAudioPacket(packet, &header);
    ASSERT_TRUE(mixer.Receive("a", header, bytes.data(), bytes.size()));
    ASSERT_LE(mixer.held_packets(), static_cast<size_t>(JitterBuffer::kMaxFrames));
  }
}

}  // namespace
}  // namespace localcloud::media
