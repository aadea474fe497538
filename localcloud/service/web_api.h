// The HTTP side of the service: the maker's lesson web service (lesson login
// and lesson report) and the vendor's application server (room creation and
// demo-account registration). Pure request-to-reply logic; WebServer carries
// the HTTP. Runs on the hub's thread.
#pragma once

#include <map>
#include <string>

#include "localcloud/service/hub.h"

namespace localcloud {

struct HttpReply {
  int status = 200;
  std::string body;  // JSON text
};

class WebApi {
 public:
  explicit WebApi(Hub* hub) : hub_(hub) {}

  HttpReply LessonLogin(const std::string& app_key, const std::string& body, bool english);
  HttpReply LessonReport(const std::string& app_key, const std::string& body);
  HttpReply CreateRoom(const std::string& app_key, const std::string& body);
  HttpReply CreateDemoUser(const std::string& app_key, const std::map<std::string, std::string>& form);

 private:
  Hub* hub_;
};

}  // namespace localcloud
