// A started speaker that plays 20 ms frames of 48 kHz mono 16-bit sound as
// they are given: on the system's render device (winmm), or nowhere (the
// test speaker, for machines without one). A frame that finds every buffer
// still playing is dropped and counted rather than waited for. A device
// that refuses a frame or plays nothing of what it holds for kSilentLossTicks
// frames (unplugged, taken away) is lost: it plays nothing more. What it
// hands to the device goes to its playout tap too (the echo canceller's far
// end).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace localcloud::media {

class Speaker {
 public:
  // 5 s of frames.
  static constexpr int kSilentLossTicks = 250;

  virtual ~Speaker() = default;
  virtual void Play(const int16_t* pcm) = 0;
  uint64_t dropped() const { return dropped_; }
  bool lost() const { return lost_; }

  // Called on the playing thread with each frame (of this speaker) as the
  // device takes it. Set before the first Play.
  using PlayoutTap = std::function<void(const Speaker* speaker, const int16_t* pcm, size_t count)>;
  void SetPlayoutTap(PlayoutTap tap) { playout_tap_ = std::move(tap); }

  // Null when the device cannot be opened.
  static std::unique_ptr<Speaker> FromWaveOut(int device_index);
  static std::unique_ptr<Speaker> Silent();

 protected:
  uint64_t dropped_ = 0;
  std::atomic<bool> lost_{false};
  PlayoutTap playout_tap_;
};

}  // namespace localcloud::media
