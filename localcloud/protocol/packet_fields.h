// Checked reads of the numbers in the media packets' headers (sound and
// picture): input from other members, so nothing here throws, whatever the
// JSON holds.
#pragma once

#include <cstdint>

#include <json/value.h>

namespace localcloud::protocol {

// The largest capture time a media packet gives (some 285 000 years of a
// steady clock): far enough from the int64 limit that adding delays to it
// cannot overflow.
constexpr int64_t kMaxCaptureMs = int64_t{1} << 53;

// A whole number from 0 to |max| (a JSON integer or a double without a
// fraction); false for anything else, 2^63 and above or negative included.
bool ReadWholeNumber(const Json::Value& v, uint64_t max, uint64_t* out);
// A media packet's optional "capture_ms": -1 when it is absent or null, the
// number when it is a whole one up to kMaxCaptureMs; false when it is
// anything else.
bool ReadCaptureMs(const Json::Value& header, int64_t* out);

}  // namespace localcloud::protocol
