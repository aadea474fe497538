// One compressed sound packet on the link: the JSON header of a
// `vchat.voice` request or event names the codec and the packet's number in
// the sender's stream; 20 ms of Opus follow as the binary part. The service
// checks and relays it without decoding it; each receiver decodes and mixes.
// Numbers rise by one per 20 ms a sender encodes, wrapping from 2^32-1 to 0,
// so a receiver puts them back in order and conceals a gap. In silence the
// sender sends nothing (Opus DTX): the packet that begins the pause says
// "pause": true, and the numbers skipped after it are not lost. "capture_ms" is when the sound was taken,
// in milliseconds on the sender's steady clock (the one its pictures carry
// too, video_packet.h), for a receiver to show the pictures with the sound;
// a packet without it still plays.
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
  int64_t capture_ms = -1;  // -1: not given
  bool pause = false;       // nothing follows until the sender speaks again
};

// Reads and checks the header of a packet whose binary part has |bytes|
// bytes: a known codec, a number, and a size between 1 and kMaxBytes; a
// capture time, when given, is a whole number (packet_fields.h); "pause", when
// given, is true or false. Never
// throws. On failure |why| says what was wrong.
bool ReadAudioPacket(const Json::Value& header, size_t bytes, AudioPacket* packet, std::string* why);

// Writes the packet's fields (codec included; the capture time when set)
// into a request or event.
void WriteAudioPacket(const AudioPacket& packet, Json::Value* header);

}  // namespace localcloud::protocol
