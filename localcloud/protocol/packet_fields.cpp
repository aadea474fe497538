#include "localcloud/protocol/packet_fields.h"

namespace localcloud::protocol {

bool ReadWholeNumber(const Json::Value& v, uint64_t max, uint64_t* out) {
  // isUInt64 also holds for a double without a fraction in range; asUInt64
  // is only called once it does, so nothing here throws.
  if (!v.isUInt64()) return false;
  const uint64_t n = v.asUInt64();
  if (n > max) return false;
  *out = n;
  return true;
}

bool ReadCaptureMs(const Json::Value& header, int64_t* out) {
  const Json::Value* v = header.isObject() ? header.find("capture_ms", "capture_ms" + 10) : nullptr;
  if (!v || v->isNull()) {
    *out = -1;
    return true;
  }
  uint64_t ms = 0;
  if (!ReadWholeNumber(*v, static_cast<uint64_t>(kMaxCaptureMs), &ms)) return false;
  *out = static_cast<int64_t>(ms);
  return true;
}

}  // namespace localcloud::protocol
