/*
 * Reads the packet's header before it decodes, so a refused header leaves the previous frame in
 * pcm() and |seq| untouched.
 */
#include "localcloud/libs/media/recorded_voice_decoder.h"

#include "localcloud/protocol/audio_packet.h"

namespace localcloud::media {

bool RecordedVoiceDecoder::Decode(const Json::Value& header, const uint8_t* bytes, size_t size, uint32_t* seq) {
  protocol::AudioPacket packet;
  if (!protocol::ReadAudioPacket(header, size, &packet, nullptr)) return false;
  decoder_.Decode(bytes, size, pcm_.data());
  *seq = packet.seq;
  return true;
}

}  // namespace localcloud::media
