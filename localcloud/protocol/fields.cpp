/*
 * Looks a member up by key and converts it when its type fits. The getters share one lookup, which
 * answers null for a missing key or a parent that is not an object, so those cases end in the
 * fallback too.
 */
#include "localcloud/protocol/fields.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace localcloud::protocol {
namespace {

const Json::Value& Member(const Json::Value& obj, const char* key) {
  // Returned by reference, so it has to outlive the call.
  static const Json::Value kNull;
  if (!obj.isObject()) return kNull;
  const Json::Value* found = obj.find(key, key + std::char_traits<char>::length(key));
  return found ? *found : kNull;
}

}  // namespace

std::string GetString(const Json::Value& obj, const char* key, const std::string& fallback) {
  const Json::Value& v = Member(obj, key);
  return v.isString() ? v.asString() : fallback;
}

int64_t GetInt64(const Json::Value& obj, const char* key, int64_t fallback) {
  const Json::Value& v = Member(obj, key);
  if (v.isInt64()) return v.asInt64();
  if (v.isBool()) return v.asBool() ? 1 : 0;
  if (v.isDouble()) {
    const double d = v.asDouble();
    // Casting a double outside the int64_t range is undefined, so the bounds sit just inside it.
    // NaN fails both comparisons; 2.9 becomes 2.
    if (d >= -9.2e18 && d <= 9.2e18) return static_cast<int64_t>(d);
  }
  return fallback;
}

int GetInt(const Json::Value& obj, const char* key, int fallback) {
  const int64_t v = GetInt64(obj, key, fallback);
  // A number too wide for int gives the fallback, not its low bits.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return fallback;
  return static_cast<int>(v);
}

bool GetBool(const Json::Value& obj, const char* key, bool fallback) {
  const Json::Value& v = Member(obj, key);
  if (v.isBool()) return v.asBool();
  if (v.isInt64()) return v.asInt64() != 0;
  if (v.isUInt64()) return v.asUInt64() != 0;  // 2^63 and above
  return fallback;
}

bool GetInt64Flexible(const Json::Value& obj, const char* key, int64_t* out) {
  const Json::Value& v = Member(obj, key);
  if (v.isInt64()) {
    *out = v.asInt64();
    return true;
  }
  if (v.isString()) {
    const std::string s = v.asString();
    if (s.empty() || s.size() > 19) return false;
    for (char c : s) {
      // Turns away the signs and leading spaces that strtoll would accept.
      if (c < '0' || c > '9') return false;
    }
    errno = 0;
    const long long parsed = std::strtoll(s.c_str(), nullptr, 10);
    // Nineteen digits can still overflow, as nineteen nines do.
    if (errno != 0) return false;
    *out = parsed;
    return true;
  }
  return false;
}

const Json::Value& ObjectAt(const Json::Value& obj, const char* key) {
  static const Json::Value kEmpty(Json::objectValue);
  const Json::Value& v = Member(obj, key);
  return v.isObject() ? v : kEmpty;
}

}  // namespace localcloud::protocol
