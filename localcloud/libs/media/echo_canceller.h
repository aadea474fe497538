// Cleans the microphone's sound of what this side's speaker plays (echo
// cancellation) and of steady background noise (noise suppression), with
// SpeexDSP: without headphones every member who may speak would otherwise
// send the room's sound back to everybody a moment later, and the automatic
// gain after it would raise it further.
//
// Only for microphones that stand in a room: a made-up test sound (a steady
// tone) would be taken for noise, and for the echo of other members' same
// tone.
//
// The speaker's sound comes in as it is handed to the device (AddPlayout,
// the far end) and is kept in a ring; each microphone frame (the near end)
// is cleaned in 10 ms blocks against the far end played the echo's delay
// earlier. The delay is what the device's queue, the system's sound path
// and the room add up to: the two clocks are tied together by the samples
// each has counted, and the delay between them is estimated from the sound
// itself (echo_delay_estimator.h). The adaptive filter covers a margin on
// either side of the estimate and the room's reverberation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "localcloud/libs/media/echo_delay_estimator.h"
#include "localcloud/libs/media/echo_dump.h"
#include "localcloud/libs/media/opus_voice.h"
#include "localcloud/libs/media/playout_ring.h"

struct SpeexEchoState_;
struct SpeexPreprocessState_;

namespace localcloud::media {

class EchoCanceller {
 public:
  static constexpr int kBlockSamples = kVoiceSampleRate / 100;  // 10 ms
  static constexpr int kTailMs = 200;         // the adaptive filter's length
  static constexpr int kLeadMs = 40;          // of it, before the estimated delay
  static constexpr int kDefaultDelayMs = 80;  // until one is estimated

  // Off, the microphone's sound passes untouched.
  explicit EchoCanceller(bool enabled);
  ~EchoCanceller();
  EchoCanceller(const EchoCanceller&) = delete;
  EchoCanceller& operator=(const EchoCanceller&) = delete;

  // Whether the environment switches it on (VEL_ECHO_CANCELLER=on): on
  // Wine's sound path it still garbles the words of a call, so the library
  // runs without it unless asked.
  static bool SwitchedOnByEnvironment();

  // From the speaker's thread: |count| samples as |speaker| hands them to
  // its device (one speaker is heard at a time, playout_ring.h).
  void AddPlayout(const void* speaker, const int16_t* pcm, size_t count);
  // From the microphone's thread: one frame of kVoiceFrameSamples, cleaned
  // in place.
  void ProcessCapture(int16_t* pcm);

  bool enabled() const { return enabled_; }
  // The echo's delay in use, from the moment a sample is handed to the
  // speaker to the moment the microphone gives it back.
  int delay_ms() const;

 private:
  void Align(uint64_t written);
  void TakeFarLoudness(uint64_t written);
  void ProcessBlock(int16_t* near);
  int delay_blocks() const;

  const bool enabled_;
  PlayoutRing ring_;
  EchoDelayEstimator estimator_;
  SpeexEchoState_* echo_ = nullptr;
  SpeexPreprocessState_* preprocess_ = nullptr;
  uint64_t near_samples_ = 0;  // microphone samples processed
  // Speaker samples written minus microphone samples taken, as used
  // (changed only when the clocks drift apart), and as last smoothed.
  bool aligned_ = false;
  int64_t offset_ = 0;
  double smoothed_offset_ = 0;
  uint64_t far_blocks_taken_ = 0;
  std::vector<int16_t> far_block_;
  std::vector<int16_t> out_block_;
  EchoDump dump_;
};

}  // namespace localcloud::media
