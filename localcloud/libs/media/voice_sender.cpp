#include "localcloud/libs/media/voice_sender.h"

namespace localcloud::media {

bool VoiceSender::Encode(const int16_t* pcm, protocol::AudioPacket* header, std::vector<uint8_t>* bytes) {
  bool pause = false;
  if (!encoder_->Encode(pcm, bytes, &pause) || bytes->size() > protocol::AudioPacket::kMaxBytes) return false;
  // Every 20 ms has its number, sent or not (in a pause nothing is).
  const uint32_t seq = next_seq_++;
  if (bytes->empty()) return false;
  header->seq = seq;
  header->pause = pause;
  ++packets_;
  bytes_ += bytes->size();
  return true;
}

}  // namespace localcloud::media
