/*
 * Registers a demo account with a form POST to the application server and turns the answer into a
 * code and a text. CreateDemoUser ties the helpers together: it builds the body, the URL and the
 * headers, posts the request, parses the reply in the completion and hands the result to the UI
 * thread, where the caller's callback runs. The helpers share no state; the URL alone depends on
 * something besides its arguments, the server setting.
 */
#include "module/service/demo_user_registration.h"

#include <memory>

#include <json/json.h>

#include "app/server_conf.h"
#include "app/thread_ids.h"
#include "base/framework/thread_manager.h"
#include "base/util/unicode_conversion.h"
#include "module/service/user_service.h"
#include "sdk/http_tool.h"
#include "sdk/json_util.h"

namespace vel_comp {

namespace {

const char kDefaultAppServerAddress[] = "http://127.0.0.1:37181";
const char kCreateDemoUserPath[] = "/api/createDemoUser";
const wchar_t kNetworkErrorText[] = L"网络出现问题，请确认网络连接";
const char kUnknownErrorText[] = "未知错误";

// Form encoding: every byte but the unreserved characters as %XX.
std::string PercentEncode(const std::string& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  // Worst case: each byte grows to three characters, so the string need not reallocate while it
  // fills.
  encoded.reserve(value.size() * 3);
  // The loop variable is unsigned so that bytes from 0x80 up give a table index of 8 to 15; a
  // negative char would index before the table. Byte 0xE4 becomes "%E4", and a blank becomes
  // "%20", not "+".
  for (unsigned char c : value) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded.push_back(static_cast<char>(c));
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[c >> 4]);
      encoded.push_back(kHex[c & 0x0F]);
    }
  }
  return encoded;
}

}  // namespace

std::string GetCreateDemoUserUrl() {
  std::string address = ReadServerConfValue("kAppServerAddress");
  if (address.empty())
    address = kDefaultAppServerAddress;
  // The path starts with its own slash, so one left on the address would double it.
  while (!address.empty() && address.back() == '/')
    address.pop_back();
  return address + kCreateDemoUserPath;
}

std::string BuildCreateDemoUserBody(const std::string& account, const std::string& password,
                                    const std::string& nickname) {
  return "username=" + PercentEncode(account) + "&password=" + PercentEncode(password) +
         "&nickname=" + PercentEncode(nickname);
}

std::vector<std::pair<std::string, std::string>> BuildCreateDemoUserHeaders(const std::string& app_key) {
  return {{"Content-Type", "application/x-www-form-urlencoded"},
          {"charset", "utf-8"},
          {"appkey", app_key},
          {"User-Agent", "Tessaly"}};
}

std::pair<int, std::string> ParseCreateDemoUserReply(bool success, int http_status, const std::string& body) {
  // The body is looked at only after the transport succeeded with status 200; an error page is
  // never parsed as a reply.
  if (!success || http_status != 200)
    return {0, vbase::UTF16ToUTF8(kNetworkErrorText)};
  Json::Value root;
  if (!vel::ParseJsonText(body, root) || !root.isObject())
    return {0, kUnknownErrorText};
  // On a non-const object, operator[] adds a null member for a missing key, so both references are
  // valid even when the server leaves a field out.
  const Json::Value& res = root["res"];
  const Json::Value& errmsg = root["errmsg"];
  // A missing or textual "res" gives 0, the same code as the failures above, while "errmsg" is
  // still passed on if it is a string.
  const int code = res.isIntegral() ? res.asInt() : 0;
  return {code, errmsg.isString() ? errmsg.asString() : std::string()};
}

void UserService::CreateDemoUser(const std::string& account, const std::string& password,
                                 const std::string& nickname, const OnCreateDemoUserCallback& done) {
  const std::string body = BuildCreateDemoUserBody(account, password, nickname);
  // Holds only the caller's closure: the answer arrives even while the
  // service is being torn down.
  vel_http::HttpRequest request(GetCreateDemoUserUrl(), body.c_str(), body.size(),
                                [done](bool success, int http_status, const std::string& reply) {
                                  const auto result = ParseCreateDemoUserReply(success, http_status, reply);
                                  // The result is copied into the task, because the completion's
                                  // own variables are gone by the time the UI thread runs it.
                                  vbase::ThreadManager::PostTask(kThreadUI, [done, result]() {
                                    if (done)
                                      done(result.first, result.second);
                                  });
                                });
  // Headers and method have to be set before Post() sends the request.
  for (const auto& header : BuildCreateDemoUserHeaders(GetAppKey()))
    request.AddHeader(header.first, header.second);
  request.SetMethodAsPost();
  request.Post();
}

}  // namespace vel_comp
