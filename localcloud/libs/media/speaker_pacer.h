// What a speaker with a queue of buffers on its device writes for each 20 ms
// frame it is given, so that the sound keeps a short, bounded delay. The
// frames come on their own clock, at the pace the device plays them, so a
// queue that filled once (a device slow to start, a stall) would stay full
// and the delay with it: quiet frames are left out while the queue holds
// the target or more, and silence is added while it holds less, which
// brings it back within a pause and never cuts speech. After running dry,
// a cushion of silence goes in: against the next frames coming a little
// late, one frame at first and one more each time it runs dry while playing
// (as on a busy machine), up to a bound. It goes in ahead of the frame when
// that is quiet, else at the next quiet frame: never inside a word.
#pragma once

#include <cstdint>

namespace localcloud::media {

class SpeakerPacer {
 public:
  struct Plan {
    int silence_before = 0;  // frames of silence written ahead of the frame
    bool write = true;       // whether the frame itself is written
  };

  static constexpr int kTargetFrames = 3;
  static constexpr int kMaxCushionFrames = 5;

  explicit SpeakerPacer(int target_frames = kTargetFrames, int max_cushion_frames = kMaxCushionFrames)
      : target_frames_(target_frames), max_cushion_frames_(max_cushion_frames) {}

  // |queued_frames|: the frames the device still holds to play.
  Plan Next(int queued_frames, const int16_t* pcm);

  uint64_t skipped() const { return skipped_; }

 private:
  const int target_frames_;
  const int max_cushion_frames_;
  int cushion_frames_ = 1;
  bool played_ = false;
  bool cushion_owed_ = false;  // ran dry in a word: the cushion goes in at its pause
  uint64_t skipped_ = 0;  // quiet frames left out to shorten the queue
};

}  // namespace localcloud::media
