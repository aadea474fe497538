/*
 * Writes JSON in one compact form and reads it without trusting its shape. The readers work as a
 * chain: JsonMember yields a member or a shared null value, and the JsonAs functions turn whatever
 * they get into a plain value, so callers need no test in between. The narrower integer readers go
 * through the 64-bit ones.
 */
#include "sdk/json_util.h"

#include <cstring>
#include <memory>
#include <sstream>

namespace vel {

namespace {

const Json::StreamWriterBuilder& CompactWriterBuilder() {
  // Built once on first use and then shared by all writes.
  static const Json::StreamWriterBuilder builder = [] {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    b["commentStyle"] = "None";
    return b;
  }();
  return builder;
}

}  // namespace

std::string JsonValueToString(const Json::Value& value) {
  return Json::writeString(CompactWriterBuilder(), value);
}

std::string JsonValueToStringOrEmpty(const Json::Value& value) {
  if (value.isNull())
    return std::string();
  // Only containers are dropped for being empty. A number 0 is still written as 0, and an empty
  // string as two quotes.
  if ((value.isArray() || value.isObject()) && value.empty())
    return std::string();
  return JsonValueToString(value);
}

bool ParseJsonText(const std::string& text, Json::Value& value) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // Parsed aside and swapped in only on success, so a failure leaves the caller's value as it was.
  Json::Value parsed;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors))
    return false;
  value.swap(parsed);
  return true;
}

bool StringListToJsonText(const std::list<std::string>& list, std::string& text) {
  Json::Value array;  // stays null for an empty list
  for (const std::string& item : list)
    array.append(item);
  text = JsonValueToString(array);
  return true;
}

bool JsonArrayToStringList(const Json::Value& value, std::list<std::string>& list) {
  if (!value.isArray())
    return false;
  // Each element gives one entry: 7 becomes "7", while null or a nested object becomes an empty
  // string.
  for (Json::ArrayIndex i = 0; i < value.size(); ++i)
    list.push_back(JsonAsString(value[i]));
  return true;
}

const Json::Value& JsonMember(const Json::Value& object, const char* key) {
  // Static because a reference to it is returned.
  static const Json::Value null_value;
  // jsoncpp's find raises an error on a value such as an array or a string.
  if (!object.isObject())
    return null_value;
  const Json::Value* member = object.find(key, key + strlen(key));
  return member ? *member : null_value;
}

bool JsonHas(const Json::Value& object, const char* key) {
  return object.isObject() && object.isMember(key);
}

int64_t JsonAsInt64(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
      return value.asInt64();
    case Json::uintValue:
      return static_cast<int64_t>(value.asUInt64());
    case Json::realValue: {
      const double number = value.asDouble();
      // The limits lie just inside the int64 range of about 9.22e18, beyond which the cast is
      // undefined. NaN fails both comparisons and gives 0 too.
      const bool in_range = number > -9.2e18 && number < 9.2e18;
      return in_range ? static_cast<int64_t>(number) : 0;
    }
    case Json::booleanValue:
      return value.asBool() ? 1 : 0;
    default:
      return 0;
  }
}

uint64_t JsonAsUInt64(const Json::Value& value) {
  if (value.type() == Json::uintValue)
    return value.asUInt64();
  // A negative number wraps: -1 becomes 18446744073709551615.
  return static_cast<uint64_t>(JsonAsInt64(value));
}

int32_t JsonAsInt32(const Json::Value& value) {
  // Keeps the low 32 bits: 4294967295 becomes -1 and 4294967296 becomes 0.
  return static_cast<int32_t>(JsonAsInt64(value));
}

uint32_t JsonAsUInt32(const Json::Value& value) {
  return static_cast<uint32_t>(JsonAsUInt64(value));
}

bool JsonAsBool(const Json::Value& value) {
  switch (value.type()) {
    case Json::booleanValue:
      return value.asBool();
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
      // The fraction is cut off first, so 0.5 reads as false.
      return JsonAsInt64(value) != 0;
    default:
      return false;
  }
}

std::string JsonAsString(const Json::Value& value) {
  switch (value.type()) {
    case Json::stringValue:
      return value.asString();
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::booleanValue:
      return value.asString();
    default:
      return std::string();
  }
}

}  // namespace vel
