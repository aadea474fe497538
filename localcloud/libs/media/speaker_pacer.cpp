#include "localcloud/libs/media/speaker_pacer.h"

#include <algorithm>

#include "localcloud/libs/media/opus_voice.h"
#include "localcloud/libs/media/pcm_level.h"

namespace localcloud::media {

SpeakerPacer::Plan SpeakerPacer::Next(int queued_frames, const int16_t* pcm) {
  Plan plan;
  if (queued_frames <= 0) {
    if (played_) cushion_frames_ = std::min(cushion_frames_ + 1, max_cushion_frames_);
    plan.silence_before = cushion_frames_;
  } else if (PeakLevel(pcm, kVoiceFrameSamples) == 0) {
    if (queued_frames >= target_frames_) {
      ++skipped_;
      plan.write = false;
      return plan;
    }
    // A device playing faster than the frames come: filled up in the pause,
    // so that the next words do not run it dry.
    plan.silence_before = target_frames_ - 1 - queued_frames;
  }
  played_ = true;
  return plan;
}

}  // namespace localcloud::media
