// A started microphone: 48 kHz mono 16-bit sound handed on in 20 ms frames
// (kVoiceFrameSamples) on the microphone's own thread, from the system's
// capture device (winmm) or from a VoiceSource paced by a clock (the test
// microphones). Stops when destroyed, after its thread has ended (however
// long the hook running takes); never destroyed from its hooks. A system
// device that fails, or gives nothing for kSilentLossMs once it has given sound (unplugged, taken
// away), is reported lost once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "localcloud/libs/media/test_voices.h"

namespace localcloud::media {

class Microphone {
 public:
  using FrameHook = std::function<void(const int16_t* pcm)>;
  // On the microphone's thread, once, when the device went away; the owner
  // ends the microphone from another thread.
  using LostHook = std::function<void()>;
  static constexpr int kSilentLossMs = 3000;

  virtual ~Microphone() = default;

  // Null when the device cannot be opened.
  static std::unique_ptr<Microphone> FromWaveIn(int device_index, FrameHook hook, LostHook on_lost = nullptr);
  static std::unique_ptr<Microphone> FromSource(std::unique_ptr<VoiceSource> source, FrameHook hook);
};

}  // namespace localcloud::media
