// The sound of the named test microphones, for machines without one and for
// tests: a tone that talks in bursts (two and a half seconds of a 440 Hz tone
// swelling and fading, then a second and a half of silence), and a WAV
// file's sound played once, then silence. Both give 48 kHz mono frames of
// kVoiceFrameSamples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "localcloud/libs/media/opus_voice.h"

namespace localcloud::media {

class VoiceSource {
 public:
  virtual ~VoiceSource() = default;
  virtual void Next(int16_t* pcm) = 0;
};

class ToneVoice : public VoiceSource {
 public:
  static constexpr double kHz = 440.0;
  static constexpr int kTalkFrames = 125;   // 2.5 s
  static constexpr int kPauseFrames = 75;   // 1.5 s

  void Next(int16_t* pcm) override;

 private:
  uint64_t frame_ = 0;
};

class WavFileVoice : public VoiceSource {
 public:
  // Null unless |bytes| hold a WAV file of PCM (wav_format.h).
  static std::unique_ptr<WavFileVoice> FromBytes(const uint8_t* bytes, size_t size);
  void Next(int16_t* pcm) override;
  // 20 ms frames until the file's sound ends.
  size_t frames() const { return (samples_.size() + kVoiceFrameSamples - 1) / kVoiceFrameSamples; }

 private:
  std::vector<int16_t> samples_;  // at 48 kHz, mono
  size_t position_ = 0;
};

}  // namespace localcloud::media
