/*
 * Turns session calls into JSON requests and pushed JSON events into C callbacks. A request is
 * built with its "op", goes through Request to the client link, and its reply handler calls the
 * caller's callback with the reply code and values captured from the call. Events take the other
 * path: OnEvent picks a registered slot by the event name and calls it. The slots are shared
 * between registering threads and the event thread and are guarded by mutex_, which is released
 * before a callback runs. Data sending goes to the link directly and expects no reply.
 */
#include "localcloud/libs/vel/rts_module.h"

#include "localcloud/protocol/base64.h"
#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"

namespace localcloud {

using namespace protocol;
namespace rop = protocol::rts::op;
namespace rev = protocol::rts::ev;

namespace {

// A reply without a code counts as a network error, so an empty reply cannot pass for a success.
int CodeOf(const Json::Value& reply) { return GetInt(reply, "code", code::kNetworkError); }

// Yields an object in every case: text that does not parse and valid JSON such as [1] or 5 both
// become {}. Callers can therefore look up keys without testing the type first.
Json::Value ObjectOf(const std::string& text) {
  Json::Value v;
  if (!ParseJson(text, &v) || !v.isObject()) return Json::Value(Json::objectValue);
  return v;
}

// Accepts true as well as a nonzero whole number: true and 1 give true; 0, false, "1" and a
// missing key give false. The lookup is on a const value, so a missing key reads as null and is
// not inserted.
bool Flag(const Json::Value& v, const char* key) {
  const Json::Value& f = v[key];
  return (f.isBool() && f.asBool()) || (f.isIntegral() && f.asInt64() != 0);
}

}  // namespace

// The instance is made on first use and not deleted, so no destructor runs at exit while a worker
// or the link's thread may still be using it.
RtsModule& RtsModule::Get() {
  static RtsModule* module = new RtsModule();  // lives as long as the library
  return *module;
}

// Waits, within a limit, for requests handed to this module's workers; the registered slots stay
// set.
void RtsModule::Cleanup() { workers_.WaitIdle(15000); }

void RtsModule::Request(Json::Value request, std::function<void(const Json::Value& reply)> on_reply) {
  // This module's own workers_ are passed in, so that Cleanup has exactly these tasks to wait for.
  ClientModule::Get().RequestWhenSignedIn(workers_, std::move(request), std::move(on_reply));
}

void RtsModule::Start(int channel_type, const std::string& uid, const std::string& json_extension,
                      CallbackSlot<vel_rts_start_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = rop::kStart;
  request["channel_type"] = channel_type;
  request["uid"] = uid;
  // The extension is nested as an object, not as text; without a usable one the service gets an
  // empty object.
  request["info"] = ObjectOf(json_extension);
  // Everything is captured by value, because the handler may run after Start has returned and its
  // references are gone.
  Request(request, [cb, channel_type, uid](const Json::Value& reply) {
    // The strings passed to the callback are valid until it returns; a caller who needs the
    // session id later must copy it. With a null callback the request is still sent and its reply
    // dropped.
    if (cb.fn) cb.fn(CodeOf(reply), GetString(reply, "session_id").c_str(), channel_type, uid.c_str(), "", cb.user_data);
  });
}

void RtsModule::CreateConf(const std::string& name, const std::string& custom_info,
                           CallbackSlot<vel_rts_create_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = rop::kCreateConf;
  request["name"] = name;
  request["custom_info"] = custom_info;
  Request(request, [cb](const Json::Value& reply) {
    if (cb.fn) cb.fn(CodeOf(reply), "", cb.user_data);
  });
}

void RtsModule::JoinConf(const std::string& name, const std::string& json_extension,
                         CallbackSlot<vel_rts_join_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = rop::kJoinConf;
  request["name"] = name;
  // Sent as the number 1 or 0, whichever form the caller used: {"data_record":true} and
  // {"data_record":1} both go out as 1.
  request["data_record"] = Flag(ObjectOf(json_extension), "data_record") ? 1 : 0;
  Request(request, [cb](const Json::Value& reply) {
    if (cb.fn) cb.fn(CodeOf(reply), GetString(reply, "session_id").c_str(), GetString(reply, "ext").c_str(), cb.user_data);
  });
}

void RtsModule::Ack(const std::string& session_id, int channel_type, bool accept, const std::string& json_extension,
                    CallbackSlot<vel_rts_ack_res_cb_func> cb) {
  const Json::Value ext = ObjectOf(json_extension);
  Json::Value request(Json::objectValue);
  request["op"] = rop::kAck;
  request["session_id"] = session_id;
  request["channel_type"] = channel_type;
  // Goes out as a JSON boolean, unlike the two record flags, which go out as numbers.
  request["accept"] = accept;
  request["data_record"] = Flag(ext, "data_record") ? 1 : 0;
  request["audio_record"] = Flag(ext, "audio_record") ? 1 : 0;
  // The session, channel type and decision are echoed from the call, not read from the reply, so
  // they are right even when the request failed.
  Request(request, [cb, session_id, channel_type, accept](const Json::Value& reply) {
    if (cb.fn) cb.fn(CodeOf(reply), session_id.c_str(), channel_type, accept, "", cb.user_data);
  });
}

void RtsModule::Control(const std::string& session_id, const std::string& info,
                        CallbackSlot<vel_rts_control_res_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = rop::kControl;
  request["session_id"] = session_id;
  request["info"] = info;
  Request(request, [cb, session_id, info](const Json::Value& reply) {
    if (cb.fn) cb.fn(CodeOf(reply), session_id.c_str(), info.c_str(), "", cb.user_data);
  });
}

void RtsModule::Hangup(const std::string& session_id, CallbackSlot<vel_rts_hangup_res_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = rop::kHangup;
  request["session_id"] = session_id;
  Request(request, [cb, session_id](const Json::Value& reply) {
    if (cb.fn) cb.fn(CodeOf(reply), session_id.c_str(), "", cb.user_data);
  });
}

void RtsModule::SendData(const std::string& session_id, int channel_type, const std::string& data,
                         const std::string& json_extension) {
  // The link is asked for directly instead of through Request, so nothing is queued on the workers
  // while signed out.
  auto link = ClientModule::Get().SignedInLink();
  if (!link) return;  // sending reports nothing; without a link the data are lost
  Json::Value request(Json::objectValue);
  request["op"] = rop::kSend;
  request["session_id"] = session_id;
  request["channel_type"] = channel_type;
  const std::string target = GetString(ObjectOf(json_extension), "uid");
  // The field is left out, rather than sent empty, when the extension names no "uid".
  if (!target.empty()) request["uid"] = target;
  // A JSON string cannot carry arbitrary bytes, hence Base64: the bytes 00 01 02 become "AAEC".
  // OnEvent decodes the same way on receipt.
  request["data"] = EncodeBase64(data);
  link->Call(request, nullptr);
}

// The lock keeps function and user_data together, so OnEvent cannot pair a new function with an
// old pointer. The other setters follow the same pattern.
void RtsModule::SetStartNotify(CallbackSlot<vel_rts_start_notify_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  start_notify_ = cb;
}
void RtsModule::SetAckNotify(CallbackSlot<vel_rts_ack_notify_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  ack_notify_ = cb;
}
void RtsModule::SetSyncAckNotify(CallbackSlot<vel_rts_sync_ack_notify_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  sync_ack_notify_ = cb;
}
void RtsModule::SetConnectNotify(CallbackSlot<vel_rts_connect_notify_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  connect_notify_ = cb;
}
void RtsModule::SetMemberNotify(CallbackSlot<vel_rts_member_change_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  member_notify_ = cb;
}
void RtsModule::SetControlNotify(CallbackSlot<vel_rts_control_notify_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  control_notify_ = cb;
}
void RtsModule::SetHangupNotify(CallbackSlot<vel_rts_hangup_notify_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  hangup_notify_ = cb;
}
void RtsModule::SetRecDataNotify(CallbackSlot<vel_rts_rec_data_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  rec_data_notify_ = cb;
}

// Each branch copies its slot under the lock and unlocks before calling out. std::mutex is not
// recursive, so a callback that registers another callback would deadlock if the lock were still
// held. As a copy is used, a slot replaced meanwhile may be called once more with its old
// user_data, which must therefore stay valid that long.
void RtsModule::OnEvent(const Json::Value& event) {
  const std::string name = GetString(event, "ev");
  const std::string session = GetString(event, "session_id");
  const std::string uid = GetString(event, "uid");
  // An event without a channel type is reported with 1.
  const int channel_type = GetInt(event, "channel_type", 1);
  // A unique_lock, because the branches release it early; for an event name that matches none, its
  // destructor does.
  std::unique_lock<std::mutex> lock(mutex_);
  if (name == rev::kData) {
    const auto cb = rec_data_notify_;
    lock.unlock();
    std::string data;
    // Data that do not decode are dropped without a report to the callback.
    if (!cb.fn || !DecodeBase64(GetString(event, "data"), &data)) return;
    cb.fn(session.c_str(), channel_type, uid.c_str(), data.data(), static_cast<int>(data.size()), "", cb.user_data);
  } else if (name == rev::kStart) {
    const auto cb = start_notify_;
    lock.unlock();
    Json::Value ext(Json::objectValue);
    // The plain text of the event is wrapped as JSON, so "hi" reaches the callback as
    // {"custom_info":"hi"}.
    ext["custom_info"] = GetString(event, "custom_info");
    if (cb.fn) cb.fn(session.c_str(), channel_type, uid.c_str(), ToCompactJson(ext).c_str(), cb.user_data);
  } else if (name == rev::kAck) {
    const auto cb = ack_notify_;
    lock.unlock();
    if (cb.fn) cb.fn(session.c_str(), channel_type, GetBool(event, "accept"), uid.c_str(), "", cb.user_data);
  } else if (name == rev::kConnect) {
    const auto cb = connect_notify_;
    lock.unlock();
    if (cb.fn) cb.fn(session.c_str(), channel_type, GetInt(event, "code"), GetString(event, "ext").c_str(), cb.user_data);
  } else if (name == rev::kMember) {
    const auto cb = member_notify_;
    lock.unlock();
    if (cb.fn) cb.fn(session.c_str(), channel_type, GetInt(event, "change"), uid.c_str(), "", cb.user_data);
  } else if (name == rev::kControl) {
    const auto cb = control_notify_;
    lock.unlock();
    if (cb.fn) cb.fn(session.c_str(), GetString(event, "info").c_str(), uid.c_str(), "", cb.user_data);
  } else if (name == rev::kHangup) {
    const auto cb = hangup_notify_;
    lock.unlock();
    if (cb.fn) cb.fn(session.c_str(), uid.c_str(), "", cb.user_data);
  }
}

}  // namespace localcloud
