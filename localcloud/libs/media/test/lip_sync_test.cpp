// Lips in time with the voice, measured through the library's own receive
// path in one process on a simulated clock: a sender's synthetic camera
// flashes white and its test-tone microphone clicks at the same moments,
// both stamped on the sender's one clock; the packets reach the receiver
// late by differing amounts (sound jittered by up to 60 ms, pictures
// sooner); the receiver mixes a frame every 20 ms into a speaker queue of
// 60 ms and holds each decoded picture until its sender's sound of the same
// moment is heard. The offset between the flash painted and the click heard
// stays within 45 ms; shown on arrival instead, the flash is far ahead.
#include <gtest/gtest.h>

#include <json/value.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numeric>
#include <vector>

#include "localcloud/libs/media/picture_hold.h"
#include "localcloud/libs/media/video_inbox.h"
#include "localcloud/libs/media/video_sender.h"
#include "localcloud/libs/media/voice_mixer.h"
#include "localcloud/protocol/audio_packet.h"

namespace localcloud::media {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFps = 15;
constexpr int64_t kTickMs = 20;
constexpr int64_t kSpeakerQueueMs = 60;
constexpr int64_t kEveryMs = 1000;  // a flash and a click each second, on a camera frame
constexpr int64_t kRunMs = 8000;
constexpr int kClickPeak = 20000;

struct Arrival {
  bool picture;
  Json::Value header;
  std::vector<uint8_t> bytes;
};

// The flash painted minus the click heard, per moment, in ms.
std::vector<int64_t> MeasureOffsets(int hum_amplitude, bool hold_pictures) {
  uint32_t random = 12345;
  auto next_random = [&random](int below) {
    random = random * 1103515245u + 12345u;
    return static_cast<int>((random >> 16) % static_cast<uint32_t>(below));
  };
  // The sender: everything it sends, by the receiver's arrival time.
  std::multimap<int64_t, Arrival> link;
  OpusVoiceEncoder voice;
  uint32_t voice_seq = 0;
  VideoSender camera(kFps);
  std::vector<uint8_t> i420(I420Frame::SizeOf(kWidth, kHeight));
  for (int64_t t = 0; t < kRunMs; t += kTickMs) {
    std::vector<int16_t> pcm(kVoiceFrameSamples);
    const bool click = t % kEveryMs == 0 && t > 0;
    for (int i = 0; i < kVoiceFrameSamples; ++i) {
      const double s = static_cast<double>(t) / 1000 + static_cast<double>(i) / kVoiceSampleRate;
      pcm[i] = static_cast<int16_t>(click ? kClickPeak * std::sin(2 * kPi * 1000 * s)
                                          : hum_amplitude * std::sin(2 * kPi * 200 * s));
    }
    protocol::AudioPacket header;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(voice.Encode(pcm.data(), &bytes, &header.pause));
    header.seq = voice_seq++;
    header.capture_ms = t;
    if (!bytes.empty()) {
      Arrival a{false, Json::Value(Json::objectValue), std::move(bytes)};
      protocol::WriteAudioPacket(header, &a.header);
      link.emplace(t + kTickMs + 20 + next_random(60), std::move(a));
    }
  }
  for (int frame = 0; frame * 1000 / kFps < kRunMs; ++frame) {
    const int64_t t = static_cast<int64_t>(frame) * 1000 / kFps;
    const bool flash = frame * 1000 % (kFps * kEveryMs) == 0 && t > 0;
    std::fill(i420.begin(), i420.begin() + kWidth * kHeight, static_cast<uint8_t>(flash ? 235 : 16));
    std::fill(i420.begin() + kWidth * kHeight, i420.end(), static_cast<uint8_t>(128));
    protocol::VideoPacket header;
    Vp8Encoder::Packet packet;
    if (!camera.Encode(i420.data(), kWidth, kHeight, t, &header, &packet)) continue;
    header.capture_ms = t;
    Arrival a{true, Json::Value(Json::objectValue), std::move(packet.bytes)};
    protocol::WriteVideoPacket(header, &a.header);
    link.emplace(t + 10 + next_random(20), std::move(a));
  }

  // The receiver.
  VoiceMixer mixer;
  mixer.AddMember("a");
  VideoInbox inbox;
  inbox.AddMember("a");
  PictureHold hold;
  const PictureHold::SoundClock sound_clock = [&](const std::string& account, int64_t now, int64_t* heard) {
    return mixer.SoundCaptureTime(account, now, heard);
  };
  std::vector<int64_t> clicks_heard, flashes_painted;
  bool was_bright = false;
  auto paint = [&](int64_t now) {
    std::vector<PictureHold::Picture> due;
    hold.TakeDue(now, sound_clock, &due);
    for (const auto& picture : due) {
      const bool bright = picture.frame.data[0] > 128;
      if (bright && !was_bright) flashes_painted.push_back(now);
      was_bright = bright;
    }
  };
  std::vector<int16_t> pcm(kVoiceFrameSamples);
  bool was_loud = false;
  auto it = link.begin();
  for (int64_t now = 0; now < kRunMs + 1000; ++now) {
    for (; it != link.end() && it->first <= now; ++it) {
      const Arrival& a = it->second;
      if (!a.picture) {
        mixer.Receive("a", a.header, a.bytes.data(), a.bytes.size());
        continue;
      }
      I420Frame picture;
      bool ask_key = false;
      int64_t capture_ms = -1;
      if (!inbox.Receive("a", a.header, a.bytes.data(), a.bytes.size(), now, &picture, &ask_key, &capture_ms)) continue;
      hold.Hold({"a", std::move(picture), hold_pictures ? capture_ms : -1, a.bytes.size(), now});
      paint(now);
    }
    if (now % kTickMs != 0) continue;
    const int64_t heard_at = now + kSpeakerQueueMs;
    mixer.MixNext(pcm.data(), heard_at);
    int peak = 0;
    for (int16_t v : pcm) peak = std::max(peak, std::abs(static_cast<int>(v)));
    const bool loud = peak > kClickPeak / 2;
    if (loud && !was_loud) clicks_heard.push_back(heard_at);
    was_loud = loud;
    paint(now);
  }
  EXPECT_EQ(clicks_heard.size(), static_cast<size_t>(kRunMs / kEveryMs - 1));
  EXPECT_EQ(flashes_painted.size(), clicks_heard.size());
  std::vector<int64_t> offsets;
  for (size_t i = 0; i < std::min(clicks_heard.size(), flashes_painted.size()); ++i) {
    offsets.push_back(flashes_painted[i] - clicks_heard[i]);
  }
  return offsets;
}

TEST(MediaLipSync, AFlashIsPaintedWithinFortyFiveMillisecondsOfItsClick) {
  struct Case {
    const char* what;
    int hum_amplitude;  // the sound between the clicks
  };
  const Case kCases[] = {{"clicks in a steady sound", 1500}, {"clicks out of silence (the sender pauses)", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<int64_t> held = MeasureOffsets(c.hum_amplitude, true);
    const std::vector<int64_t> on_arrival = MeasureOffsets(c.hum_amplitude, false);
    ASSERT_FALSE(held.empty());
    ASSERT_FALSE(on_arrival.empty());
    for (int64_t offset : held) EXPECT_LE(std::abs(offset), 45) << offset;
    const double mean_held = std::accumulate(held.begin(), held.end(), 0.0) / static_cast<double>(held.size());
    const double mean_arrival =
        std::accumulate(on_arrival.begin(), on_arrival.end(), 0.0) / static_cast<double>(on_arrival.size());
    std::printf("lip sync, %s: flash minus click %.0f ms held (worst %lld), %.0f ms shown on arrival\n", c.what,
                mean_held, static_cast<long long>(*std::max_element(held.begin(), held.end(), [](int64_t a, int64_t b) {
                  return std::abs(a) < std::abs(b);
                })),
                mean_arrival);
    // The measurement sees what it is for: shown on arrival, the flash is early.
    EXPECT_LT(mean_arrival, -45);
  }
}

}  // namespace
}  // namespace localcloud::media
