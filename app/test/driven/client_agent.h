// The test agent inside the driven client: reads one JSON request a line
// from standard input, runs it on the UI thread and writes one JSON reply a
// line to standard output. Requests:
//   {"op":"windows"}                                   the top-level windows
//   {"op":"data_folder","account":a}                   a user's data folder
//   {"op":"process"}                                   the client's process id ("pid"),
//                                                    answered before the UI runs
//   {"op":"image", "window":..., "control":name}       the control's background image
//   {"op":"click"|"text"|"visible"|"rect"|"children"|"capture"|"type"|"key"|
//    "drag"|"wheel"|"close", "window":class, "id":window id, "control":name, ...}
//                                                    ("row/name" names a control inside a row)
//   {"op":"action","name":name,"args":{...}}           a registered action
// Replies: {"ok":true,...} or {"ok":false,"error":"..."}.
#ifndef APP_TEST_DRIVEN_CLIENT_AGENT_H_
#define APP_TEST_DRIVEN_CLIENT_AGENT_H_

#include <json/json.h>

#include <functional>
#include <string>

namespace app_test {

// An action runs on the UI thread with the request's "args" and returns the
// reply ("ok" is added when missing).
using AgentAction = std::function<Json::Value(const Json::Value& args)>;
void RegisterAgentAction(const std::string& name, const AgentAction& action);

// The environment variable that names the agent's pipes ("NAME-in" for
// requests, "NAME-out" for replies) when it is not to use its standard
// input and output.
inline constexpr wchar_t kAgentPipeVariable[] = L"VEL_AGENT_PIPE";

// Registers an action at program start:
//   static AgentActionRegistration start_call("start_call", [](const Json::Value& args) {...});
struct AgentActionRegistration {
  AgentActionRegistration(const std::string& name, const AgentAction& action) {
    RegisterAgentAction(name, action);
  }
};

// Starts the agent's reading thread; requests wait until the UI thread
// (thread 0) is registered.
void StartClientAgent();

}  // namespace app_test

#endif  // APP_TEST_DRIVEN_CLIENT_AGENT_H_
