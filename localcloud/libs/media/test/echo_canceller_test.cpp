// The echo canceller on made-up sound: a far end's speech played into a room
// that gives it back into the microphone after a delay, quieter and with a
// little reverberation. Once the canceller has found the delay and learned
// the room, the echo is at least 25 dB quieter; the near end's own words
// said over the far end's still come through. Also the playout ring it is
// fed through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "localcloud/libs/media/echo_canceller.h"
#include "localcloud/libs/media/playout_ring.h"

namespace localcloud::media {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = kVoiceSampleRate;

// Speech-like sound: voiced syllables (a wandering pitch with its
// harmonics, some breath) of 100 to 300 ms between pauses of 50 to 400 ms.
std::vector<int16_t> Talker(unsigned seed, double seconds, double pitch_hz, double peak) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<int16_t> out(static_cast<size_t>(seconds * kRate), 0);
  size_t at = static_cast<size_t>(uniform(random) * 0.2 * kRate);
  double phase = 0;
  while (at < out.size()) {
    const size_t length = static_cast<size_t>((0.1 + 0.2 * uniform(random)) * kRate);
    const double f0 = pitch_hz * (0.8 + 0.4 * uniform(random));
    const double loudness = peak * (0.5 + 0.5 * uniform(random));
    double breath = 0;
    for (size_t i = 0; i < length && at + i < out.size(); ++i) {
      const double envelope = std::sin(kPi * static_cast<double>(i) / static_cast<double>(length));
      phase += 2 * kPi * f0 * (1.0 + 0.05 * std::sin(2 * kPi * 3.0 * i / kRate)) / kRate;
      double v = 0;
      for (int k = 1; k <= 12; ++k) v += std::sin(k * phase) / k;
      breath = 0.9 * breath + 0.1 * (uniform(random) - 0.5);
      out[at + i] = static_cast<int16_t>(loudness * envelope * (0.5 * v + 2.0 * breath));
    }
    at += length + static_cast<size_t>((0.05 + 0.35 * uniform(random)) * kRate);
  }
  return out;
}

// The room: the far end's sound |delay_ms| later at |gain|, two reflections,
// a faint hiss.
std::vector<int16_t> Room(const std::vector<int16_t>& far, int delay_ms, double gain) {
  std::mt19937 random(7);
  std::normal_distribution<double> hiss(0.0, 20.0);
  std::vector<int16_t> near(far.size());
  const struct {
    int ms;
    double part;
  } kPaths[] = {{0, 1.0}, {7, 0.3}, {23, 0.12}};
  for (size_t n = 0; n < near.size(); ++n) {
    double v = hiss(random);
    for (const auto& path : kPaths) {
      const size_t lag = static_cast<size_t>((delay_ms + path.ms) * kRate / 1000);
      if (n >= lag) v += gain * path.part * far[n - lag];
    }
    near[n] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  return near;
}

double Energy(const std::vector<int16_t>& pcm, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
  return sum;
}

// How closely |b| follows |a| over [from, to): the best normalised
// correlation of the two with |b| up to 20 ms behind.
double BestMatch(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t from, size_t to) {
  double best = 0;
  for (size_t lag = 0; lag <= static_cast<size_t>(kRate / 50); ++lag) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t n = from; n + lag < to; ++n) {
      ab += static_cast<double>(a[n]) * b[n + lag];
      aa += static_cast<double>(a[n]) * a[n];
      bb += static_cast<double>(b[n + lag]) * b[n + lag];
    }
    if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
  }
  return best;
}

// Plays |far| to the canceller frame by frame as a speaker would, with the
// microphone's frame of the same moment; returns what the canceller sends.
std::vector<int16_t> PlayThrough(EchoCanceller* canceller, const std::vector<int16_t>& far, std::vector<int16_t> near) {
  const int speaker = 0;
  for (size_t at = 0; at + kVoiceFrameSamples <= near.size(); at += kVoiceFrameSamples) {
    canceller->AddPlayout(&speaker, far.data() + at, kVoiceFrameSamples);
    canceller->ProcessCapture(near.data() + at);
  }
  return near;
}

struct RoomCase {
  int delay_ms;
  double gain;
};

class EchoCancellerRoom : public ::testing::TestWithParam<RoomCase> {};

TEST_P(EchoCancellerRoom, TakesAwayTheEchoAndKeepsTheNearEndsWords) {
  constexpr double kConverge = 14.0, kEchoOnly = 20.0, kSeconds = 30.0;
  const std::vector<int16_t> far = Talker(1, kSeconds, 110, 12000);
  const std::vector<int16_t> words = Talker(2, kSeconds, 210, 6000);
  std::vector<int16_t> near = Room(far, GetParam().delay_ms, GetParam().gain);
  const size_t talk_from = static_cast<size_t>(kEchoOnly * kRate);
  for (size_t n = talk_from; n < near.size(); ++n) {
    near[n] = static_cast<int16_t>(std::clamp(near[n] + static_cast<int>(words[n]), -32768, 32767));
  }

  EchoCanceller canceller(true);
  const std::vector<int16_t> sent = PlayThrough(&canceller, far, near);

  // The echo alone, once learned.
  const size_t from = static_cast<size_t>(kConverge * kRate);
  const double erle_db = 10 * std::log10(Energy(near, from, talk_from) / Energy(sent, from, talk_from));
  // Both talking: what is sent follows the near end's words (the
  // suppressor's overlapping blocks hold them back a few milliseconds).
  const size_t talk = talk_from + kRate;
  const double match = BestMatch(words, sent, talk, sent.size());
  const double kept_db = 10 * std::log10(Energy(sent, talk, sent.size()) / Energy(words, talk, sent.size()));
  RecordProperty("erle_db", static_cast<int>(erle_db));
  std::printf("delay %d ms (estimated %d ms), ERLE %.1f dB, double talk: match %.2f, kept %.1f dB\n",
              GetParam().delay_ms, canceller.delay_ms(), erle_db, match, kept_db);
  EXPECT_GE(erle_db, 25.0);
  EXPECT_GE(match, 0.8);
  EXPECT_GE(kept_db, -6.0);
}

INSTANTIATE_TEST_SUITE_P(Rooms, EchoCancellerRoom,
                         ::testing::Values(RoomCase{40, 0.8}, RoomCase{150, 0.5}, RoomCase{450, 0.3}),
                         [](const ::testing::TestParamInfo<RoomCase>& room) {
                           return "Delay" + std::to_string(room.param.delay_ms) + "ms";
                         });

TEST(EchoCanceller, SwitchedOffSendsTheMicrophoneAsItIs) {
  const std::vector<int16_t> far = Talker(1, 2.0, 110, 12000);
  const std::vector<int16_t> near = Room(far, 100, 0.5);
  EchoCanceller canceller(false);
  EXPECT_EQ(PlayThrough(&canceller, far, near), near);
}

TEST(PlayoutRing, KeepsTheLastSecondsOfOneSpeakerInOrder) {
  PlayoutRing ring;
  const int first = 0, second = 0;
  std::vector<int16_t> frame(kVoiceFrameSamples);
  const size_t frames = PlayoutRing::kCapacity / kVoiceFrameSamples + 10;
  for (size_t f = 0; f < frames; ++f) {
    for (int i = 0; i < kVoiceFrameSamples; ++i) frame[i] = static_cast<int16_t>((f * kVoiceFrameSamples + i) % 30000);
    ring.Push(&first, frame.data(), frame.size());
    ring.Push(&second, frame.data(), frame.size());  // another speaker while the first plays: not heard
  }
  const uint64_t written = ring.written();
  ASSERT_EQ(written, frames * kVoiceFrameSamples);
  std::vector<int16_t> read(4);
  ring.Read(written - 2, read.data(), read.size());  // the last two, then two not written yet
  EXPECT_EQ(read, (std::vector<int16_t>{static_cast<int16_t>((written - 2) % 30000),
                                        static_cast<int16_t>((written - 1) % 30000), 0, 0}));
  ring.Read(0, read.data(), read.size());  // overwritten long ago
  EXPECT_EQ(read, std::vector<int16_t>(4, 0));
}

}  // namespace
}  // namespace localcloud::media
