#include "localcloud/libs/media/speaker_pacer.h"

#include <algorithm>

#include "localcloud/libs/media/opus_voice.h"
#include "localcloud/libs/media/pcm_level.h"

namespace localcloud::media {

SpeakerPacer::Plan SpeakerPacer::Next(int queued_frames, const int16_t* pcm) {
  Plan plan;
  const bool quiet = PeakLevel(pcm, kVoiceFrameSamples) == 0;
  if (queued_frames <= 0) {
    if (played_) cushion_frames_ = std::min(cushion_frames_ + 1, max_cushion_frames_);
    if (quiet) {
      plan.silence_before = cushion_frames_;
    } else {
      // Silence put in a word cuts it, and the device may only seem dry
      // (winmm under Wine gives a buffer back once the sound server has it):
      // the words go on at once, and the cushion waits for their pause.
      cushion_owed_ = true;
    }
  } else if (quiet) {
    int wanted = target_frames_ - 1;  // frames to be held ahead of this one
    if (cushion_owed_) {
      wanted = std::max(wanted, cushion_frames_);
      cushion_owed_ = false;
    } else if (queued_frames >= target_frames_) {
      ++skipped_;
      plan.write = false;
      return plan;
    }
    // A device playing faster than the frames come, or a cushion owed:
    // filled up in the pause, so that the next words do not run it dry.
    plan.silence_before = std::max(0, wanted - queued_frames);
  }
  played_ = true;
  return plan;
}

}  // namespace localcloud::media
