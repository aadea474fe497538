// The test agent inside the driven client: reads one JSON request a line
// from standard input, runs it on the UI thread and writes one JSON reply a
// line to standard output. Requests:
//   {"op":"windows"}                                   the top-level windows
//   {"op":"data_folder","account":a}                   a user's data folder
//   {"op":"click"|"text"|"visible"|"rect"|"children"|"capture"|"type"|"key"|
//    "drag"|"close", "window":class, "id":window id, "control":name, ...}
//                                                    ("row/name" names a control inside a row;
//                                                    a click takes "button":"right")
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
