// Named actions of the one-to-one whiteboard's scenario tests, for what the
// pixels cannot tell: the markers a board leaves in the local message log,
// and when received board texts were painted. A board starts from the
// whiteboard button of a chat; everything else is clicks and drags on the
// whiteboard window.
//   msglog_read  {"session"}: starts reading the newest page of the local
//                message log of that one-to-one session and replies with
//                the messages of the last read that has finished ("done"
//                false until one has); a test asks again until it sees what
//                it waits for
//   rts_tap      from now on notes, for every board text the client
//                receives, when it arrived and when the window's own next
//                paint showed it (milliseconds of the shared clock, the same
//                in every process; 0 until that paint); forgets earlier ones
//   rts_received those texts with their times
#include <map>
#include <string>
#include <vector>

#include "app/test/driven/actions_support.h"
#include "app/test/driven/client_agent.h"
#include "app/test/driven/shared_clock.h"
#include "app/windows_manager/window_ex.h"
#include "module/rts/rts_callback.h"
#include "module/rts/rts_manager.h"
#include "module/rts/rts_window.h"
#include "sdk/msglog.h"
#include "sdk/rts.h"

namespace app_test {
namespace {

// The last finished read of each session.
std::map<std::string, Json::Value>& Reads() {
  static std::map<std::string, Json::Value> reads;
  return reads;
}

Json::Value MessageValue(const vel::IMMessage& msg) {
  Json::Value value;
  value["client_msg_id"] = msg.client_msg_id;
  value["from"] = msg.sender_accid;
  value["to"] = msg.receiver_accid;
  value["type"] = msg.type;
  value["body"] = msg.content;
  value["attach"] = msg.attach;
  value["status"] = msg.status;
  value["time"] = static_cast<Json::Int64>(msg.timetag);
  return value;
}

struct TappedText {
  std::string data;
  double arrived_ms = 0;
  double painted_ms = 0;
};

std::vector<TappedText>& Tapped() {
  static std::vector<TappedText> texts;
  return texts;
}

size_t g_unpainted = 0;  // the first of Tapped() that no paint has shown yet

void NotePaint(double painted_at) {
  for (; g_unpainted < Tapped().size(); ++g_unpainted) Tapped()[g_unpainted].painted_ms = painted_at;
}

// Received data reaches this on the UI thread, as the session callbacks do;
// it is stamped at the window's own next paint (nothing forces one).
void OnTappedData(const std::string& session_id, int channel_type, const std::string& account,
                  const std::string& data) {
  TappedText text;
  text.data = data;
  text.arrived_ms = SharedClockMs();
  vel_comp::OnRtsRecData(session_id, channel_type, account, data);
  Tapped().push_back(text);
  if (vel_comp::RtsWindow* window = vel_comp::RtsManager::GetInstance()->GetRtsFormBySessionId(session_id)) {
    if (auto* form = dynamic_cast<vel_comp::WindowEx*>(window)) WatchPaints(form->GetHWND(), "rts_tap", &NotePaint);
  }
}

AgentActionRegistration rts_tap("rts_tap", [](const Json::Value&) {
  Tapped().clear();
  g_unpainted = 0;
  vel::Rts::SetRecDataCbFunc(&OnTappedData);
  return Json::Value(Json::objectValue);
});

AgentActionRegistration rts_received("rts_received", [](const Json::Value&) {
  Json::Value reply;
  reply["texts"] = Json::Value(Json::arrayValue);
  for (const TappedText& text : Tapped()) {
    Json::Value entry;
    entry["data"] = text.data;
    entry["arrived_ms"] = text.arrived_ms;
    entry["painted_ms"] = text.painted_ms;
    reply["texts"].append(entry);
  }
  return reply;
});

AgentActionRegistration msglog_read("msglog_read", [](const Json::Value& args) {
  const std::string session = args["session"].asString();
  if (session.empty()) return Failure("no session");
  vel::MsgLog::QueryMsgAsync(session, vel::kVELSessionTypeP2P, 0,
                             [session](vel::VELResCode code, const std::string&, vel::VELSessionType,
                                       const vel::QueryMsglogResult& result) {
                               Json::Value read;
                               read["code"] = code;
                               read["messages"] = Json::Value(Json::arrayValue);
                               for (const vel::IMMessage& msg : result.msglogs)
                                 read["messages"].append(MessageValue(msg));
                               Reads()[session] = read;
                             });
  auto found = Reads().find(session);
  Json::Value reply = found == Reads().end() ? Json::Value(Json::objectValue) : found->second;
  reply["done"] = found != Reads().end();
  return reply;
});

}  // namespace
}  // namespace app_test
