/*
 * Removes the speaker's echo and steady noise from microphone frames with SpeexDSP. The speaker's
 * thread puts samples into the ring; the microphone's thread ties the two sample counts together,
 * feeds block loudness to the delay estimator, then cleans the frame block by block against the
 * matching stretch of the ring. The offset between the counts has to be settled before any block
 * is processed, because each block finds its far-end position through it.
 */
#include "localcloud/libs/media/echo_canceller.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace localcloud::media {

namespace {

constexpr int kSamplesPerMs = kVoiceSampleRate / 1000;
// The clocks' counts jump apart by this much (a speaker starting, a
// device's stall) before they are tied together afresh at once; smaller
// drifts are followed through a smoothed count, by steps of kDriftSamples.
constexpr int64_t kJumpSamples = 250 * kSamplesPerMs;
constexpr int64_t kDriftSamples = 20 * kSamplesPerMs;
constexpr double kOffsetSmoothing = 1.0 / 50;  // about a second of frames

// Root mean square, summed in double so that the squares cannot overflow. A count of 0 would
// divide zero by zero; the callers here pass whole blocks.
double Loudness(const int16_t* pcm, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
  return std::sqrt(sum / static_cast<double>(count));
}

}  // namespace

bool EchoCanceller::SwitchedOnByEnvironment() {
  const char* value = std::getenv("VEL_ECHO_CANCELLER");
  return value && std::strcmp(value, "on") == 0;
}

// When disabled, both Speex states stay null, so the processing methods return before they reach
// them.
EchoCanceller::EchoCanceller(bool enabled)
    : enabled_(enabled), far_block_(kBlockSamples), out_block_(kBlockSamples) {
  if (!enabled_) return;
  echo_ = speex_echo_state_init(kBlockSamples, kTailMs * kSamplesPerMs);
  int rate = kVoiceSampleRate;
  speex_echo_ctl(echo_, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
  preprocess_ = speex_preprocess_state_init(kBlockSamples, kVoiceSampleRate);
  int on = 1;
  speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_DENOISE, &on);
  // What the filter leaves of the echo is suppressed by the noise
  // suppressor, which learns it from the echo state.
  speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_ECHO_STATE, echo_);
}

// The preprocessor goes first because it holds a pointer to the echo state.
EchoCanceller::~EchoCanceller() {
  if (preprocess_) speex_preprocess_state_destroy(preprocess_);
  if (echo_) speex_echo_state_destroy(echo_);
}

void EchoCanceller::AddPlayout(const void* speaker, const int16_t* pcm, size_t count) {
  if (!enabled_) return;
  // Taken before the push, which moves the count on, so the dump gets the position of the first
  // new sample.
  const uint64_t written = ring_.written();
  if (ring_.Push(speaker, pcm, count)) dump_.Far(pcm, count, written);
}

int EchoCanceller::delay_blocks() const {
  const int estimated = estimator_.delay_blocks();
  // A negative estimate means none yet; the default is then 80 / 10 = 8 blocks.
  return estimated >= 0 ? estimated : kDefaultDelayMs / 10;
}

int EchoCanceller::delay_ms() const { return delay_blocks() * 10; }

void EchoCanceller::Align(uint64_t written) {
  const int64_t offset = static_cast<int64_t>(written) - static_cast<int64_t>(near_samples_);
  if (!aligned_ || std::llabs(offset - offset_) > kJumpSamples) {
    aligned_ = true;
    offset_ = offset;
    smoothed_offset_ = static_cast<double>(offset);
    return;
  }
  smoothed_offset_ += (static_cast<double>(offset) - smoothed_offset_) * kOffsetSmoothing;
  // A lasting shift of 30 ms closes by 1/50 of the remaining gap per frame, so it passes the 20 ms
  // threshold after about 55 frames. Single late or early frames hardly move the offset, which
  // would otherwise disturb the adaptive filter.
  if (std::fabs(smoothed_offset_ - static_cast<double>(offset_)) > kDriftSamples) {
    offset_ = std::llround(smoothed_offset_);
  }
}

void EchoCanceller::TakeFarLoudness(uint64_t written) {
  const uint64_t complete = written / kBlockSamples;
  const uint64_t held = PlayoutRing::kCapacity / kBlockSamples;
  // Skips blocks the ring no longer holds. If it held 100 blocks, with 250 complete and 120 taken,
  // reading would resume at 150. The comparison keeps the unsigned subtraction from wrapping.
  uint64_t block = std::max(far_blocks_taken_, complete > held ? complete - held : 0);
  for (; block < complete; ++block) {
    ring_.Read(block * kBlockSamples, far_block_.data(), kBlockSamples);
    estimator_.AddFar(block, Loudness(far_block_.data(), kBlockSamples));
  }
  far_blocks_taken_ = complete;
}

void EchoCanceller::ProcessCapture(int16_t* pcm) {
  if (!enabled_) return;
  const uint64_t written = ring_.written();
  Align(written);
  TakeFarLoudness(written);
  // Recorded before the loop below overwrites pcm with the cleaned sound.
  dump_.Near(pcm, kVoiceFrameSamples, near_samples_, static_cast<int64_t>(near_samples_) + offset_,
             static_cast<int64_t>(delay_blocks()) * kBlockSamples, static_cast<int64_t>(written));
  // The frame length must be a multiple of the block length, or the last block would run past the
  // frame.
  for (int start = 0; start < kVoiceFrameSamples; start += kBlockSamples) ProcessBlock(pcm + start);
  dump_.Sent(pcm, kVoiceFrameSamples);
}

void EchoCanceller::ProcessBlock(int16_t* near) {
  // The speaker's sample played at the same moment as this block's first.
  const int64_t now = static_cast<int64_t>(near_samples_) + offset_;
  // Clamped at 0 before the cast, since a negative position would become a huge block number.
  estimator_.AddNear(Loudness(near, kBlockSamples), static_cast<uint64_t>(std::max<int64_t>(now, 0)) / kBlockSamples);
  // With a delay of 80 ms and a lead of 40 ms this reads 40 ms behind now, so the 200 ms filter
  // covers echo delays from about 40 to 240 ms.
  const int64_t from = now - static_cast<int64_t>(delay_blocks()) * kBlockSamples + kLeadMs * kSamplesPerMs;
  if (from >= 0) {
    ring_.Read(static_cast<uint64_t>(from), far_block_.data(), kBlockSamples);
  } else {
    std::fill(far_block_.begin(), far_block_.end(), 0);
    const int64_t held = from + kBlockSamples;
    // Part of the block lies before the speaker's first sample. With from = -100, the first 100
    // samples stay silent and the rest is read from ring position 0.
    if (held > 0) ring_.Read(0, far_block_.data() - from, static_cast<size_t>(held));
  }
  speex_echo_cancellation(echo_, near, far_block_.data(), out_block_.data());
  speex_preprocess_run(preprocess_, out_block_.data());
  std::copy(out_block_.begin(), out_block_.end(), near);
  // Advancing per block moves the next block's far-end position on by 10 ms while the offset stays
  // fixed.
  near_samples_ += kBlockSamples;
}

}  // namespace localcloud::media
