// Type-checked reads of JSON members. Input comes from other processes, so a
// member of the wrong type reads as the fallback instead of throwing.
#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

namespace localcloud::protocol {

std::string GetString(const Json::Value& obj, const char* key, const std::string& fallback = "");
int64_t GetInt64(const Json::Value& obj, const char* key, int64_t fallback = 0);
int GetInt(const Json::Value& obj, const char* key, int fallback = 0);
bool GetBool(const Json::Value& obj, const char* key, bool fallback = false);
// An integer given as a JSON number or as a decimal text ("12" or 12).
bool GetInt64Flexible(const Json::Value& obj, const char* key, int64_t* out);
const Json::Value& ObjectAt(const Json::Value& obj, const char* key);
// A whole number from 0 to |max| (a JSON integer or a double without a
// fraction); false for anything else, 2^63 and above or negative included.
bool ReadWholeNumber(const Json::Value& v, uint64_t max, uint64_t* out);
// The largest capture time a media packet gives (some 285 000 years of a
// steady clock): far enough from the int64 limit that adding delays to it
// cannot overflow.
constexpr int64_t kMaxCaptureMs = int64_t{1} << 53;
// A media packet's optional "capture_ms": -1 when it is absent or null, the
// number when it is a whole one up to kMaxCaptureMs; false when it is
// anything else.
bool ReadCaptureMs(const Json::Value& header, int64_t* out);

}  // namespace localcloud::protocol
