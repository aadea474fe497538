/*
 * Turns each team call into a JSON request with an "op" field, passes it to the signed-in client
 * link and reshapes the reply into the arguments of a C callback. The callback-based calls share
 * Request, and their reply lambdas hold copies of the callback slot and ids, since the reply can
 * come after the call has returned. Team events take another path, through OnEvent to the one
 * registered callback, which the mutex guards. QueryMemberBlock alone bypasses the workers and
 * waits for its reply itself.
 */
#include "localcloud/libs/vel/team_module.h"

#include <chrono>
#include <future>

#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"

namespace localcloud {

using namespace protocol;

namespace {
constexpr int kBlockTimeoutMs = 10000;
// A reply with no code counts as a network error, so callbacks are not told of success by default.
int Code(const Json::Value& reply) { return GetInt(reply, "code", code::kNetworkError); }
}  // namespace

TeamModule& TeamModule::Get() {
  static TeamModule* module = new TeamModule();  // lives as long as the library
  return *module;
}

// Waits on the workers that Request passes along; QueryMemberBlock does not use them and is not
// covered.
void TeamModule::Cleanup() { workers_.WaitIdle(15000); }

Json::Value TeamModule::Ids(const std::string& text) {
  Json::Value ids;
  // Text such as {"a":1} parses but still gives null, while "[]" stays an empty array, so a bad
  // list can be told from an empty one.
  if (!ParseJson(text, &ids) || !ids.isArray()) return Json::Value();
  return ids;
}

void TeamModule::Request(Json::Value request, std::function<void(const Json::Value&)> on_reply) {
  ClientModule::Get().RequestWhenSignedIn(workers_, std::move(request), std::move(on_reply));
}

void TeamModule::RegEventCb(CallbackSlot<vel_team_event_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  event_cb_ = cb;
}

void TeamModule::OnEvent(const Json::Value& event) {
  CallbackSlot<vel_team_event_cb_func> cb;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The slot is copied so that the callback runs without the lock; it may then call RegEventCb
    // without deadlocking on this non-recursive mutex.
    cb = event_cb_;
  }
  if (!cb.fn) return;
  cb.fn(Code(event), GetInt(event, "notification_id"), GetString(event, "tid").c_str(),
        ToCompactJson(event["result"]).c_str(), "", cb.user_data);
}

void TeamModule::EventCall(Json::Value request, const std::string& tid, CallbackSlot<vel_team_event_cb_func> cb) {
  // The id is taken out before sending and kept for the callback: a request with 3 whose reply
  // names no id is still reported with 3.
  const int notification = GetInt(request, "notification_id");
  request.removeMember("notification_id");
  Request(std::move(request), [cb, tid, notification](const Json::Value& reply) {
    if (!cb.fn) return;
    const Json::Value result = reply["result"].isObject() ? reply["result"] : Json::Value(Json::objectValue);
    cb.fn(Code(reply), GetInt(reply, "notification_id", notification), GetString(reply, "tid", tid).c_str(),
          ToCompactJson(result).c_str(), "", cb.user_data);
  });
}

void TeamModule::QueryAll(CallbackSlot<vel_team_query_all_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kTeamQueryAll;
  Request(request, [cb](const Json::Value& reply) {
    const Json::Value teams = reply["teams"].isArray() ? reply["teams"] : Json::Value(Json::arrayValue);
    // No code is passed here, so a failed query looks the same as an account with 0 teams.
    if (cb.fn) cb.fn(static_cast<int>(teams.size()), ToCompactJson(teams).c_str(), "", cb.user_data);
  });
}

void TeamModule::QueryMembers(const std::string& tid, CallbackSlot<vel_team_members_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kTeamQueryMembers;
  request["tid"] = tid;
  Request(request, [cb, tid](const Json::Value& reply) {
    const Json::Value members = reply["members"].isArray() ? reply["members"] : Json::Value(Json::arrayValue);
    if (cb.fn) cb.fn(tid.c_str(), static_cast<int>(members.size()), true, ToCompactJson(members).c_str(), "", cb.user_data);
  });
}

void TeamModule::QueryMember(const std::string& tid, const std::string& accid,
                             CallbackSlot<vel_team_member_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kTeamQueryMember;
  request["tid"] = tid;
  request["accid"] = accid;
  Request(request, [cb, tid, accid](const Json::Value& reply) {
    const Json::Value member = reply["member"].isObject() ? reply["member"] : Json::Value(Json::objectValue);
    if (cb.fn) cb.fn(tid.c_str(), accid.c_str(), ToCompactJson(member).c_str(), "", cb.user_data);
  });
}

std::string TeamModule::QueryMemberBlock(const std::string& tid, const std::string& accid) {
  auto link = ClientModule::Get().SignedInLink();
  // The link's own thread cannot wait for its own reply.
  if (!link || link->OnReaderThread()) return "";
  // Shared with the reply lambda, so a reply that comes after the timeout still finds a live
  // promise to set.
  auto promise = std::make_shared<std::promise<Json::Value>>();
  auto future = promise->get_future();
  Json::Value request(Json::objectValue);
  request["op"] = op::kTeamQueryMember;
  request["tid"] = tid;
  request["accid"] = accid;
  link->Call(request, [promise](const Json::Value& reply) { promise->set_value(reply); });
  // A timeout, like a missing link or a reply without a member object, gives "".
  if (future.wait_for(std::chrono::milliseconds(kBlockTimeoutMs)) != std::future_status::ready) return "";
  const Json::Value reply = future.get();
  return reply["member"].isObject() ? ToCompactJson(reply["member"]) : "";
}

void TeamModule::QueryInfo(const std::string& tid, CallbackSlot<vel_team_info_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = op::kTeamQueryInfo;
  request["tid"] = tid;
  Request(request, [cb, tid](const Json::Value& reply) {
    const Json::Value info = reply["info"].isObject() ? reply["info"] : Json::Value(Json::objectValue);
    if (cb.fn) cb.fn(tid.c_str(), ToCompactJson(info).c_str(), "", cb.user_data);
  });
}

}  // namespace localcloud
