// This side's pictures on their way out, run on the thread that gives them
// (the camera's, or the caller's for shared frames), one at a time: fitted
// into the video quality's size (libyuv, keeping the proportions and even
// sides), VP8-encoded (VideoSender, timed on a steady clock) and put on the
// send queue. At most kMaxFramesInFlight pictures wait in the queue or are
// sent and unanswered: beyond that a picture is skipped before it is
// encoded, so that a slow link gets fewer pictures rather than late ones.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "localcloud/libs/media/media_send_queue.h"
#include "localcloud/libs/media/video_sender.h"

namespace localcloud::media {

class VideoSendPipeline {
 public:
  static constexpr int kMaxFramesInFlight = 3;

  VideoSendPipeline(int fps, MediaSendQueue* queue) : queue_(queue), sender_(fps) {}

  // The largest size a quality setting sends (0 to 6); 0 x 0 keeps the
  // picture's own size.
  static void QualityLimit(int quality, int* width, int* height);
  // The size a width x height picture is sent at under |quality|.
  static void FitQuality(int quality, int width, int height, int* out_width, int* out_height);

  // Sends one I420 picture into the stream of |session_id| (a new session
  // starts a new stream); false when it was skipped or not queued.
  bool Send(const uint8_t* i420, int width, int height, int quality, uint64_t session_id, int64_t channel_id);

  // From the send queue's transport: a picture went out, and its answer came.
  void OnSent() { ++unanswered_; }
  void OnAnswered() { --unanswered_; }

  VideoSender& sender() { return sender_; }

 private:
  MediaSendQueue* const queue_;
  VideoSender sender_;
  uint64_t session_id_ = 0;  // the session sender_'s stream belongs to
  std::vector<uint8_t> scaled_;  // the last picture scaled to the quality's size
  std::atomic<int> unanswered_{0};
};

}  // namespace localcloud::media
