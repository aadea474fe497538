// JSON helpers shared by the SDK binding and the rest of the client. Every
// JSON text the client writes is compact: no blanks, the keys of an object in
// sorted order and no line feed at the end.
#ifndef SDK_JSON_UTIL_H_
#define SDK_JSON_UTIL_H_

#include <cstdint>
#include <list>
#include <string>

#include <json/json.h>

namespace vel {

// Compact text of the value.
std::string JsonValueToString(const Json::Value& value);

// The empty string for null, an empty array or an empty object; otherwise the
// same text as JsonValueToString.
std::string JsonValueToStringOrEmpty(const Json::Value& value);

// Whether the text parsed, whatever JSON type it holds.
bool ParseJsonText(const std::string& text, Json::Value& value);

// Writes the strings as a JSON array into |text|. An empty list gives the
// text "null", as the SDK expects for "no ids". Always true.
bool StringListToJsonText(const std::list<std::string>& list, std::string& text);

// Appends the string value of every element; false, and nothing appended,
// when the value is not an array.
bool JsonArrayToStringList(const Json::Value& value, std::list<std::string>& list);

// Readers that never throw. The SDK's texts come from outside: a missing key
// reads as 0, false or the empty string, and a value of another JSON type is
// converted where jsoncpp can (a negative number read as unsigned wraps
// around) and otherwise reads as 0, false or the empty string.
const Json::Value& JsonMember(const Json::Value& object, const char* key);
bool JsonHas(const Json::Value& object, const char* key);
int32_t JsonAsInt32(const Json::Value& value);
uint32_t JsonAsUInt32(const Json::Value& value);
int64_t JsonAsInt64(const Json::Value& value);
uint64_t JsonAsUInt64(const Json::Value& value);
bool JsonAsBool(const Json::Value& value);
std::string JsonAsString(const Json::Value& value);

}  // namespace vel

#endif  // SDK_JSON_UTIL_H_
