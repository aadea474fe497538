// The speaker's queue against a fake device that plays on its own clock:
// a device slow to start, one that stalls and then takes a burst, and one
// drifting slower or faster than the frames come. Every spoken frame is
// played, in order; the queue comes back to its target within each pause;
// a queue run dry gets its growing cushion of silence, never inside a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

#include "localcloud/libs/media/opus_voice.h"
#include "localcloud/libs/media/speaker_pacer.h"

namespace localcloud::media {
namespace {

constexpr int kQueueBuffers = 25;  // as the winmm speaker
constexpr int kWordFrames = 15;    // 300 ms of speech, then as long a pause
constexpr int kTicks = 600;

// The frames the device holds; a spoken frame carries its number, silence -1.
struct FakeDevice {
  std::deque<int> queue;
  std::vector<int> played_speech;
  uint64_t dropped = 0;

  void Write(int frame) {
    if (static_cast<int>(queue.size()) >= kQueueBuffers) {
      ++dropped;
      return;
    }
    queue.push_back(frame);
  }
  void Consume(int frames) {
    for (; frames > 0 && !queue.empty(); --frames) {
      if (queue.front() >= 0) played_speech.push_back(queue.front());
      queue.pop_front();
    }
  }
};

struct DeviceCase {
  const char* name;
  // Frames the device plays at a tick of the frame clock.
  std::function<int(int tick)> consumed;
};

// Runs words and pauses through the pacer into |device| and returns the
// deepest queue seen at the end of each pause.
int PlayWords(const DeviceCase& c, FakeDevice* device, int* spoken) {
  SpeakerPacer pacer;
  const std::vector<int16_t> silence(kVoiceFrameSamples, 0);
  const std::vector<int16_t> speech(kVoiceFrameSamples, 8000);
  int deepest_after_pause = 0;
  for (int tick = 0; tick < kTicks; ++tick) {
    device->Consume(c.consumed(tick));
    const bool speaking = (tick / kWordFrames) % 2 == 1;
    if (!speaking && tick % kWordFrames == kWordFrames - 1 && tick > 4 * kWordFrames) {
      deepest_after_pause = std::max(deepest_after_pause, static_cast<int>(device->queue.size()));
    }
    const SpeakerPacer::Plan plan =
        pacer.Next(static_cast<int>(device->queue.size()), speaking ? speech.data() : silence.data());
    for (int i = 0; i < plan.silence_before; ++i) device->Write(-1);
    if (plan.write) device->Write(speaking ? (*spoken)++ : -1);
  }
  device->Consume(kQueueBuffers);
  return deepest_after_pause;
}

TEST(SpeakerPacer, KeepsTheQueueNearItsTargetAndPlaysEverySpokenFrame) {
  const DeviceCase cases[] = {
      {"steady", [](int) { return 1; }},
      {"slow to start", [](int tick) { return tick < 40 ? tick % 4 == 0 : 1; }},
      {"stalls in a word, then takes a burst",
       [](int tick) { return tick % 150 == 40 ? 0 : tick % 150 > 40 && tick % 150 < 50 ? 0 : tick % 150 == 50 ? 11 : 1; }},
      {"drifts slower", [](int tick) { return tick % 7 == 3 ? 0 : 1; }},
      {"drifts faster", [](int tick) { return tick % 7 == 3 ? 2 : 1; }},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevice device;
    int spoken = 0;
    const int deepest = PlayWords(c, &device, &spoken);
    EXPECT_LE(deepest, SpeakerPacer::kTargetFrames);
    EXPECT_EQ(device.dropped, 0u);
    ASSERT_EQ(static_cast<int>(device.played_speech.size()), spoken);
    for (int i = 0; i < spoken; ++i) ASSERT_EQ(device.played_speech[i], i);
  }
}

TEST(SpeakerPacer, RunningDryPutsAGrowingCushionOfSilenceInTheNextPause) {
  SpeakerPacer pacer;
  const std::vector<int16_t> speech(kVoiceFrameSamples, 8000);
  const std::vector<int16_t> silence(kVoiceFrameSamples, 0);
  const int expected[] = {1, 2, 3, 4, 5, 5};
  for (int cushion : expected) {
    const SpeakerPacer::Plan plan = pacer.Next(0, silence.data());
    EXPECT_EQ(plan.silence_before, cushion);
    EXPECT_TRUE(plan.write);
  }
  // Run dry in a word, the words go on at once; the cushion comes with the
  // next quiet frame, and once.
  SpeakerPacer in_words;
  in_words.Next(1, speech.data());
  for (int i = 0; i < 2; ++i) {
    const SpeakerPacer::Plan plan = in_words.Next(0, speech.data());
    EXPECT_EQ(plan.silence_before, 0);
    EXPECT_TRUE(plan.write);
  }
  EXPECT_EQ(in_words.Next(1, speech.data()).silence_before, 0);
  const SpeakerPacer::Plan pause = in_words.Next(1, silence.data());
  EXPECT_TRUE(pause.write);
  EXPECT_EQ(1 + pause.silence_before, 3) << "the cushion grown by the two times it ran dry";
  EXPECT_FALSE(in_words.Next(SpeakerPacer::kTargetFrames + 1, silence.data()).write);
  // Speech is never left out, however deep the queue, nor padded; quiet
  // frames top a short queue up to the target and are left out from it on.
  EXPECT_TRUE(pacer.Next(kQueueBuffers, speech.data()).write);
  EXPECT_EQ(pacer.Next(1, speech.data()).silence_before, 0);
  const SpeakerPacer::Plan topped_up = pacer.Next(1, silence.data());
  EXPECT_TRUE(topped_up.write);
  EXPECT_EQ(1 + topped_up.silence_before + 1, SpeakerPacer::kTargetFrames);
  EXPECT_FALSE(pacer.Next(SpeakerPacer::kTargetFrames, silence.data()).write);
  EXPECT_EQ(pacer.skipped(), 1u);
}

}  // namespace
}  // namespace localcloud::media
