/*
 * Holds the one link to the service, signs in over it and hands incoming events to the modules
 * they belong to. Sign-in, sign-out and waiting requests run on workers_, while events and drops
 * come in through the handlers given to the link. mutex_ guards the shared state and is released
 * before callbacks are called or links closed. Login, Logout, Cleanup and a kick-out raise
 * generation_, and work begun under an older number finds the mismatch and gives up. A lost link
 * keeps its generation, so the relogin loop can sign in again with the stored account and token.
 */
#include "localcloud/libs/vel/client_module.h"

#include <windows.h>

#include <chrono>
#include <future>
#include <thread>

#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/libs/vel/doctrans_module.h"
#include "localcloud/libs/vel/rts_module.h"
#include "localcloud/libs/vel/talk_module.h"
#include "localcloud/libs/vel/team_module.h"
#include "localcloud/libs/vel/user_module.h"
#include "localcloud/libs/vel/vchat_module.h"
#include "localcloud/libs/vel/vos_module.h"

namespace localcloud {

using namespace protocol;

namespace {

// A sign-in can wait 5 s for the link and then 10 s for the reply, 15 s together, which is also
// how long Cleanup waits for the workers.
constexpr int kConnectTimeoutMs = 5000;
constexpr int kReplyTimeoutMs = 10000;
// With waits of 0.5, 1 and 2 s and then 3 s before each later attempt, ten attempts spend 24.5 s
// sleeping, besides the time the connects take.
constexpr int kMaxReloginAttempts = 10;

// Sign-in steps as the login callback reports them.
enum LoginStep { kStepLinking = 0, kStepLinked = 1, kStepSigningIn = 2, kStepSignedIn = 3 };

// |why|: what refused the link (a certificate that is not the service's),
// for whoever reads the result.
Json::Value LoginResult(int code, int step, bool relogin, bool retrying, const std::string& why = std::string()) {
  // The description is present only when there is a reason to give, so readers must not count on
  // the key. The other keys are set in every result.
  Json::Value v(Json::objectValue);
  if (!why.empty()) v["description"] = why;
  v["err_code"] = code;
  v["login_step"] = step;
  v["relogin"] = relogin;
  v["retrying"] = retrying;
  v["other_clients_pres"] = Json::Value(Json::arrayValue);
  return v;
}

// Waits on the calling worker thread for the reply to one request.
Json::Value CallAndWait(const std::shared_ptr<LinkClient>& link, Json::Value request) {
  // The handler shares ownership of the promise, so a reply that comes after the timeout still
  // finds a live object even though this function has returned. A promise takes one value only,
  // and a second reply to the same request would throw.
  auto promise = std::make_shared<std::promise<Json::Value>>();
  auto reply = promise->get_future();
  link->Call(std::move(request), [promise](const Json::Value& r) { promise->set_value(r); });
  // This blocks the thread for up to 10 s. It must not run on the thread that delivers the link's
  // replies, or the awaited reply could not get through.
  if (reply.wait_for(std::chrono::milliseconds(kReplyTimeoutMs)) != std::future_status::ready) {
    Json::Value timeout(Json::objectValue);
    timeout["code"] = code::kTimeout;
    return timeout;
  }
  return reply.get();
}

}  // namespace

ClientModule& ClientModule::Get() {
  static ClientModule* module = new ClientModule();  // lives as long as the library
  return *module;
}

bool ClientModule::Init(const std::string& app_data_dir, const std::string& init_json) {
  Json::Value config;
  // Empty text is accepted and leaves the config null, so the lookups below find nothing. Text
  // that isn't a JSON object is refused before any member is changed.
  if (!init_json.empty() && (!ParseJson(init_json, &config) || !config.isObject())) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!app_data_dir.empty()) app_data_dir_ = app_data_dir;
  // The service's link address: the first default link, else the address
  // server's address, else the local default.
  const Json::Value& server = ObjectAt(config, "private_server_setting");
  // server is const, so jsoncpp gives a null value for a missing key instead of inserting one, and
  // the isArray test below then fails.
  const Json::Value& links = server["default_link"];
  std::string host;
  int port = 0;
  // SplitAddress serves only as a check here. The host and port it yields are not kept, and the
  // address is stored as the text that was given.
  if (links.isArray() && !links.empty() && links[0].isString() && SplitAddress(links[0].asString(), &host, &port)) {
    link_address_ = links[0].asString();
  } else if (SplitAddress(GetString(server, "lbs"), &host, &port)) {
    // When neither source gives a usable address, link_address_ keeps the value it had before the
    // call.
    link_address_ = GetString(server, "lbs");
  }
  return true;
}

// The caller shares ownership, so the link object stays valid after a sign-out, but it may be
// closed by the time it is used. Take it anew for each request instead of storing it.
std::shared_ptr<LinkClient> ClientModule::SignedInLink() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == State::kSignedIn ? link_ : nullptr;
}

void ClientModule::RequestWhenSignedIn(Workers& workers, Json::Value request,
                                       LinkClient::ReplyHandler on_reply) const {
  // SignedInLink takes and releases the mutex itself, so the request goes out without the lock
  // held.
  std::shared_ptr<LinkClient> link = SignedInLink();
  if (!link) {
    workers.Run([on_reply] {
      Json::Value reply(Json::objectValue);
      reply["code"] = code::kNotLoggedIn;
      if (on_reply) on_reply(reply);
    });
    return;
  }
  link->Call(std::move(request), std::move(on_reply));
}

std::string ClientModule::LinkError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return link_error_;
}

std::string ClientModule::account() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return account_;
}

std::string ClientModule::app_data_dir() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return app_data_dir_;
}

void ClientModule::Cleanup() {
  std::shared_ptr<LinkClient> link;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Running sign-ins and the relogin loop see the new number at their next check and stop, which
    // lets the wait for the workers below come to an end.
    ++generation_;
    state_ = State::kSignedOut;
    link.swap(link_);
  }
  if (link) {
    link->Close();
    // On the link's own reader thread the wait is left out, because that thread would be waiting
    // for itself.
    if (!link->OnReaderThread()) link->WaitFinished(5000);
  }
  // The workers come to rest before the modules are cleaned up, since a sign-in running on one of
  // them can still call TalkModule.
  workers_.WaitIdle(15000);
  VchatModule::Get().Cleanup();
  RtsModule::Get().Cleanup();
  DocTransModule::Get().Cleanup();
  VosModule::Get().Cleanup();
  TeamModule::Get().Cleanup();
  UserModule::Get().Cleanup();
  TalkModule::Get().Cleanup();
}

// The text passed to the callback lives only until the callback returns, so a receiver that needs
// it longer must copy it. An empty slot is skipped.
void ClientModule::Deliver(CallbackSlot<vel_json_cb_func> cb, const Json::Value& result) {
  if (cb.fn) cb.fn(ToCompactJson(result).c_str(), cb.user_data);
}

// Runs on a worker thread and blocks through linking and sign-in. It works on a copy of the
// settings taken under the lock, so a Login or SetProxy in the meantime can't mix old and new
// values. The finished link is adopted only if the generation still matches at the end.
int ClientModule::Connect(uint64_t generation, const std::function<void(int, int)>& report_step) {
  std::string address, app_key, account, token;
  int client_type = kClientTypeWindows;
  ProxySetting proxy;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation != generation_) return code::kNetworkError;
    address = link_address_;
    proxy = proxy_;
    app_key = app_key_;
    account = account_;
    token = token_;
    client_type = client_type_;
  }
  if (report_step) report_step(kStepLinking, code::kOk);
  // The handlers carry the generation they were made for, so OnEvent and OnDrop can ignore a link
  // that has been replaced. They hold a bare this, which is sound because the module is never
  // deleted.
  auto link = LinkClient::Create(
      [this, generation](const Json::Value& ev, const std::string& data) { OnEvent(generation, ev, data); },
                                 [this, generation] { OnDrop(generation); });
  if (!link->Connect(address, kConnectTimeoutMs, proxy)) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Stored before the step is reported, because Login's reporter reads it back through
      // LinkError. The lock must be released by then: LinkError takes the same mutex, which is not
      // recursive.
      link_error_ = link->error();
    }
    if (report_step) report_step(kStepLinked, code::kNetworkError);
    return code::kNetworkError;
  }
  if (report_step) report_step(kStepLinked, code::kOk);
  if (report_step) report_step(kStepSigningIn, code::kOk);
  Json::Value request(Json::objectValue);
  request["op"] = op::kLogin;
  request["app_key"] = app_key;
  request["accid"] = account;
  request["token"] = token;
  request["client_type"] = client_type;
  // A reply without a code counts as a network error, so the relogin loop will try again after it.
  const int result = GetInt(CallAndWait(link, request), "code", code::kNetworkError);

  std::shared_ptr<LinkClient> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The generation is checked again because the sign-in may have waited up to 10 s, time enough
    // for a Logout or a newer Login. Check and adoption share one lock, so nothing can come
    // between them.
    if (result == code::kOk && generation == generation_) {
      old.swap(link_);
      link_ = link;
      state_ = State::kSignedIn;
      // An empty link is the mark that link_ has taken it over. The code below reads it both to
      // know that the sign-in holds and to close a link that was not adopted.
      link.reset();
    }
  }
  const bool signed_in = !link && result == code::kOk;
  if (old) old->Close();
  if (link) link->Close();  // refused, or overtaken by a newer sign-in or sign-out
  // Called after link_ and state_ are set and with the lock released, so the module can already
  // get the link through SignedInLink.
  if (signed_in) TalkModule::Get().OnSignedIn();
  return result;
}

void ClientModule::SetProxy(ProxySetting proxy) {
  std::lock_guard<std::mutex> lock(mutex_);
  proxy_ = std::move(proxy);
}

// Returns at once, and the outcome comes through |cb| from a worker. A good sign-in reports steps
// 0, 1 and 2 and then 3, all with kOk. A refused token gives the same steps with the refusal code
// at 3, and a link that can't be made ends at step 1 with the reason in the description.
void ClientModule::Login(const std::string& app_key, const std::string& account, const std::string& token,
                         int client_type, CallbackSlot<vel_json_cb_func> cb) {
  uint64_t generation;
  std::shared_ptr<LinkClient> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Raised in the same lock that takes the old link away, so when that link is closed below its
    // OnDrop is ignored and starts no relogin.
    generation = ++generation_;
    app_key_ = app_key;
    account_ = account;
    token_ = token;
    client_type_ = client_type;
    state_ = State::kSigningIn;
    old.swap(link_);
  }
  if (old) old->Close();
  workers_.Run([this, generation, cb] {
    const int code = Connect(generation, [this, cb](int step, int code) {
      // The final step is reported below, after the state is settled.
      if (step != kStepSignedIn && (code == code::kOk || step == kStepLinked)) {
        Deliver(cb, LoginResult(code, step, false, false, code == code::kOk ? "" : LinkError()));
      }
    });
    if (code == code::kNetworkError) {
      std::lock_guard<std::mutex> lock(mutex_);
      // Only the current sign-in may reset the state. Without the check an overtaken one would
      // turn a newer Login's kSigningIn into kSignedOut.
      if (generation == generation_) state_ = State::kSignedOut;
      return;  // already reported at the link step
    }
    if (code != code::kOk) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (generation == generation_) state_ = State::kSignedOut;
    }
    Deliver(cb, LoginResult(code, kStepSignedIn, false, false));
  });
}

// Events of a replaced link are dropped, the others go by name to one module, and names that no
// branch claims end at TalkModule. A new kind of event therefore needs its branch before the last
// else.
void ClientModule::OnEvent(uint64_t generation, const Json::Value& event, const std::string& data) {
  if (GetString(event, "ev") != ev::kKickout) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (generation != generation_) return;
    }
    const std::string name = GetString(event, "ev");
    if (name == ev::kMultispot) {
      // Another client of this account came or went.
      Json::Value notice(Json::objectValue);
      notice["multi_spot_notiy_type"] = GetInt(event, "multi_spot_notiy_type");
      notice["other_clients_pres"] = event["other_clients_pres"].isArray() ? event["other_clients_pres"]
                                                                            : Json::Value(Json::arrayValue);
      CallbackSlot<vel_json_cb_func> cb;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // The slot is copied under the lock and called after it, so the callback may itself call
        // into this class without blocking on the mutex.
        cb = multispot_cb_;
      }
      Deliver(cb, notice);
    } else if (name.rfind(protocol::rts::ev::kPrefix, 0) == 0) {
      RtsModule::Get().OnEvent(event);
    } else if (VchatModule::Handles(name)) {
      VchatModule::Get().OnEvent(event, data);
    } else if (name.rfind(protocol::doctrans::ev::kPrefix, 0) == 0) {
      DocTransModule::Get().OnEvent(event);
    } else if (name == ev::kTeamEvent) {
      TeamModule::Get().OnEvent(event);
    } else if (name == ev::kUserCardsChanged || name == ev::kFriendChanged) {
      UserModule::Get().OnEvent(event);
    } else {
      TalkModule::Get().OnEvent(event);
    }
    return;
  }
  CallbackSlot<vel_json_cb_func> cb;
  std::shared_ptr<LinkClient> link;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation != generation_) return;
    // The raised number also stops a relogin loop that is running and makes OnDrop ignore the
    // close below.
    ++generation_;  // no automatic sign-in after being kicked out
    state_ = State::kSignedOut;
    link.swap(link_);
    cb = kickout_cb_;
  }
  if (link) link->Close();
  Json::Value result(Json::objectValue);
  result["client_type"] = GetInt(event, "client_type", kClientTypeWindows);
  result["reason_code"] = GetInt(event, "reason_code", 1);
  Deliver(cb, result);
}

void ClientModule::OnDrop(uint64_t generation) {
  CallbackSlot<vel_json_cb_func> cb;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a link in use counts as lost. A drop during sign-in is left to Connect, and after a
    // sign-out or kick-out the generation no longer matches, so no disconnect notice is given.
    if (generation != generation_ || state_ != State::kSignedIn) return;
    state_ = State::kLinkLost;
    link_.reset();
    cb = disconnect_cb_;
  }
  // The calls learn of the loss before the application's disconnect callback runs, and the first
  // relogin attempt is queued after both.
  VchatModule::Get().OnLinkLost();
  Deliver(cb, Json::Value(Json::objectValue));
  Relogin();
}

void ClientModule::Relogin() {
  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Works only after a lost link, and relogin_running_ keeps it to one loop at a time. Calls in
    // any other state do nothing.
    if (state_ != State::kLinkLost || relogin_running_) return;
    relogin_running_ = true;
    generation = generation_;
  }
  workers_.Run([this, generation] { RunReloginLoop(generation); });
}

// Tries to sign in again under the generation that lost its link. If all ten attempts fail for
// want of a connection or reply, the state stays kLinkLost, so a later call of Relogin can start a
// new round.
void ClientModule::RunReloginLoop(uint64_t generation) {
  int delay_ms = 500;
  for (int attempt = 1; attempt <= kMaxReloginAttempts; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    // The wait doubles up to a ceiling: 500, 1000, 2000, then 3000 ms for the rest.
    delay_ms = std::min(delay_ms * 2, 3000);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (generation != generation_ || state_ != State::kLinkLost) break;
    }
    const int code = Connect(generation, nullptr);
    CallbackSlot<vel_json_cb_func> cb;
    // Success and a plain refusal both end the loop. Only a network error or a timeout is worth
    // another attempt.
    bool stop = code != code::kNetworkError && code != code::kTimeout;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A newer sign-in or a sign-out came during the attempt, so its result is not reported.
      if (generation != generation_) break;
      if (stop && code != code::kOk) state_ = State::kSignedOut;  // the token is no longer accepted
      cb = relogin_cb_;
    }
    // retrying tells the receiver whether another attempt follows. It is false on success, on
    // refusal and on the tenth attempt.
    Deliver(cb, LoginResult(code, kStepSignedIn, true, !stop && attempt < kMaxReloginAttempts,
                            code == code::kNetworkError ? LinkError() : ""));
    if (stop) break;
  }
  // Each way out of the loop passes here, and the locks taken inside it are released by then. A
  // return from within the loop would leave relogin_running_ set and block later relogins.
  std::lock_guard<std::mutex> lock(mutex_);
  relogin_running_ = false;
}

// The state changes at once, so other requests are already answered as signed out while the worker
// still uses the detached link to tell the service.
void ClientModule::Logout(CallbackSlot<vel_json_cb_func> cb) {
  std::shared_ptr<LinkClient> link;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    state_ = State::kSignedOut;
    link.swap(link_);
  }
  workers_.Run([link, cb] {
    if (link) {
      Json::Value request(Json::objectValue);
      request["op"] = op::kLogout;
      // The reply is waited for so that the link isn't closed too early, but its code is not used.
      // Signing out reports kOk even without a link or an answer.
      CallAndWait(link, request);
      link->Close();
    }
    Json::Value result(Json::objectValue);
    result["err_code"] = code::kOk;
    Deliver(cb, result);
  });
}

void ClientModule::RequestEnter(int64_t room_id, CallbackSlot<vel_plugin_enter_cb_func> cb) {
  std::shared_ptr<LinkClient> link;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == State::kSignedIn) link = link_;
  }
  if (!link) {
    // Answered from a worker, so the callback doesn't run inside the caller's own call.
    workers_.Run([cb] {
      if (cb.fn) cb.fn(code::kNotLoggedIn, "", "", cb.user_data);
    });
    return;
  }
  Json::Value request(Json::objectValue);
  request["op"] = op::kChatroomRequestEnter;
  request["room_id"] = Json::Int64(room_id);
  link->Call(request, [cb](const Json::Value& reply) {
    if (cb.fn) cb.fn(GetInt(reply, "code", code::kNetworkError), GetString(reply, "entry").c_str(), "", cb.user_data);
  });
}

// Replacing a slot affects later deliveries only. One that has already copied the old slot may
// still call it after this returns.
void ClientModule::SetAutoReloginCb(CallbackSlot<vel_json_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  relogin_cb_ = cb;
}
void ClientModule::SetKickoutCb(CallbackSlot<vel_json_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  kickout_cb_ = cb;
}
void ClientModule::SetDisconnectCb(CallbackSlot<vel_json_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  disconnect_cb_ = cb;
}
void ClientModule::SetMultispotCb(CallbackSlot<vel_json_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  multispot_cb_ = cb;
}
void ClientModule::KickOtherClient(const std::string& device_ids_json) {
  std::shared_ptr<LinkClient> link;
  CallbackSlot<vel_json_cb_func> cb;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == State::kSignedIn) link = link_;
    cb = kick_other_cb_;
  }
  Json::Value ids;
  // Text that isn't a JSON array is sent as an empty list instead of being refused here.
  if (!ParseJson(device_ids_json, &ids) || !ids.isArray()) ids = Json::Value(Json::arrayValue);
  workers_.Run([link, cb, ids] {
    Json::Value result(Json::objectValue);
    // Set before the request so that device_ids is an array in each outcome, also when signed out
    // or timed out.
    result["device_ids"] = Json::Value(Json::arrayValue);
    if (!link) {
      result["err_code"] = code::kNotLoggedIn;
      Deliver(cb, result);
      return;
    }
    Json::Value request(Json::objectValue);
    request["op"] = op::kKickOtherClient;
    request["device_ids"] = ids;
    const Json::Value reply = CallAndWait(link, request);
    result["err_code"] = GetInt(reply, "code", code::kNetworkError);
    if (reply["device_ids"].isArray()) result["device_ids"] = reply["device_ids"];
    Deliver(cb, result);
  });
}

void ClientModule::SetKickOtherCb(CallbackSlot<vel_json_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  kick_other_cb_ = cb;
}
void ClientModule::SetPushConfigCb(CallbackSlot<vel_push_config_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  push_config_cb_ = cb;
}

// The multi-device push switch is kept by the library for the session.
void ClientModule::SetPushConfig(const std::string& content, CallbackSlot<vel_push_config_cb_func> cb) {
  Json::Value v;
  int code = code::kBadRequest;
  bool on = false;
  // Only 1 (on) and 2 (off) are accepted. Other values leave the stored switch as it was and are
  // answered with kBadRequest.
  if (ParseJson(content, &v) && v.isObject() && (GetInt(v, "switch_open") == 1 || GetInt(v, "switch_open") == 2)) {
    std::lock_guard<std::mutex> lock(mutex_);
    push_enabled_ = GetInt(v, "switch_open") == 1;
    on = push_enabled_;
    code = code::kOk;
  }
  // The worker gets the values as they were under the lock, so a later change of the switch can't
  // alter this answer.
  workers_.Run([cb, code, on] {
    Json::Value result(Json::objectValue);
    result["switch_open"] = on ? 1 : 2;
    if (cb.fn) cb.fn(code, ToCompactJson(result).c_str(), "", cb.user_data);
  });
}

void ClientModule::GetPushConfig(CallbackSlot<vel_push_config_cb_func> cb) {
  bool on;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    on = push_enabled_;
  }
  workers_.Run([cb, on] {
    Json::Value result(Json::objectValue);
    result["switch_open"] = on ? 1 : 2;
    if (cb.fn) cb.fn(code::kOk, ToCompactJson(result).c_str(), "", cb.user_data);
  });
}

}  // namespace localcloud
