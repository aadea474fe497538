/*
 * Encode carries out what the setters only note in atomics, so the encoder and the numbering are
 * touched by its thread alone. Each call applies a pending reset, then the size and bit rate, then
 * the key-frame wish.
 */
#include "localcloud/libs/media/video_sender.h"

namespace localcloud::media {

void VideoSender::Reset() {
  reset_wanted_ = true;
  key_wanted_ = true;
}

bool VideoSender::Encode(const uint8_t* i420, int width, int height, int64_t now_ms, protocol::VideoPacket* header,
                         Vp8Encoder::Packet* packet) {
  if (reset_wanted_.exchange(false)) {
    encoder_.Close();
    next_seq_ = 0;
  }
  const int asked = bitrate_.load();
  const int bitrate = asked > 0 ? asked : Vp8Encoder::DefaultBitrate(width, height, fps_);
  if (!encoder_.IsOpen() || encoder_.width() != width || encoder_.height() != height) {
    if (!encoder_.Open(width, height, fps_, bitrate, nullptr)) return false;
  } else if (encoder_.bitrate() != bitrate) {
    encoder_.SetBitrate(bitrate);
  }
  const bool force_key = key_wanted_.exchange(false);
  if (!encoder_.Encode(i420, now_ms, force_key, packet)) {
    // The wish was already taken by the exchange, so a failed encode puts it back for the next
    // picture.
    if (force_key) key_wanted_ = true;
    return false;
  }
  header->width = width;
  header->height = height;
  header->key = packet->key;
  // Numbered only after a successful encode, so failures leave no hole.
  header->seq = next_seq_++;
  bytes_ += packet->bytes.size();
  ++packets_;
  if (packet->key) ++keys_;
  return true;
}

}  // namespace localcloud::media
