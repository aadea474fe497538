/*
 * Keeps the user in chat rooms, each over its own link to the service, and re-enters a room whose
 * link is lost. Enter and Exit change rooms_ under mutex_ and leave the slow work to workers_,
 * where Connect opens the link and waits for the service's answer. Link events carry the room id
 * and a generation number, and the room is looked up by both, so that events and drops of an
 * earlier stay are ignored. OnDrop hands a lost stay to Reconnect, which calls Connect until it
 * gets a verdict or runs out of attempts. The application's callbacks are called with neither
 * mutex held.
 */
#include "localcloud/libs/chatroom/chatroom_module.h"

#include <windows.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"

namespace localcloud {

using namespace protocol;

namespace {

constexpr int kConnectTimeoutMs = 5000;
constexpr int kMaxReconnectAttempts = 10;

// Entry steps as the enter callback reports them.
enum EnterStep { kStepInit = 1, kStepConnecting = 2, kStepConnected = 3, kStepAuthenticating = 4, kStepEntered = 5 };
// Link conditions.
enum LinkCondition { kLinkAlive = 0, kLinkDeadRetrying = 1, kLinkDead = 2 };

// Text that is empty, unreadable or not an object, such as "[1]", gives an empty object, so
// callers can set keys on the result without checking it.
Json::Value ParseObjectOrEmpty(const std::string& text) {
  Json::Value v;
  if (!text.empty() && ParseJson(text, &v) && v.isObject()) return v;
  return Json::Value(Json::objectValue);
}

}  // namespace

ChatroomModule& ChatroomModule::Get() {
  // Held by pointer, so that no destructor runs at unload or process exit while a worker or reader
  // thread may still use the module.
  static ChatroomModule* module = new ChatroomModule();  // lives as long as the library
  return *module;
}

void ChatroomModule::EnterStep(int64_t room_id, int step, int code, const std::string& result) {
  Slot<vel_chatroom_enter_cb_func> cb;
  {
    std::lock_guard<std::mutex> lock(callbacks_mutex);
    // Copied under the lock but called after it, so that a callback may register another one
    // without deadlocking on this mutex. One replaced at that moment can still be called once
    // more.
    cb = enter_cb;
  }
  if (cb.fn) cb.fn(room_id, step, code, result.c_str(), "", cb.user_data);
}

void ChatroomModule::ExitEvent(int64_t room_id, int code, int reason) {
  Slot<vel_chatroom_exit_cb_func> cb;
  {
    std::lock_guard<std::mutex> lock(callbacks_mutex);
    cb = exit_cb;
  }
  if (cb.fn) cb.fn(room_id, code, reason, "", cb.user_data);
}

void ChatroomModule::Ack(int64_t room_id, int code, const std::string& msg) {
  Slot<vel_chatroom_send_msg_ack_cb_func> cb;
  {
    std::lock_guard<std::mutex> lock(callbacks_mutex);
    cb = ack_cb;
  }
  if (cb.fn) cb.fn(room_id, code, msg.c_str(), "", cb.user_data);
}

void ChatroomModule::LinkCondition(int64_t room_id, int condition) {
  Slot<vel_chatroom_link_condition_cb_func> cb;
  {
    std::lock_guard<std::mutex> lock(callbacks_mutex);
    cb = link_cb;
  }
  if (cb.fn) cb.fn(room_id, condition, "", cb.user_data);
}

// True means only that the entry was accepted and queued; its outcome comes through the enter
// callback. False changes nothing and no callback follows: room_id is below 1, entry_data is no
// JSON object, or its "link" is not a host and a port from 1 to 65535 ("host:7000" passes, "host"
// and "host:0" do not).
bool ChatroomModule::Enter(int64_t room_id, const std::string& entry_data, const std::string& enter_info) {
  Json::Value entry;
  std::string host;
  int port = 0;
  if (room_id <= 0 || !ParseJson(entry_data, &entry) || !entry.isObject() ||
      !SplitAddress(GetString(entry, "link"), &host, &port)) {
    return false;
  }
  std::shared_ptr<LinkClient> old;
  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Room& room = rooms_[room_id];
    old.swap(room.link);
    room = Room();
    room.address = GetString(entry, "link");
    room.entry_data = entry_data;
    room.enter_info = ParseObjectOrEmpty(enter_info);
    // Counted across all rooms and never reset: a room entered twice gets, say, 1 and then 2, and
    // a late event that still carries 1 fails the comparison in OnEvent.
    room.generation = generation = ++next_generation_;
  }
  if (old) old->Close();
  workers_.Run([this, room_id, generation] { Connect(room_id, generation, true); });
  return true;
}

void ChatroomModule::SetProxy(ProxySetting proxy) {
  std::lock_guard<std::mutex> lock(mutex_);
  proxy_ = std::move(proxy);
}

int ChatroomModule::Connect(int64_t room_id, uint64_t generation, bool first) {
  std::string address, entry_data;
  Json::Value enter_info;
  ProxySetting proxy;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    proxy = proxy_;
    auto it = rooms_.find(room_id);
    if (it == rooms_.end() || it->second.generation != generation) return code::kNetworkError;
    address = it->second.address;
    entry_data = it->second.entry_data;
    enter_info = it->second.enter_info;
  }
  if (first) {
    EnterStep(room_id, kStepInit, code::kOk, "");
    EnterStep(room_id, kStepConnecting, code::kOk, "");
  }
  auto link = LinkClient::Create([this, room_id, generation](const Json::Value& ev) { OnEvent(room_id, generation, ev); },
                                 [this, room_id, generation] { OnDrop(room_id, generation); });
  if (!link->Connect(address, kConnectTimeoutMs, proxy)) {
    if (first) {
      // A failed first connection reports both remaining outcomes, so a listener that waits for
      // kStepEntered gets its answer too. A failed re-entry stays silent here, since Reconnect
      // decides whether to try again.
      Forget(room_id, generation);
      EnterStep(room_id, kStepConnected, code::kNetworkError, "");
      EnterStep(room_id, kStepEntered, code::kNetworkError, "");
    }
    return code::kNetworkError;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = rooms_.find(room_id);
    if (it == rooms_.end() || it->second.generation != generation) {
      // This link is not in rooms_ yet, so neither Exit nor Cleanup could have closed it while
      // mutex_ was free; it has to be closed here.
      link->Close();  // the room was left or entered anew meanwhile
      return code::kNetworkError;
    }
    // Stored before the entry is confirmed, so that Exit, Cleanup or a new Enter can close it and
    // thereby end the wait below.
    it->second.link = link;
  }
  if (first) {
    EnterStep(room_id, kStepConnected, code::kOk, "");
    EnterStep(room_id, kStepAuthenticating, code::kOk, "");
  }
  Json::Value request(Json::objectValue);
  request["op"] = op::kChatroomEnter;
  request["room_id"] = Json::Int64(room_id);
  request["entry"] = entry_data;
  request["enter_info"] = enter_info;
  auto done = std::make_shared<std::promise<int>>();
  auto result = done->get_future();
  // The outcome is reported on the link's own thread, before any event the
  // service sends after it.
  link->Call(request, [this, room_id, generation, first, done](const Json::Value& reply) {
    const int code = GetInt(reply, "code", code::kNetworkError);
    if (code == code::kOk) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = rooms_.find(room_id);
        // Set before the callbacks run, so that a caller can already send from within its enter
        // callback.
        if (it != rooms_.end() && it->second.generation == generation) it->second.entered = true;
      }
      // A re-entry after a drop reports the link alive and then, as the
      // first entry does, the room's information as it stands now: what
      // changed while the link was down reaches the caller.
      if (!first) LinkCondition(room_id, kLinkAlive);
      Json::Value entered(Json::objectValue);
      entered["room_info"] = reply["room_info"];
      entered["my_info"] = reply["my_info"];
      EnterStep(room_id, kStepEntered, code, ToCompactJson(entered));
    } else if (code != code::kNetworkError || first) {
      // Refused: the stay is over. A refused re-entry is reported like a
      // failed entry so that the caller can start afresh (10001) or leave.
      if (auto link = Forget(room_id, generation)) link->Close();
      EnterStep(room_id, kStepEntered, code, "");
      if (!first) LinkCondition(room_id, kLinkDead);
    }
    // Comes last, so that Connect returns only after the outcome has been reported. For
    // kNetworkError on a re-entry nothing was reported above: the room stays and Reconnect tries
    // again.
    done->set_value(code);
  });
  // Needs no timeout of its own: when the link breaks or is closed, LinkClient answers its pending
  // calls with kNetworkError, and that fulfils the promise too.
  return result.get();
}

void ChatroomModule::OnEvent(int64_t room_id, uint64_t generation, const Json::Value& event) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = rooms_.find(room_id);
    if (it == rooms_.end() || it->second.generation != generation) return;
  }
  const std::string name = GetString(event, "ev");
  if (name == ev::kChatroomMsg || name == ev::kChatroomNotification) {
    const Json::Value& msg = event["msg"];
    Slot<vel_chatroom_receive_msg_cb_func> receive;
    Slot<vel_chatroom_receive_notification_cb_func> notify;
    {
      std::lock_guard<std::mutex> lock(callbacks_mutex);
      receive = receive_cb;
      notify = notification_cb;
    }
    // A notification also arrives as a message of type 5 carrying it.
    if (receive.fn) receive.fn(room_id, ToCompactJson(msg).c_str(), "", receive.user_data);
    if (name == ev::kChatroomNotification && notify.fn) {
      notify.fn(room_id, GetString(msg, "msg_attach").c_str(), "", notify.user_data);
    }
  } else if (name == ev::kChatroomExit) {
    // Close marks the link as closing, so its end is not taken for a drop and no re-entry starts.
    if (auto link = Forget(room_id, generation)) link->Close();
    ExitEvent(room_id, code::kOk, GetInt(event, "reason", exit_reason::kIllegalState));
  }
}

void ChatroomModule::OnDrop(int64_t room_id, uint64_t generation) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = rooms_.find(room_id);
    // Not entered yet means that the link broke during an attempt, whose own enter call fails with
    // kNetworkError. Starting a Reconnect here as well could set two of them on one room.
    if (it == rooms_.end() || it->second.generation != generation || !it->second.entered) return;
    it->second.entered = false;
    it->second.link.reset();
  }
  LinkCondition(room_id, kLinkDeadRetrying);
  workers_.Run([this, room_id, generation] { Reconnect(room_id, generation); });
}

// Waits before each attempt: 500, 1000 and 2000 ms, then 3000 ms for each of the other seven. That
// makes 24.5 s of waiting over ten attempts, besides the time the attempts take.
void ChatroomModule::Reconnect(int64_t room_id, uint64_t generation) {
  int delay_ms = 500;
  for (int attempt = 0; attempt < kMaxReconnectAttempts; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    delay_ms = std::min(delay_ms * 2, 3000);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = rooms_.find(room_id);
      if (it == rooms_.end() || it->second.generation != generation) return;
    }
    const int code = Connect(room_id, generation, false);
    if (code != code::kNetworkError) return;  // back in, or refused and reported
  }
  if (auto link = Forget(room_id, generation)) link->Close();
  LinkCondition(room_id, kLinkDead);
}

// Whoever erases the stay first gets its link; a later call gets null. Closing the link is left to
// the caller, once mutex_ is released.
std::shared_ptr<LinkClient> ChatroomModule::Forget(int64_t room_id, uint64_t generation) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = rooms_.find(room_id);
  if (it == rooms_.end() || it->second.generation != generation) return nullptr;
  auto link = it->second.link;
  rooms_.erase(it);
  return link;
}

// The returned pointer keeps the link object alive even if the room is forgotten meanwhile; a call
// on it is then answered with kNetworkError.
std::shared_ptr<LinkClient> ChatroomModule::EnteredLink(int64_t room_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = rooms_.find(room_id);
  return it != rooms_.end() && it->second.entered ? it->second.link : nullptr;
}

// The room leaves rooms_ at once, so later events are ignored and requests find no link while the
// service is still being told. A room that is not in rooms_ gets no exit event.
void ChatroomModule::Exit(int64_t room_id) {
  std::shared_ptr<LinkClient> link;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = rooms_.find(room_id);
    if (it == rooms_.end()) return;
    link = it->second.link;
    rooms_.erase(it);
  }
  workers_.Run([this, room_id, link] {
    if (link) {
      // Shared, because the reply may come after the three seconds are over and this task has
      // ended.
      auto done = std::make_shared<std::promise<void>>();
      Json::Value request(Json::objectValue);
      request["op"] = op::kChatroomExit;
      link->Call(request, [done](const Json::Value&) { done->set_value(); });
      done->get_future().wait_for(std::chrono::seconds(3));
      link->Close();
    }
    ExitEvent(room_id, code::kOk, exit_reason::kSelf);
  });
}

void ChatroomModule::SendMsg(int64_t room_id, const std::string& msg_text) {
  Json::Value msg;
  const bool readable = ParseJson(msg_text, &msg) && msg.isObject();
  auto link = EnteredLink(room_id);
  if (!readable || !link) {
    const int code = readable ? code::kNotLoggedIn : code::kBadRequest;
    workers_.Run([this, room_id, code, msg_text] { Ack(room_id, code, msg_text); });
    return;
  }
  Json::Value request(Json::objectValue);
  request["op"] = op::kChatroomSend;
  request["msg"] = msg;
  link->Call(request, [this, room_id, msg_text](const Json::Value& reply) {
    const int code = GetInt(reply, "code", code::kNetworkError);
    Ack(room_id, code, code == code::kOk ? ToCompactJson(reply["msg"]) : msg_text);
  });
}

void ChatroomModule::Query(int64_t room_id, const char* op, const char* result_key, const std::string& params,
                           Slot<vel_chatroom_query_cb_func> cb) {
  auto link = EnteredLink(room_id);
  if (!link) {
    workers_.Run([room_id, cb] {
      if (cb.fn) cb.fn(room_id, code::kNotLoggedIn, "[]", "", cb.user_data);
    });
    return;
  }
  Json::Value request = ParseObjectOrEmpty(params);
  // Set after the caller's parameters, so that an "op" among them cannot replace the request.
  request["op"] = op;
  const std::string key = result_key;
  link->Call(request, [room_id, cb, key](const Json::Value& reply) {
    const Json::Value& list = reply[key];
    // The reply of a failed link carries no list; the callback still gets a JSON array, "[]",
    // along with the code.
    const std::string text = list.isArray() ? ToCompactJson(list) : "[]";
    if (cb.fn) cb.fn(room_id, GetInt(reply, "code", code::kNetworkError), text.c_str(), "", cb.user_data);
  });
}

void ChatroomModule::Kick(int64_t room_id, const std::string& account, const std::string& notify_ext,
                          Slot<vel_chatroom_result_cb_func> cb) {
  auto link = EnteredLink(room_id);
  if (!link) {
    workers_.Run([room_id, cb] {
      if (cb.fn) cb.fn(room_id, code::kNotLoggedIn, "", cb.user_data);
    });
    return;
  }
  Json::Value request(Json::objectValue);
  request["op"] = op::kChatroomKick;
  request["account"] = account;
  request["notify_ext"] = notify_ext;
  link->Call(request, [room_id, cb](const Json::Value& reply) {
    if (cb.fn) cb.fn(room_id, GetInt(reply, "code", code::kNetworkError), "", cb.user_data);
  });
}

void ChatroomModule::UpdateInfo(int64_t room_id, const std::string& info, bool need_notify,
                                const std::string& notify_ext, Slot<vel_chatroom_result_cb_func> cb) {
  auto link = EnteredLink(room_id);
  if (!link) {
    workers_.Run([room_id, cb] {
      if (cb.fn) cb.fn(room_id, code::kNotLoggedIn, "", cb.user_data);
    });
    return;
  }
  Json::Value request(Json::objectValue);
  request["op"] = op::kChatroomUpdateInfo;
  request["info"] = ParseObjectOrEmpty(info);
  request["need_notify"] = need_notify;
  request["notify_ext"] = notify_ext;
  link->Call(request, [room_id, cb](const Json::Value& reply) {
    if (cb.fn) cb.fn(room_id, GetInt(reply, "code", code::kNetworkError), "", cb.user_data);
  });
}

void ChatroomModule::Cleanup() {
  std::vector<std::shared_ptr<LinkClient>> links;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [id, room] : rooms_) {
      if (room.link) links.push_back(room.link);
    }
    rooms_.clear();
  }
  // All links are closed before the first wait, so that their readers wind down side by side.
  for (auto& link : links) link->Close();
  for (auto& link : links) {
    // When Cleanup is called from a callback on this link's reader, waiting for that thread would
    // mean waiting for itself.
    if (!link->OnReaderThread()) link->WaitFinished(5000);
  }
  workers_.WaitIdle(15000);
}

}  // namespace localcloud
