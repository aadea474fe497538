/*
 * Checks a sound packet's header on receipt and fills one in for sending. The reader stops at the
 * first bad field, names it in the reason, and writes to the caller's packet once the checks have
 * passed.
 */
#include "localcloud/protocol/audio_packet.h"

#include "localcloud/protocol/packet_fields.h"

namespace localcloud::protocol {

bool ReadAudioPacket(const Json::Value& header, size_t bytes, AudioPacket* packet, std::string* why) {
  auto fail = [why](const char* text) {
    if (why) *why = text;
    return false;
  };
  if (!header.isObject()) return fail("no header");
  const Json::Value& codec = header["codec"];
  if (!codec.isString() || codec.asString() != AudioPacket::kCodecOpus) return fail("codec");
  uint64_t seq = 0;
  if (!ReadWholeNumber(header["seq"], UINT32_MAX, &seq)) return fail("seq");
  int64_t capture_ms = -1;
  if (!ReadCaptureMs(header, &capture_ms)) return fail("capture_ms");
  const Json::Value& pause = header["pause"];
  if (!pause.isNull() && !pause.isBool()) return fail("pause");
  if (bytes == 0) return fail("empty");
  if (bytes > AudioPacket::kMaxBytes) return fail("too large");
  packet->seq = static_cast<uint32_t>(seq);
  packet->capture_ms = capture_ms;
  // A missing member reads as null, which passes the check above and counts as no pause.
  packet->pause = pause.isBool() && pause.asBool();
  return true;
}

void WriteAudioPacket(const AudioPacket& packet, Json::Value* header) {
  (*header)["codec"] = AudioPacket::kCodecOpus;
  (*header)["seq"] = Json::Int64(packet.seq);
  // The default of -1 means no time was given, so the field is left out.
  if (packet.capture_ms >= 0) (*header)["capture_ms"] = Json::Int64(packet.capture_ms);
  if (packet.pause) (*header)["pause"] = true;
}

}  // namespace localcloud::protocol
