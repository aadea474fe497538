// Speech in Opus (libopus): 48 kHz mono, 20 ms frames of 960 samples, for
// calls and classes. The decoder conceals a lost frame from what came before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct OpusEncoder;
struct OpusDecoder;

namespace localcloud::media {

constexpr int kVoiceSampleRate = 48000;
constexpr int kVoiceFrameSamples = kVoiceSampleRate / 50;  // 20 ms
// Larger than any 20 ms Opus frame (at most 1275 bytes).
constexpr size_t kMaxVoicePacketBytes = 1500;

class OpusVoiceEncoder {
 public:
  // |bitrate| in bits per second.
  explicit OpusVoiceEncoder(int bitrate = 32000);
  ~OpusVoiceEncoder();
  OpusVoiceEncoder(const OpusVoiceEncoder&) = delete;
  OpusVoiceEncoder& operator=(const OpusVoiceEncoder&) = delete;

  bool ok() const { return encoder_ != nullptr; }
  // Encodes kVoiceFrameSamples samples; false when libopus fails.
  bool Encode(const int16_t* pcm, std::vector<uint8_t>* packet);

 private:
  OpusEncoder* encoder_ = nullptr;
};

class OpusVoiceDecoder {
 public:
  OpusVoiceDecoder();
  ~OpusVoiceDecoder();
  OpusVoiceDecoder(const OpusVoiceDecoder&) = delete;
  OpusVoiceDecoder& operator=(const OpusVoiceDecoder&) = delete;

  bool ok() const { return decoder_ != nullptr; }
  // Decodes one packet into kVoiceFrameSamples samples; false (and silence)
  // when the bytes are not one 20 ms Opus frame.
  bool Decode(const uint8_t* packet, size_t size, int16_t* pcm);
  // Fills one frame in for a packet that never came.
  void Conceal(int16_t* pcm);

 private:
  OpusDecoder* decoder_ = nullptr;
};

}  // namespace localcloud::media
