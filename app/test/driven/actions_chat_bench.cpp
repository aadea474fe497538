// Named actions of the chat benchmarks (benchmarks/team_chat_benchmark and
// session_benchmark): the client's own record of when each received
// message of one chat arrived and when the chat's window painted it. The
// window paints when it would anyway (several arrivals may share one
// paint): the watch forces no update, so the client's CPU is what a user's
// client spends.
//   bench_session_watch     {"id": session id}: from now notes each
//                           received text of that session that starts with
//                           "bench:", with the times the product's handler
//                           got it and was done with it, and the time of the
//                           session window's first paint after that
//   bench_session_received  {"stop", "brief"}: "painted", how many of them a
//                           paint has shown; without "brief" the notes as
//                           [text, arrived, handled, painted] ("painted" 0
//                           while no paint came yet)
#include <string>
#include <vector>

#include "app/test/driven/actions_support.h"
#include "app/test/driven/client_agent.h"
#include "app/test/driven/shared_clock.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/session_manager.h"
#include "module/service/session_util.h"

namespace app_test {
namespace {

const char kBenchMark[] = "bench:";
const char kPaintWatch[] = "chat_bench";

struct Received {
  std::string text;
  double arrived = 0;
  double handled = 0;
  double painted = 0;
};

bool g_watching = false;
std::string g_session;
std::vector<Received> g_received;
size_t g_unpainted = 0;  // the first of g_received that no paint has shown yet

void NotePaint(double painted_at) {
  for (; g_unpainted < g_received.size(); ++g_unpainted) g_received[g_unpainted].painted = painted_at;
}

void Note(const vel::IMMessage& msg, double arrived) {
  if (!g_watching || msg.content.compare(0, sizeof(kBenchMark) - 1, kBenchMark) != 0 ||
      vel_comp::GetSessionIdFromMsg(msg) != g_session) {
    return;
  }
  g_received.push_back({msg.content, arrived, SharedClockMs(), 0});
}

AgentActionRegistration bench_session_watch("bench_session_watch", [](const Json::Value& args) {
  vel_comp::SessionBox* box = vel_comp::SessionManager::GetInstance()->FindSessionBox(args["id"].asString());
  if (!box || !box->session_form()) return Failure("no such session");
  // Received messages reach the product's handlers first; each is noted
  // once they are done with it.
  TapReceivedMessages(&Note);
  g_session = args["id"].asString();
  g_received.clear();
  g_unpainted = 0;
  g_watching = true;
  WatchPaints(box->session_form()->GetHWND(), kPaintWatch, &NotePaint);
  return Json::Value(Json::objectValue);
});

AgentActionRegistration bench_session_received("bench_session_received", [](const Json::Value& args) {
  if (args["stop"].asBool()) g_watching = false;
  Json::Value reply;
  reply["painted"] = static_cast<Json::UInt64>(g_unpainted);
  if (args["brief"].asBool()) return reply;
  reply["messages"] = Json::Value(Json::arrayValue);
  for (const Received& received : g_received) {
    Json::Value entry(Json::arrayValue);
    entry.append(received.text);
    entry.append(received.arrived);
    entry.append(received.handled);
    entry.append(received.painted);
    reply["messages"].append(entry);
  }
  return reply;
});

}  // namespace
}  // namespace app_test
