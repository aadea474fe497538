#include "localcloud/libs/media/opus_voice.h"

#include <algorithm>

#include <opus/opus.h>

namespace localcloud::media {

OpusVoiceEncoder::OpusVoiceEncoder(int bitrate) {
  int error = OPUS_OK;
  encoder_ = opus_encoder_create(kVoiceSampleRate, 1, OPUS_APPLICATION_VOIP, &error);
  if (error != OPUS_OK) {
    encoder_ = nullptr;
    return;
  }
  opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(bitrate));
  opus_encoder_ctl(encoder_, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
  // Receivers conceal lost frames better with in-band redundancy.
  opus_encoder_ctl(encoder_, OPUS_SET_INBAND_FEC(1));
  opus_encoder_ctl(encoder_, OPUS_SET_PACKET_LOSS_PERC(5));
}

OpusVoiceEncoder::~OpusVoiceEncoder() {
  if (encoder_) opus_encoder_destroy(encoder_);
}

bool OpusVoiceEncoder::Encode(const int16_t* pcm, std::vector<uint8_t>* packet) {
  if (!encoder_) return false;
  packet->resize(kMaxVoicePacketBytes);
  const opus_int32 n =
      opus_encode(encoder_, pcm, kVoiceFrameSamples, packet->data(), static_cast<opus_int32>(packet->size()));
  if (n < 0) {
    packet->clear();
    return false;
  }
  packet->resize(static_cast<size_t>(n));
  return true;
}

OpusVoiceDecoder::OpusVoiceDecoder() {
  int error = OPUS_OK;
  decoder_ = opus_decoder_create(kVoiceSampleRate, 1, &error);
  if (error != OPUS_OK) decoder_ = nullptr;
}

OpusVoiceDecoder::~OpusVoiceDecoder() {
  if (decoder_) opus_decoder_destroy(decoder_);
}

bool OpusVoiceDecoder::Decode(const uint8_t* packet, size_t size, int16_t* pcm) {
  const bool fits = decoder_ && packet && size > 0 && size <= kMaxVoicePacketBytes &&
                    opus_packet_get_nb_samples(packet, static_cast<opus_int32>(size), kVoiceSampleRate) ==
                        kVoiceFrameSamples;
  if (fits && opus_decode(decoder_, packet, static_cast<opus_int32>(size), pcm, kVoiceFrameSamples, 0) ==
                  kVoiceFrameSamples) {
    return true;
  }
  std::fill(pcm, pcm + kVoiceFrameSamples, static_cast<int16_t>(0));
  return false;
}

void OpusVoiceDecoder::Conceal(int16_t* pcm) {
  if (!decoder_ || opus_decode(decoder_, nullptr, 0, pcm, kVoiceFrameSamples, 0) != kVoiceFrameSamples) {
    std::fill(pcm, pcm + kVoiceFrameSamples, static_cast<int16_t>(0));
  }
}

}  // namespace localcloud::media
