// One compressed sound packet on the link: the JSON header of a
// `vchat.voice` request or event names the codec and the packet's number in
// the sender's stream; 20 ms of Opus follow as the binary part. The service
// checks and relays it without decoding it; each receiver decodes and mixes.
// Numbers rise by one per packet a sender encodes, so a receiver puts them
// back in order and conceals a gap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <json/value.h>

namespace localcloud::protocol {

struct AudioPacket {
  static constexpr const char* kCodecOpus = "opus";
  // Larger than any 20 ms Opus packet (at most 1275 bytes).
  static constexpr size_t kMaxBytes = 1500;

  uint32_t seq = 0;
};

// Reads and checks the header of a packet whose binary part has |bytes|
// bytes: a known codec, a number, and a size between 1 and kMaxBytes. On
// failure |why| says what was wrong.
bool ReadAudioPacket(const Json::Value& header, size_t bytes, AudioPacket* packet, std::string* why);

// Writes the packet's fields (codec included) into a request or event.
void WriteAudioPacket(const AudioPacket& packet, Json::Value* header);

}  // namespace localcloud::protocol
