// The sound a member sends: 20 ms frames of its microphone in Opus, numbered
// one after another (audio_packet.h). A new session starts a fresh encoder.
// Used from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "localcloud/libs/media/opus_voice.h"
#include "localcloud/protocol/audio_packet.h"

namespace localcloud::media {

class VoiceSender {
 public:
  VoiceSender() { Reset(); }

  // A new stream: fresh encoder state; the numbers go on.
  void Reset() { encoder_ = std::make_unique<OpusVoiceEncoder>(); }
  // Encodes kVoiceFrameSamples samples; false when there is nothing to send
  // (a pause, opus_voice.h) or the codec fails.
  bool Encode(const int16_t* pcm, protocol::AudioPacket* header, std::vector<uint8_t>* bytes);

  uint64_t packets() const { return packets_; }
  uint64_t bytes() const { return bytes_; }

 private:
  std::unique_ptr<OpusVoiceEncoder> encoder_;
  uint32_t next_seq_ = 0;
  uint64_t packets_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace localcloud::media
