// The lesson login over the real program's web API, as the client makes it,
// over HTTPS (the tests check the service, not its certificate: the link's
// pin is checked elsewhere).
#pragma once

#include <string>

#include <httplib.h>

#include "localcloud/protocol/frame.h"
#include "localcloud/test/process_fixture.h"

namespace localcloud::testing {

// The reply's JSON, or a null value when the request was not answered.
inline Json::Value HttpsLessonLogin(int http_port, const std::string& user, const std::string& lesson = "1001") {
  httplib::SSLClient http("127.0.0.1", http_port);
  http.enable_server_certificate_verification(false);
  // Only ends a hung test: a busy machine answers far later than an idle one.
  http.set_connection_timeout(30);
  http.set_read_timeout(30);
  Json::Value body;
  body["class_lesson_id"] = lesson;
  body["username"] = user;
  body["password"] = "velmora01";
  auto res = http.Post("/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1",
                       httplib::Headers{{"appKey", SeedAppKey()}}, protocol::ToCompactJson(body), "application/json");
  Json::Value reply;
  if (res) protocol::ParseJson(res->body, &reply);
  return reply;
}

}  // namespace localcloud::testing
