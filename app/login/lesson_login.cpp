#include "app/login/lesson_login.h"

#include <json/json.h>

#include "app/login/login_flow.h"
#include "app/login/login_session.h"
#include "app/server_conf.h"
#include "base/util/string_number_conversions.h"
#include "base/util/string_util.h"
#include "sdk/json_util.h"

const char kLessonLoginPath[] =
    "/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1";

namespace {

const char kDefaultLessonServerAddress[] = "http://127.0.0.1:37181";
const char kEnglishQuery[] = "&QIRA_LANG=enus";

// A text member; a member that is absent or holds anything but text (an
// object, an array, a number, a boolean, null) reads as absent: empty.
std::string ReadText(const Json::Value& root, const char* key) {
  const Json::Value& value = root[key];
  return value.isString() ? value.asString() : std::string();
}

// The room id is text or a whole number; anything else reads as absent.
std::string ReadRoomIdText(const Json::Value& root) {
  const Json::Value& value = root["ROOMID"];
  if (value.isNumeric()) {
    if (value.isInt64())
      return std::to_string(value.asInt64());
    if (value.isUInt64())
      return std::to_string(value.asUInt64());
    return std::string();
  }
  return ReadText(root, "ROOMID");
}

// Narrows a switch value that is expected to be ASCII.
std::string NarrowSwitch(const std::wstring& text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (wchar_t ch : text)
    narrow.push_back(static_cast<char>(ch & 0xFF));
  return narrow;
}

}  // namespace

std::string GetLessonServerAddress() {
  std::string address = ReadServerConfValue("kLessonServerAddress");
  if (address.empty())
    address = kDefaultLessonServerAddress;
  while (!address.empty() && address.back() == '/')
    address.pop_back();
  return address;
}

std::string BuildLessonLoginUrl(const std::string& base_address, const std::wstring& language) {
  std::string url = base_address + kLessonLoginPath;
  if (language == L"enus")
    url += kEnglishQuery;
  return url;
}

std::string BuildLessonLoginBody(const std::string& account, const std::string& password,
                                 const std::string& lesson_id, const std::string& creator) {
  Json::Value body(Json::objectValue);
  body["class_lesson_id"] = lesson_id;
  body["creator"] = creator;
  body["password"] = password;
  body["username"] = account;
  return vel::JsonValueToString(body);
}

std::vector<std::pair<std::string, std::string>> BuildLessonLoginHeaders(
    const std::string& app_key) {
  return {{"Content-Type", "application/json; charset=utf-8"}, {"appKey", app_key}};
}

LessonLoginReply ParseLessonLoginReply(bool success, int http_status, const std::string& body) {
  LessonLoginReply reply;
  if (!success || http_status != 200)
    return reply;
  Json::Value root;
  if (!vel::ParseJsonText(body, root) || !root.isObject())
    return reply;
  // Each member is read on its own: one of an unexpected type reads as
  // absent and leaves the others as they are.
  const Json::Value& result = root["RST"];
  if (!(result.isBool() && result.asBool())) {
    reply.kind = LessonLoginReply::kRefused;
    reply.error = ReadText(root, "ERR");
    return reply;
  }
  reply.kind = LessonLoginReply::kAccepted;
  reply.room_id_text = ReadRoomIdText(root);
  reply.account_id = ReadText(root, "ACCID");
  reply.token = ReadText(root, "TOKEN");
  reply.role = ReadText(root, "ROLE");
  if (!vbase::ParseInt64(reply.room_id_text, &reply.room_id))
    reply.room_id = 0;
  return reply;
}

void LoginWithSwitches(const std::wstring& account_id, const std::wstring& token,
                       const std::wstring& role, const std::wstring& room_id) {
  std::string role_text = NarrowSwitch(role);
  vbase::UpperString(role_text);
  LoginSession::GetInstance()->SetRole(role_text);
  StartLogin(NarrowSwitch(account_id), NarrowSwitch(token), NarrowSwitch(room_id));
}
