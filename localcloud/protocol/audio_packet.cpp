#include "localcloud/protocol/audio_packet.h"

namespace localcloud::protocol {

bool ReadAudioPacket(const Json::Value& header, size_t bytes, AudioPacket* packet, std::string* why) {
  auto fail = [why](const char* text) {
    if (why) *why = text;
    return false;
  };
  if (!header.isObject()) return fail("no header");
  const Json::Value& codec = header["codec"];
  if (!codec.isString() || codec.asString() != AudioPacket::kCodecOpus) return fail("codec");
  const Json::Value& seq = header["seq"];
  if (!seq.isIntegral() || seq.asInt64() < 0 || seq.asInt64() > UINT32_MAX) return fail("seq");
  if (bytes == 0) return fail("empty");
  if (bytes > AudioPacket::kMaxBytes) return fail("too large");
  packet->seq = static_cast<uint32_t>(seq.asInt64());
  return true;
}

void WriteAudioPacket(const AudioPacket& packet, Json::Value* header) {
  (*header)["codec"] = AudioPacket::kCodecOpus;
  (*header)["seq"] = Json::Int64(packet.seq);
}

}  // namespace localcloud::protocol
