// Speech in Opus (libopus): 48 kHz mono, 20 ms frames of 960 samples, for
// calls and classes. The encoder adds in-band redundancy (each packet
// carries a coarse copy of the one before), and in silence it goes quiet
// (DTX): one packet marks the pause and nothing more is sent until the
// sound comes back. The decoder recovers a lost frame from its successor's
// redundancy when that is here, else conceals it from what came before.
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
  // |bitrate| in bits per second; |pauses|: goes quiet in silence (DTX).
  explicit OpusVoiceEncoder(int bitrate = 32000, bool pauses = true);
  ~OpusVoiceEncoder();
  OpusVoiceEncoder(const OpusVoiceEncoder&) = delete;
  OpusVoiceEncoder& operator=(const OpusVoiceEncoder&) = delete;

  bool ok() const { return encoder_ != nullptr; }
  // Encodes kVoiceFrameSamples samples; false when libopus fails. In a
  // pause |packet| comes out empty (nothing to send) but for the pause's
  // first frame, for which |pause| is set: the receivers stop there without
  // taking the silence after it for a loss.
  bool Encode(const int16_t* pcm, std::vector<uint8_t>* packet, bool* pause = nullptr);

 private:
  OpusEncoder* encoder_ = nullptr;
  bool in_pause_ = false;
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
  // Recovers a lost frame from the redundancy in |next|, the packet after
  // it; conceals it when |next| carries none or does not decode.
  void Recover(const uint8_t* next, size_t size, int16_t* pcm);

 private:
  OpusDecoder* decoder_ = nullptr;
};

}  // namespace localcloud::media
