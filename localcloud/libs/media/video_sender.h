// This side's outgoing picture stream: encodes each picture with VP8 at the
// bit rate asked for (or the size's default), numbers the packets, and makes
// the next picture a key frame when a receiver asks for one or a member
// joins. A change of picture size starts the encoder afresh (a key frame).
// Encode runs on one thread at a time; the setters from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "localcloud/libs/media/vp8_encoder.h"
#include "localcloud/protocol/video_packet.h"

namespace localcloud::media {

class VideoSender {
 public:
  explicit VideoSender(int fps) : fps_(fps) {}

  void RequestKeyFrame() { key_wanted_ = true; }
  // Bits per second; 0 or less: the default of the picture size.
  void SetBitrate(int bitrate) { bitrate_ = bitrate; }
  // A new stream (a new call or room): numbers start again, key frame first.
  void Reset();

  // Encodes a width x height I420 picture taken at |now_ms|; false when no
  // packet came out.
  bool Encode(const uint8_t* i420, int width, int height, int64_t now_ms, protocol::VideoPacket* header,
              Vp8Encoder::Packet* packet);

  uint64_t bytes_sent() const { return bytes_; }
  uint64_t packets_sent() const { return packets_; }
  uint64_t key_frames_sent() const { return keys_; }

 private:
  const int fps_;
  std::atomic<bool> key_wanted_{true};
  std::atomic<bool> reset_wanted_{false};
  std::atomic<int> bitrate_{0};
  Vp8Encoder encoder_;
  uint32_t next_seq_ = 0;
  uint64_t bytes_ = 0;
  uint64_t packets_ = 0;
  uint64_t keys_ = 0;
};

}  // namespace localcloud::media
