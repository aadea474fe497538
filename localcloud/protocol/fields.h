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

}  // namespace localcloud::protocol
