/*
 * Send checks the room in flight, fits and scales the picture, switches streams on a new session,
 * then encodes and queues the packet with its JSON head. The in-flight count adds the video still
 * waiting in the queue to the pictures OnSent has counted and OnAnswered has not yet taken off.
 */
#include "localcloud/libs/media/video_send_pipeline.h"

#include <libyuv/scale.h>

#include "localcloud/libs/media/media_clock.h"
#include "localcloud/protocol/codes.h"

namespace localcloud::media {

void VideoSendPipeline::QualityLimit(int quality, int* width, int* height) {
  static const int kLimits[][2] = {{0, 0},     {176, 144},  {352, 288},  {480, 360},
                                   {640, 480}, {1280, 720}, {1920, 1080}};
  // A quality outside 0 to 6 falls back to entry 0, which means no limit.
  const int index = quality >= 0 && quality < 7 ? quality : 0;
  *width = kLimits[index][0];
  *height = kLimits[index][1];
}

void VideoSendPipeline::FitQuality(int quality, int width, int height, int* out_width, int* out_height) {
  int limit_w, limit_h;
  QualityLimit(quality, &limit_w, &limit_h);
  *out_width = width;
  *out_height = height;
  if (limit_w <= 0 || (width <= limit_w && height <= limit_h)) return;
  // Compares the proportions by cross-multiplying, in 64 bits to avoid overflow. 1920x1080 at
  // quality 4 gives 921600 > 691200, so the width is the tighter side and the result is 640x360.
  if (static_cast<int64_t>(width) * limit_h > static_cast<int64_t>(limit_w) * height) {
    *out_width = limit_w;
    *out_height = static_cast<int>(static_cast<int64_t>(height) * limit_w / width);
  } else {
    *out_height = limit_h;
    *out_width = static_cast<int>(static_cast<int64_t>(width) * limit_h / height);
  }
  *out_width &= ~1;
  *out_height &= ~1;
}

bool VideoSendPipeline::Send(const uint8_t* i420, int width, int height, int quality, uint64_t session_id,
                             int64_t channel_id) {
  // Checked before encoding, so a skipped picture uses up no sequence number and receivers see no
  // hole.
  if (unanswered_.load() + static_cast<int>(queue_->video_waiting()) >= kMaxFramesInFlight) return false;
  int out_w, out_h;
  FitQuality(quality, width, height, &out_w, &out_h);
  // Sent from where the picture lies; a scaled one from a buffer kept for
  // the next.
  const uint8_t* picture = i420;
  if (out_w != width || out_h != height) {
    // A very long, thin picture can shrink to a side of 0, which can be neither scaled nor
    // encoded.
    if (out_w < 2 || out_h < 2) return false;
    // A full-size Y plane plus U and V at a quarter each: 640x360 takes 345600 bytes.
    scaled_.resize(static_cast<size_t>(out_w) * out_h * 3 / 2);
    uint8_t* out = scaled_.data();
    // The planes lie back to back without padding, Y then U then V, so each start follows from the
    // sizes before it.
    const uint8_t* u = i420 + static_cast<size_t>(width) * height;
    const uint8_t* v = u + static_cast<size_t>(width / 2) * (height / 2);
    uint8_t* out_u = out + static_cast<size_t>(out_w) * out_h;
    uint8_t* out_v = out_u + static_cast<size_t>(out_w / 2) * (out_h / 2);
    libyuv::I420Scale(i420, width, u, width / 2, v, width / 2, width, height, out, out_w, out_u, out_w / 2, out_v,
                      out_w / 2, out_w, out_h, libyuv::kFilterBox);
    picture = out;
  }
  if (session_id_ != session_id) {
    session_id_ = session_id;
    sender_.Reset();
  }
  protocol::VideoPacket header;
  Vp8Encoder::Packet encoded;
  // Taken now on the clock its sound is stamped with, so receivers line the two up.
  const int64_t captured_ms = MediaClockMs();
  if (!sender_.Encode(picture, out_w, out_h, captured_ms, &header, &encoded)) return false;
  header.capture_ms = captured_ms;
  MediaSendQueue::Packet packet;
  packet.kind = MediaSendQueue::Kind::kVideo;
  packet.key = encoded.key;
  packet.bytes = std::move(encoded.bytes);
  packet.head = Json::Value(Json::objectValue);
  packet.head["op"] = protocol::op::kVchatFrame;
  packet.head["channel_id"] = Json::Int64(channel_id);
  protocol::WriteVideoPacket(header, &packet.head);
  return queue_->Push(std::move(packet));
}

}  // namespace localcloud::media
