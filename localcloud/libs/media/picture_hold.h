// Keeps the pictures of the other members of a call or room until the sound
// of the same moment plays, so that lips move with the voice: a picture
// taken at capture time T (on its sender's clock) is due once that sender's
// sound heard now was taken at T or later. A picture whose sender has no
// sound playing, or that carries no capture time, is due at once; none
// waits longer than kMaxHoldMs, and a member has at most
// kMaxPicturesPerMember waiting (the oldest goes first). When several of a
// member's pictures are due at once only the newest is given out: the
// others would only flash by. Safe to use from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "localcloud/libs/media/i420_frame.h"

namespace localcloud::media {

struct PictureHoldCounters {
  uint64_t held = 0;        // pictures handed in
  uint64_t shown = 0;       // given out
  uint64_t passed_over = 0; // due with a newer one of the same member, or pushed out
  uint64_t timed_out = 0;   // given out because they waited kMaxHoldMs
};

class PictureHold {
 public:
  // Longer than the deepest jitter buffer (200 ms) and a speaker's queue.
  static constexpr int64_t kMaxHoldMs = 400;
  static constexpr size_t kMaxPicturesPerMember = 8;

  struct Picture {
    std::string account;
    I420Frame frame;
    int64_t capture_ms = -1;     // on the sender's clock; -1: not known
    uint64_t packet_bytes = 0;   // of the packet it came in
    int64_t arrived_ms = 0;      // on this side's clock
  };

  // The capture time, on |account|'s clock, of its sound heard at |now_ms|
  // (VoiceMixer::SoundCaptureTime); false when it has none.
  using SoundClock = std::function<bool(const std::string& account, int64_t now_ms, int64_t* capture_ms)>;

  void Hold(Picture picture);
  // Moves the pictures due at |now_ms| into |due|, one a member at most.
  void TakeDue(int64_t now_ms, const SoundClock& sound_clock, std::vector<Picture>* due);
  // A member left, or a new session began.
  void Forget(const std::string& account);
  void Clear();

  size_t held() const;
  PictureHoldCounters counters() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<Picture>> waiting_;
  PictureHoldCounters counters_;
};

}  // namespace localcloud::media
