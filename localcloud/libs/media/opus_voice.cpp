#include "localcloud/libs/media/opus_voice.h"

#include <algorithm>

#include <opus/opus.h>

namespace localcloud::media {

namespace {

// Bytes that can be one 20 ms Opus frame: what the decoder is given.
bool IsOneVoiceFrame(const uint8_t* packet, size_t size) {
  return packet && size > 0 && size <= kMaxVoicePacketBytes &&
         opus_packet_get_nb_samples(packet, static_cast<opus_int32>(size), kVoiceSampleRate) == kVoiceFrameSamples;
}

}  // namespace

OpusVoiceEncoder::OpusVoiceEncoder(int bitrate, bool pauses) {
  int error = OPUS_OK;
  encoder_ = opus_encoder_create(kVoiceSampleRate, 1, OPUS_APPLICATION_VOIP, &error);
  if (error != OPUS_OK) {
    encoder_ = nullptr;
    return;
  }
  opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(bitrate));
  opus_encoder_ctl(encoder_, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
  // Receivers recover a single lost frame from the next packet's copy.
  opus_encoder_ctl(encoder_, OPUS_SET_INBAND_FEC(1));
  opus_encoder_ctl(encoder_, OPUS_SET_PACKET_LOSS_PERC(5));
  // A quiet member costs the service and every other member almost nothing.
  opus_encoder_ctl(encoder_, OPUS_SET_DTX(pauses ? 1 : 0));
}

OpusVoiceEncoder::~OpusVoiceEncoder() {
  if (encoder_) opus_encoder_destroy(encoder_);
}

bool OpusVoiceEncoder::Encode(const int16_t* pcm, std::vector<uint8_t>* packet, bool* pause) {
  if (pause) *pause = false;
  if (!encoder_) return false;
  packet->resize(kMaxVoicePacketBytes);
  const opus_int32 n =
      opus_encode(encoder_, pcm, kVoiceFrameSamples, packet->data(), static_cast<opus_int32>(packet->size()));
  if (n < 0) {
    packet->clear();
    return false;
  }
  packet->resize(static_cast<size_t>(n));
  opus_int32 in_dtx = 0;
  opus_encoder_ctl(encoder_, OPUS_GET_IN_DTX(&in_dtx));
  if (!in_dtx) {
    in_pause_ = false;
  } else if (!in_pause_) {
    in_pause_ = true;
    if (pause) *pause = true;
  } else {
    // The comfort noise updates of a pause are not sent: the receivers play
    // silence through it.
    packet->clear();
  }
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
  const bool fits = decoder_ && IsOneVoiceFrame(packet, size);
  if (fits && opus_decode(decoder_, packet, static_cast<opus_int32>(size), pcm, kVoiceFrameSamples, 0) ==
                  kVoiceFrameSamples) {
    return true;
  }
  std::fill(pcm, pcm + kVoiceFrameSamples, static_cast<int16_t>(0));
  return false;
}

void OpusVoiceDecoder::Recover(const uint8_t* next, size_t size, int16_t* pcm) {
  const bool fits = decoder_ && IsOneVoiceFrame(next, size);
  // Without redundancy in |next| libopus conceals the frame itself.
  if (!fits || opus_decode(decoder_, next, static_cast<opus_int32>(size), pcm, kVoiceFrameSamples, 1) !=
                   kVoiceFrameSamples) {
    Conceal(pcm);
  }
}

void OpusVoiceDecoder::Conceal(int16_t* pcm) {
  if (!decoder_ || opus_decode(decoder_, nullptr, 0, pcm, kVoiceFrameSamples, 0) != kVoiceFrameSamples) {
    std::fill(pcm, pcm + kVoiceFrameSamples, static_cast<int16_t>(0));
  }
}

}  // namespace localcloud::media
