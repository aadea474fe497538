/*
 * Checks a video packet's JSON header and byte count field by field, and writes the same fields
 * for sending. Reading stops at the first bad field and names it in the reason; the picture's
 * bytes are not looked at.
 */
#include "localcloud/protocol/video_packet.h"

#include "localcloud/protocol/packet_fields.h"

namespace localcloud::protocol {

namespace {

bool ReadSide(const Json::Value& header, const char* key, int limit, int* out) {
  uint64_t side = 0;
  if (!ReadWholeNumber(header[key], static_cast<uint64_t>(limit), &side)) return false;
  // 0 and odd sides are refused: 1080 passes, 1079 does not.
  if (side < 2 || side % 2 != 0) return false;
  *out = static_cast<int>(side);
  return true;
}

}  // namespace

bool ReadVideoPacket(const Json::Value& header, size_t bytes, VideoPacket* packet, std::string* why) {
  auto fail = [why](const char* text) {
    if (why) *why = text;
    return false;
  };
  // JsonCpp fails an assertion on a key lookup in an array, string or number, so this comes before
  // the lookups below. A missing codec, side, key or seq then reads as null and fails its own
  // check.
  if (!header.isObject()) return fail("no header");
  const Json::Value& codec = header["codec"];
  if (!codec.isString() || codec.asString() != VideoPacket::kCodecVp8) return fail("codec");
  // Fields gather in a local, so the caller's packet stays untouched when a later check fails.
  VideoPacket p;
  if (!ReadSide(header, "width", VideoPacket::kMaxWidth, &p.width) ||
      !ReadSide(header, "height", VideoPacket::kMaxHeight, &p.height)) {
    return fail("frame size");
  }
  const Json::Value& key = header["key"];
  if (!key.isBool()) return fail("key");
  p.key = key.asBool();
  uint64_t seq = 0;
  if (!ReadWholeNumber(header["seq"], UINT32_MAX, &seq)) return fail("seq");
  p.seq = static_cast<uint32_t>(seq);
  if (!ReadCaptureMs(header, &p.capture_ms)) return fail("capture_ms");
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
  // A negative time means none was given; with the field left out, ReadCaptureMs gives -1 again.
  if (packet.capture_ms >= 0) (*header)["capture_ms"] = Json::Int64(packet.capture_ms);
}

}  // namespace localcloud::protocol
