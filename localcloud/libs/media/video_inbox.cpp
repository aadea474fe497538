/*
 * Receive takes a packet through header parsing, the membership check, the sequence check and the
 * key-frame wait before it reaches that sender's decoder. Each way out counts its own reason. A
 * stream is created by a member's first accepted header and begins by waiting for a key frame,
 * since delta frames need one to build on.
 */
#include "localcloud/libs/media/video_inbox.h"

namespace localcloud::media {

void VideoInbox::Reset() {
  members_.clear();
  streams_.clear();
}

void VideoInbox::AddMember(const std::string& account) { members_.insert(account); }

void VideoInbox::RemoveMember(const std::string& account) {
  members_.erase(account);
  streams_.erase(account);
}

void VideoInbox::AskForKey(Stream* stream, int64_t now_ms, bool* ask_key) {
  if (now_ms - stream->last_key_request_ms < kKeyRequestIntervalMs) return;
  stream->last_key_request_ms = now_ms;
  ++counters_.key_requests;
  *ask_key = true;
}

bool VideoInbox::Receive(const std::string& sender, const Json::Value& header, const uint8_t* bytes, size_t size,
                         int64_t now_ms, I420Frame* picture, bool* ask_key, int64_t* capture_ms) {
  *ask_key = false;
  ++counters_.packets;
  protocol::VideoPacket packet;
  if (!bytes || !protocol::ReadVideoPacket(header, size, &packet, nullptr)) {
    ++counters_.malformed;
    return false;
  }
  if (!IsMember(sender)) {
    ++counters_.unknown_sender;
    return false;
  }
  std::unique_ptr<Stream>& slot = streams_[sender];
  if (!slot) slot = std::make_unique<Stream>();
  Stream* stream = slot.get();
  // Any number but the successor counts as a loss, a repeated or older one too; unsigned
  // arithmetic lets 0 follow 4294967295.
  const bool lost = stream->have_seq && packet.seq != stream->last_seq + 1;
  stream->have_seq = true;
  stream->last_seq = packet.seq;
  if (lost) stream->waiting_for_key = true;
  if (stream->waiting_for_key && !packet.key) {
    ++counters_.waiting_for_key;
    AskForKey(stream, now_ms, ask_key);
    return false;
  }
  // In VP8 the lowest bit of the first byte is 0 for a key frame. A header that disagrees with it
  // is handled like a decoding error.
  const bool key_in_bytes = (bytes[0] & 1) == 0;  // the frame tag's own word
  if (key_in_bytes != packet.key || !stream->decoder.Decode(bytes, size, packet.width, packet.height, picture)) {
    ++counters_.decode_errors;
    stream->waiting_for_key = true;
    AskForKey(stream, now_ms, ask_key);
    return false;
  }
  stream->waiting_for_key = false;
  ++counters_.pictures;
  if (capture_ms) *capture_ms = packet.capture_ms;
  return true;
}

}  // namespace localcloud::media
