/*
 * Two sources of 20 ms voice frames, each holding its own place and moving on by one frame per
 * Next call. ToneVoice computes its samples from a frame counter, while WavFileVoice mixes the
 * file to mono and resamples it once in FromBytes, so its Next only copies and pads.
 */
#include "localcloud/libs/media/test_voices.h"

#include <algorithm>
#include <cmath>

#include "localcloud/libs/media/opus_voice.h"
#include "localcloud/protocol/wav_format.h"

namespace localcloud::media {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

void ToneVoice::Next(int16_t* pcm) {
  const uint64_t cycle = static_cast<uint64_t>(kTalkFrames + kPauseFrames);
  const uint64_t in_cycle = frame_ % cycle;
  if (in_cycle >= static_cast<uint64_t>(kTalkFrames)) {
    std::fill(pcm, pcm + kVoiceFrameSamples, static_cast<int16_t>(0));
  } else {
    for (int i = 0; i < kVoiceFrameSamples; ++i) {
      const double t = static_cast<double>(in_cycle * kVoiceFrameSamples + i) / kVoiceSampleRate;
      // Half a sine over the 2.5 s burst: 0 at the start, full at 1.25 s, near 0 at the end, so
      // bursts begin and end without a click.
      const double swell = std::sin(kPi * t / (kTalkFrames * 0.02));
      pcm[i] = static_cast<int16_t>(12000.0 * swell * std::sin(2 * kPi * kHz * t));
    }
  }
  ++frame_;
}

std::unique_ptr<WavFileVoice> WavFileVoice::FromBytes(const uint8_t* bytes, size_t size) {
  protocol::WavPcm wav;
  if (!bytes || !protocol::ParseWavPcm(bytes, size, &wav)) return nullptr;
  const size_t block = static_cast<size_t>(wav.BlockAlign());
  const size_t count = wav.data_bytes / block;
  // Mono samples at the file's rate.
  std::vector<double> mono(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* at = bytes + wav.data_offset + i * block;
    double sum = 0;
    for (int c = 0; c < wav.channels; ++c) {
      // 8-bit WAV samples are unsigned around 128 and are widened to the 16-bit scale: 255 becomes
      // 127 * 256 = 32512. The other branch reads little-endian byte pairs.
      sum += wav.bits_per_sample == 8 ? (static_cast<int>(at[c]) - 128) * 256.0
                                      : static_cast<int16_t>(at[2 * c] | at[2 * c + 1] << 8);
    }
    mono[i] = sum / wav.channels;
  }
  auto voice = std::make_unique<WavFileVoice>();
  // A file with no samples still gives a voice, one that plays only silence. Leaving here also
  // keeps count - 1 below from wrapping round.
  if (count == 0) return voice;
  // To 48 kHz by straight lines between the samples: enough for speech.
  const double step = static_cast<double>(wav.sample_rate) / kVoiceSampleRate;
  // Counts the output positions up to the last input sample: 3 samples at 24 kHz give step 0.5 and
  // 2 / 0.5 + 1 = 5.
  const size_t out = static_cast<size_t>(static_cast<double>(count - 1) / step) + 1;
  voice->samples_.resize(out);
  for (size_t i = 0; i < out; ++i) {
    const double at = static_cast<double>(i) * step;
    const size_t left = std::min(static_cast<size_t>(at), count - 1);
    const size_t right = std::min(left + 1, count - 1);
    const double f = at - static_cast<double>(left);
    voice->samples_[i] = static_cast<int16_t>(std::clamp(mono[left] * (1 - f) + mono[right] * f, -32768.0, 32767.0));
  }
  return voice;
}

void WavFileVoice::Next(int16_t* pcm) {
  // position_ never passes the end, so the subtraction cannot wrap; once all is played n is 0 and
  // the whole frame is silence.
  const size_t n = std::min<size_t>(kVoiceFrameSamples, samples_.size() - position_);
  std::copy(samples_.begin() + static_cast<std::ptrdiff_t>(position_),
            samples_.begin() + static_cast<std::ptrdiff_t>(position_ + n), pcm);
  std::fill(pcm + n, pcm + kVoiceFrameSamples, static_cast<int16_t>(0));
  position_ += n;
}

}  // namespace localcloud::media
