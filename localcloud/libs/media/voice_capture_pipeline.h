// This side's sound on its way out, run on the microphone's thread for each
// 20 ms frame, in this order:
//   1. the frame processor (noise suppression, echo cancellation against
//      what the speaker played), when one is set;
//   2. the automatic volume (AutoGain), when on, then the capture volume;
//   3. the loudness for the volume events;
//   4. in a session where this side speaks: Opus (VoiceSender) and the send
//      queue, which the link's sends never hold up.
// Prepare runs steps 1 to 3 into the caller's frame, as it is sent (for the
// audio callback and the recording); Send runs step 4 on it. Either may run
// on two microphones' threads at once (one replacing the other).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "localcloud/libs/media/auto_gain.h"
#include "localcloud/libs/media/media_send_queue.h"
#include "localcloud/libs/media/voice_sender.h"

namespace localcloud::media {

class VoiceCapturePipeline {
 public:
  // Changes the frame in place (kVoiceFrameSamples samples); on the
  // microphone's thread.
  using FrameProcessor = std::function<void(int16_t* pcm, size_t count)>;

  explicit VoiceCapturePipeline(MediaSendQueue* queue) : queue_(queue) {}

  void SetFrameProcessor(FrameProcessor processor);
  // Steps 1 to 3 from |pcm| into |frame| (kVoiceFrameSamples each; they may
  // be the same). |counts_level| false leaves the loudness alone (this side
  // only listens).
  void Prepare(const int16_t* pcm, double volume, bool auto_volume, bool counts_level, int16_t* frame);
  // Step 4 for a prepared frame, into the stream of |session_id| (a new
  // session starts a fresh encoder), stamped with |captured_ms| (when the
  // frame began, on the media clock); false when nothing was queued.
  bool Send(const int16_t* frame, uint64_t session_id, int64_t channel_id, int64_t captured_ms);
  // The loudest sample prepared since the last call (0 to 32767).
  int TakeLevel();

 private:
  MediaSendQueue* const queue_;
  std::mutex mutex_;  // one frame at a time, and the level for the volume events
  FrameProcessor processor_;
  AutoGain auto_gain_;
  VoiceSender sender_;
  uint64_t session_id_ = 0;  // the session sender_'s stream belongs to
  int level_ = 0;
};

}  // namespace localcloud::media
