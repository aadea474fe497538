#include "localcloud/libs/media/voice_sender.h"

namespace localcloud::media {

bool VoiceSender::Encode(const int16_t* pcm, protocol::AudioPacket* header, std::vector<uint8_t>* bytes) {
  if (!encoder_->Encode(pcm, bytes) || bytes->empty() || bytes->size() > protocol::AudioPacket::kMaxBytes) {
    return false;
  }
  header->seq = next_seq_++;
  ++packets_;
  bytes_ += bytes->size();
  return true;
}

}  // namespace localcloud::media
