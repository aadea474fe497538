#include "localcloud/protocol/video_packet.h"

namespace localcloud::protocol {

namespace {

bool ReadSide(const Json::Value& header, const char* key, int limit, int* out) {
  const Json::Value& v = header[key];
  if (!v.isIntegral()) return false;
  const int64_t side = v.asInt64();
  if (side < 2 || side > limit || side % 2 != 0) return false;
  *out = static_cast<int>(side);
  return true;
}

}  // namespace

bool ReadVideoPacket(const Json::Value& header, size_t bytes, VideoPacket* packet, std::string* why) {
  auto fail = [why](const char* text) {
    if (why) *why = text;
    return false;
  };
  if (!header.isObject()) return fail("no header");
  const Json::Value& codec = header["codec"];
  if (!codec.isString() || codec.asString() != VideoPacket::kCodecVp8) return fail("codec");
  VideoPacket p;
  if (!ReadSide(header, "width", VideoPacket::kMaxWidth, &p.width) ||
      !ReadSide(header, "height", VideoPacket::kMaxHeight, &p.height)) {
    return fail("frame size");
  }
  const Json::Value& key = header["key"];
  if (!key.isBool()) return fail("key");
  p.key = key.asBool();
  const Json::Value& seq = header["seq"];
  if (!seq.isIntegral() || seq.asInt64() < 0 || seq.asInt64() > UINT32_MAX) return fail("seq");
  p.seq = static_cast<uint32_t>(seq.asInt64());
  if (bytes == 0) return fail("empty");
  if (bytes > VideoPacket::kMaxBytes) return fail("too large");
  *packet = p;
  return true;
}

void WriteVideoPacket(const VideoPacket& packet, Json::Value* header) {
  (*header)["codec"] = VideoPacket::kCodecVp8;
  (*header)["width"] = packet.width;
  (*header)["height"] = packet.height;
  (*header)["key"] = packet.key;
  (*header)["seq"] = Json::Int64(packet.seq);
}

}  // namespace localcloud::protocol
