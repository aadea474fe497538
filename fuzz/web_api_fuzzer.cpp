// The lesson web service and the application server as the HTTP side hands
// them requests: the first byte picks the request (lesson login, lesson
// report, room creation, demo-account registration) and whether the
// application key is right, and for the report and the room creation whose
// lesson token signs them (the teacher's or a student's, or none); the rest
// is the body (a form "k=v&k=v" for the registration). Every reply must be
// a JSON object.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "localcloud/protocol/frame.h"
#include "service_world.h"

namespace {

velfuzz::ServiceWorld* g_world = nullptr;

std::map<std::string, std::string> ReadForm(const std::string& body) {
  std::map<std::string, std::string> form;
  size_t pos = 0;
  while (pos <= body.size()) {
    size_t end = body.find('&', pos);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(pos, end - pos);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) form.emplace(pair.substr(0, eq), pair.substr(eq + 1));
    pos = end + 1;
  }
  return form;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_world = new velfuzz::ServiceWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  g_world->BeginInput();
  const uint8_t selector = data[0];
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string app_key = (selector & 0x10) ? std::string("wrong") : g_world->app_key();
  localcloud::WebApi* api = g_world->api();
  const int signer = (selector >> 2) % 3;
  const std::string authorization =
      signer == 2 ? std::string() : "Bearer " + g_world->TokenOf(signer == 0 ? "teacher01" : "student01");
  localcloud::HttpReply reply;
  switch (selector % 4) {
    case 0:
      reply = api->LessonLogin(app_key, body, (selector & 0x20) != 0);
      break;
    case 1:
      reply = api->LessonReport(app_key, body, authorization);
      break;
    case 2:
      reply = api->CreateRoom(app_key, body, authorization);
      break;
    default:
      reply = api->CreateDemoUser(app_key, ReadForm(body));
      break;
  }
  Json::Value parsed;
  if (!localcloud::protocol::ParseJson(reply.body, &parsed) || !parsed.isObject()) {
    std::fprintf(stderr, "reply is not a JSON object: %s\n", reply.body.c_str());
    std::abort();
  }
  if (reply.status < 200 || reply.status > 599) {
    std::fprintf(stderr, "reply status %d\n", reply.status);
    std::abort();
  }
  return 0;
}
