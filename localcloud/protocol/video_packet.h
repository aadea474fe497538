// One compressed video frame on the link: the JSON header of a `vchat.frame`
// request or event names the codec, the picture size, whether the frame is a
// key frame and its number in the sender's stream; the frame's bytes follow
// as the binary part. The service checks and relays it without decoding it;
// a receiver decodes. Numbers rise by one per frame a sender encodes
// (wrapping from 2^32-1 to 0), so a gap tells the receiver that a frame was
// lost on the way. "capture_ms", when given, is when the picture was taken
// on the sender's steady clock, the clock of its sound packets
// (audio_packet.h): a receiver holds the picture until that moment's sound
// plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <json/value.h>

namespace localcloud::protocol {

struct VideoPacket {
  static constexpr const char* kCodecVp8 = "vp8";
  // Larger than any key frame of 1920x1080 at the highest bit rate.
  static constexpr size_t kMaxBytes = 1024 * 1024;
  static constexpr int kMaxWidth = 1920;
  static constexpr int kMaxHeight = 1088;

  int width = 0;
  int height = 0;
  bool key = false;
  uint32_t seq = 0;
  int64_t capture_ms = -1;  // -1: not given
};

// Reads and checks the header of a packet whose binary part has |bytes|
// bytes: a known codec, even sides within the limits, a number, and a size
// between 1 and kMaxBytes, and a capture time that is a whole number when
// given. Never throws. On failure |why| says what was wrong.
bool ReadVideoPacket(const Json::Value& header, size_t bytes, VideoPacket* packet, std::string* why);

// Writes the packet's fields (codec included; the capture time when set)
// into a request or event.
void WriteVideoPacket(const VideoPacket& packet, Json::Value* header);

}  // namespace localcloud::protocol
