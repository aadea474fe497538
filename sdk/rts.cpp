/*
 * Binds the vel_rts functions of vel.dll, which start, answer, control and end sessions and carry
 * data through them, to std::function callbacks. A request puts its options into JSON text, makes
 * a one-shot copy of the callback and passes the copy as user_data; the matching handler takes it,
 * so it serves one answer. Notifications can fire repeatedly, so their setters keep the function
 * in one slot per kind and the handlers only peek at it. In both cases the handler converts the C
 * arguments to owned values and posts the call instead of running it on the SDK's thread.
 */
#include "sdk/rts.h"

#include <json/json.h>

#include "sdk/callback_holder.h"
#include "sdk/json_util.h"
#include "sdk/sdk_instance.h"

namespace vel {

namespace {

// C types of the SDK's callbacks, in the order the SDK passes the arguments.
typedef void(__cdecl* StartCb)(int code, const char* session_id, int channel_type,
                               const char* uid, const char* json_extension,
                               const void* user_data);
typedef void(__cdecl* StartNotifyCb)(const char* session_id, int channel_type, const char* uid,
                                     const char* json_extension, const void* user_data);
typedef void(__cdecl* CodeCb)(int code, const char* json_extension, const void* user_data);
typedef void(__cdecl* CodeSessionCb)(int code, const char* session_id,
                                     const char* json_extension, const void* user_data);
typedef void(__cdecl* AckCb)(int code, const char* session_id, int channel_type, bool accept,
                             const char* json_extension, const void* user_data);
typedef void(__cdecl* AckNotifyCb)(const char* session_id, int channel_type, bool accept,
                                   const char* uid, const char* json_extension,
                                   const void* user_data);
typedef void(__cdecl* SyncAckNotifyCb)(const char* session_id, int channel_type, bool accept,
                                       const char* json_extension, const void* user_data);
typedef void(__cdecl* ConnectNotifyCb)(const char* session_id, int channel_type, int code,
                                       const char* json_extension, const void* user_data);
// The change type comes before the uid here, while the caller's function takes them the other way
// round; OnMemberNotify swaps them.
typedef void(__cdecl* MemberNotifyCb)(const char* session_id, int channel_type, int change_type,
                                      const char* uid, const char* json_extension,
                                      const void* user_data);
typedef void(__cdecl* ControlCb)(int code, const char* session_id, const char* info,
                                 const char* json_extension, const void* user_data);
typedef void(__cdecl* ControlNotifyCb)(const char* session_id, const char* info,
                                       const char* uid, const char* json_extension,
                                       const void* user_data);
typedef void(__cdecl* HangupNotifyCb)(const char* session_id, const char* uid,
                                      const char* json_extension, const void* user_data);
typedef void(__cdecl* RecDataCb)(const char* session_id, int channel_type, const char* uid,
                                 const char* data, int size, const char* json_extension,
                                 const void* user_data);

// C types of the functions.
typedef void(__cdecl* StartFn)(int channel_type, const char* uid, const char* json_extension,
                               StartCb cb, const void* user_data);
typedef void(__cdecl* CreateConfFn)(const char* name, const char* custom_info,
                                    const char* json_extension, CodeCb cb,
                                    const void* user_data);
typedef void(__cdecl* JoinConfFn)(const char* name, const char* json_extension,
                                  CodeSessionCb cb, const void* user_data);
typedef void(__cdecl* AckFn)(const char* session_id, int channel_type, bool accept,
                             const char* json_extension, AckCb cb, const void* user_data);
typedef void(__cdecl* ControlFn)(const char* session_id, const char* info,
                                 const char* json_extension, ControlCb cb,
                                 const void* user_data);
typedef void(__cdecl* HangupFn)(const char* session_id, const char* json_extension,
                                CodeSessionCb cb, const void* user_data);
// Takes no callback, so sending data gives no completion report. The explicit size is what lets
// the data hold zero bytes.
typedef void(__cdecl* SendDataFn)(const char* session_id, int channel_type, const char* data,
                                  int size, const char* json_extension);
// The eight notification setters share this shape and differ only in the callback's type. Unlike
// the message log's registration, they take no JSON extension.
template <typename Callback>
using SetNotifyFn = void(__cdecl*)(Callback cb, const void* user_data);

// One kept copy per notification.
KeptCallbackSlot<Rts::StartNotifyCallback> g_start_notify_slot;
KeptCallbackSlot<Rts::AckNotifyCallback> g_ack_notify_slot;
KeptCallbackSlot<Rts::SyncAckNotifyCallback> g_sync_ack_notify_slot;
KeptCallbackSlot<Rts::ConnectNotifyCallback> g_connect_notify_slot;
KeptCallbackSlot<Rts::MemberNotifyCallback> g_member_notify_slot;
KeptCallbackSlot<Rts::ControlNotifyCallback> g_control_notify_slot;
KeptCallbackSlot<Rts::HangupNotifyCallback> g_hangup_notify_slot;
KeptCallbackSlot<Rts::RecDataCallback> g_rec_data_slot;

// The extension as an object; an empty object when it is anything else.
Json::Value ExtensionObject(const char* json_extension) {
  Json::Value value;
  // The parse alone is not enough: the text "[1]" is valid JSON but has no named members, so it is
  // replaced by an empty object too. Handlers can then look up a key without checking the kind of
  // value first.
  if (!ParseJsonText(CStringToString(json_extension), value) || !value.isObject())
    return Json::Value(Json::objectValue);
  return value;
}

// Function cannot be deduced from the untyped pointer, so each handler has to name the type that
// its request passed to MakeOneShotCopy; a mismatch would compile. The returned unique_ptr owns
// the copy, which is released when the handler's scope ends, and an empty one means there is no
// function to call.
template <typename Function>
std::unique_ptr<FunctionHolder<Function>> TakeCopy(const void* user_data) {
  return TakeOneShotCopy<Function>(VelPendingCallbacks(), user_data);
}

// The strings are copied before posting, because the posted call runs after the SDK's pointers may
// have become invalid. The extension is not passed on.
void __cdecl OnStart(int code, const char* session_id, int channel_type, const char* uid,
                     const char* /*json_extension*/, const void* user_data) {
  if (auto copy = TakeCopy<Rts::StartChannelCallback>(user_data))
    PostCall(copy->function, VELResCode(code), CStringToString(session_id), channel_type,
             CStringToString(uid));
}

void __cdecl OnStartNotify(const char* session_id, int channel_type, const char* uid,
                           const char* json_extension, const void* user_data) {
  if (auto* callback = PeekCopy<Rts::StartNotifyCallback>(user_data)) {
    const Json::Value extension = ExtensionObject(json_extension);
    // Only custom_info is taken out of the extension; other keys do not reach the caller. The text
    // is read here, while the SDK's pointer is still valid, and not in the posted call.
    PostCall(*callback, CStringToString(session_id), channel_type, CStringToString(uid),
             JsonAsString(JsonMember(extension, "custom_info")));
  }
}

void __cdecl OnCreateConf(int code, const char* /*json_extension*/, const void* user_data) {
  if (auto copy = TakeCopy<Rts::CreateConfCallback>(user_data))
    PostCall(copy->function, VELResCode(code));
}

// The SDK passes the channel id and the custom info inside the extension and not as arguments, so
// they are unpacked into typed values here. An extension that is not an object still delivers the
// code and the session id.
void __cdecl OnJoinConf(int code, const char* session_id, const char* json_extension,
                        const void* user_data) {
  if (auto copy = TakeCopy<Rts::JoinConfCallback>(user_data)) {
    const Json::Value extension = ExtensionObject(json_extension);
    PostCall(copy->function, VELResCode(code), CStringToString(session_id),
             JsonAsInt64(JsonMember(extension, "channel_id")),
             JsonAsString(JsonMember(extension, "custom_info")));
  }
}

void __cdecl OnAck(int code, const char* session_id, int channel_type, bool accept,
                   const char* /*json_extension*/, const void* user_data) {
  if (auto copy = TakeCopy<Rts::AckCallback>(user_data))
    PostCall(copy->function, VELResCode(code), CStringToString(session_id), channel_type, accept);
}

void __cdecl OnAckNotify(const char* session_id, int channel_type, bool accept, const char* uid,
                         const char* /*json_extension*/, const void* user_data) {
  if (auto* callback = PeekCopy<Rts::AckNotifyCallback>(user_data))
    PostCall(*callback, CStringToString(session_id), channel_type, accept, CStringToString(uid));
}

void __cdecl OnSyncAckNotify(const char* session_id, int channel_type, bool accept,
                             const char* /*json_extension*/, const void* user_data) {
  if (auto* callback = PeekCopy<Rts::SyncAckNotifyCallback>(user_data))
    PostCall(*callback, CStringToString(session_id), channel_type, accept);
}

void __cdecl OnConnectNotify(const char* session_id, int channel_type, int code,
                             const char* json_extension, const void* user_data) {
  // The extension is handed over as unparsed text, unlike in OnStartNotify, so the caller has to
  // parse it. The code also stays a plain int and is not converted to VELResCode.
  if (auto* callback = PeekCopy<Rts::ConnectNotifyCallback>(user_data))
    PostCall(*callback, CStringToString(session_id), channel_type, code,
             CStringToString(json_extension));
}

void __cdecl OnMemberNotify(const char* session_id, int channel_type, int change_type,
                            const char* uid, const char* /*json_extension*/,
                            const void* user_data) {
  // The last two arguments are swapped on purpose of the caller's signature, which wants the uid
  // before the change type.
  if (auto* callback = PeekCopy<Rts::MemberNotifyCallback>(user_data))
    PostCall(*callback, CStringToString(session_id), channel_type, CStringToString(uid),
             change_type);
}

void __cdecl OnControl(int code, const char* session_id, const char* info,
                       const char* /*json_extension*/, const void* user_data) {
  if (auto copy = TakeCopy<Rts::ControlCallback>(user_data))
    PostCall(copy->function, VELResCode(code), CStringToString(session_id),
             CStringToString(info));
}

void __cdecl OnControlNotify(const char* session_id, const char* info, const char* uid,
                             const char* /*json_extension*/, const void* user_data) {
  if (auto* callback = PeekCopy<Rts::ControlNotifyCallback>(user_data))
    PostCall(*callback, CStringToString(session_id), CStringToString(info),
             CStringToString(uid));
}

void __cdecl OnHangup(int code, const char* session_id, const char* /*json_extension*/,
                      const void* user_data) {
  // Answers this side's own Hangup and uses up its copy. A hangup reported by notification goes
  // through OnHangupNotify, whose copy stays for the next one.
  if (auto copy = TakeCopy<Rts::HangupCallback>(user_data))
    PostCall(copy->function, VELResCode(code), CStringToString(session_id));
}

void __cdecl OnHangupNotify(const char* session_id, const char* uid,
                            const char* /*json_extension*/, const void* user_data) {
  if (auto* callback = PeekCopy<Rts::HangupNotifyCallback>(user_data))
    PostCall(*callback, CStringToString(session_id), CStringToString(uid));
}

void __cdecl OnRecData(const char* session_id, int channel_type, const char* uid,
                       const char* data, int size, const char* /*json_extension*/,
                       const void* user_data) {
  auto* callback = PeekCopy<Rts::RecDataCallback>(user_data);
  if (!callback)
    return;
  // Built from pointer and length: stroke data may hold zero bytes.
  std::string bytes;
  // A null pointer or a size of 0 or less leaves the string empty, and the empty packet is still
  // posted. The sign check has to come before the cast: a size of -1 would become the largest
  // size_t value and assign would throw.
  if (data && size > 0)
    bytes.assign(data, static_cast<size_t>(size));
  PostCall(*callback, CStringToString(session_id), channel_type, CStringToString(uid), bytes);
}

// Writes switches as the numbers 1 and 0, so the JSON text holds 1 where a plain bool would give
// true.
Json::Value Flag(bool value) {
  return Json::Value(value ? 1 : 0);
}

}  // namespace

// Writes each key whatever its value, so a switch that is off is sent as 0 and not left out. This
// differs from the message options, where -1 means that the key is omitted. The fields not passed
// through Flag go in as they are.
std::string RtsStartInfo::ToJsonString() const {
  Json::Value value;
  value["custom_video"] = Flag(custom_video);
  value["custom_audio"] = Flag(custom_audio);
  value["data_record"] = Flag(data_record);
  value["audio_record"] = Flag(audio_record);
  value["apns"] = apns;
  value["custom_info"] = custom_info;
  value["push_enable"] = Flag(push_enable);
  value["need_badge"] = Flag(need_badge);
  value["need_nick"] = Flag(need_nick);
  value["payload"] = payload;
  value["sound"] = sound;
  value["keepcalling"] = Flag(keepcalling);
  value["webrtc"] = Flag(webrtc);
  return JsonValueToString(value);
}

// The options are turned into text held in a local variable, which keeps the pointer valid for the
// whole call. The callback's copy is made before the request, so even an early answer in OnStart
// can find it.
void Rts::Start(int channel_type, const std::string& uid, const RtsStartInfo& info,
                const StartChannelCallback& callback) {
  const std::string json_extension = info.ToJsonString();
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<StartFn>("vel_rts_start", channel_type, uid.c_str(), json_extension.c_str(),
                           &OnStart, user_data);
}

// Replace runs while the arguments are evaluated, so the slot already holds the new function when
// the SDK receives its pointer. Registering again reuses the same slot, which leaves one current
// function per notification. The other setters here work the same way.
void Rts::SetStartNotifyCbFunc(const StartNotifyCallback& callback) {
  CallVelFunction<SetNotifyFn<StartNotifyCb>>("vel_rts_set_start_notify_cb_func", &OnStartNotify,
                                              g_start_notify_slot.Replace(callback));
}

// The custom info goes in as an argument of its own, and the extension is empty text. A member
// that joins later reads custom info from the extension that JoinConf's answer carries.
void Rts::CreateConf(const std::string& name, const std::string& custom_info,
                     const CreateConfCallback& callback) {
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<CreateConfFn>("vel_rts_create_conf", name.c_str(), custom_info.c_str(), "",
                                &OnCreateConf, user_data);
}

// The recording choice travels in the extension: with |record| true the object holds data_record
// with the number 1, otherwise 0. The key is present in both cases.
void Rts::JoinConf(const std::string& name, bool record, const JoinConfCallback& callback) {
  Json::Value value;
  value["data_record"] = Flag(record);
  const std::string json_extension = JsonValueToString(value);
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<JoinConfFn>("vel_rts_join_conf", name.c_str(), json_extension.c_str(),
                              &OnJoinConf, user_data);
}

// The accept decision is a direct bool argument, while the two recording switches go into the
// extension as 1 or 0. They are sent on a refusal as well, so their values are not tied to
// |accept|.
void Rts::Ack(const std::string& session_id, int channel_type, bool accept, bool data_record,
              bool audio_record, const AckCallback& callback) {
  Json::Value value;
  value["data_record"] = Flag(data_record);
  value["audio_record"] = Flag(audio_record);
  const std::string json_extension = JsonValueToString(value);
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<AckFn>("vel_rts_ack", session_id.c_str(), channel_type, accept,
                         json_extension.c_str(), &OnAck, user_data);
}

void Rts::SetAckNotifyCbFunc(const AckNotifyCallback& callback) {
  CallVelFunction<SetNotifyFn<AckNotifyCb>>("vel_rts_set_ack_notify_cb_func", &OnAckNotify,
                                            g_ack_notify_slot.Replace(callback));
}

void Rts::SetSyncAckNotifyCbFunc(const SyncAckNotifyCallback& callback) {
  CallVelFunction<SetNotifyFn<SyncAckNotifyCb>>("vel_rts_set_sync_ack_notify_cb_func",
                                                &OnSyncAckNotify,
                                                g_sync_ack_notify_slot.Replace(callback));
}

void Rts::SetConnectNotifyCbFunc(const ConnectNotifyCallback& callback) {
  CallVelFunction<SetNotifyFn<ConnectNotifyCb>>("vel_rts_set_connect_notify_cb_func",
                                                &OnConnectNotify,
                                                g_connect_notify_slot.Replace(callback));
}

void Rts::SetMemberChangeCbFunc(const MemberNotifyCallback& callback) {
  CallVelFunction<SetNotifyFn<MemberNotifyCb>>("vel_rts_set_member_change_cb_func",
                                               &OnMemberNotify,
                                               g_member_notify_slot.Replace(callback));
}

// The info text is passed through without being parsed or checked; its format is a matter between
// the two ends of the session.
void Rts::Control(const std::string& session_id, const std::string& info,
                  const ControlCallback& callback) {
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<ControlFn>("vel_rts_control", session_id.c_str(), info.c_str(), "",
                             &OnControl, user_data);
}

void Rts::SetControlNotifyCbFunc(const ControlNotifyCallback& callback) {
  CallVelFunction<SetNotifyFn<ControlNotifyCb>>("vel_rts_set_control_notify_cb_func",
                                                &OnControlNotify,
                                                g_control_notify_slot.Replace(callback));
}

void Rts::Hangup(const std::string& session_id, const HangupCallback& callback) {
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<HangupFn>("vel_rts_hangup", session_id.c_str(), "", &OnHangup, user_data);
}

void Rts::SetHangupNotifyCbFunc(const HangupNotifyCallback& callback) {
  CallVelFunction<SetNotifyFn<HangupNotifyCb>>("vel_rts_set_hangup_notify_cb_func",
                                               &OnHangupNotify,
                                               g_hangup_notify_slot.Replace(callback));
}

// Sends on the TCP channel type whatever type the session was started with, so the caller has no
// say in it. There is neither a callback nor a return value, so the caller learns nothing here
// about delivery.
void Rts::SendData(const std::string& session_id, const std::string& data,
                   const std::string& uid) {
  std::string json_extension;
  // An empty uid leaves the extension as empty text and not as an object with an empty uid. With
  // the uid "bob", the object holds the single key uid with that value.
  if (!uid.empty()) {
    Json::Value value;
    value["uid"] = uid;
    json_extension = JsonValueToString(value);
  }
  // The data goes as pointer and length, so zero bytes inside it do not cut it short; OnRecData
  // rebuilds received data the same way. The size is narrowed to int because the SDK's function
  // takes one, so a packet has to fit in that range.
  CallVelFunction<SendDataFn>("vel_rts_send_data", session_id.c_str(), kVELRtsChannelTypeTcp,
                              data.data(), static_cast<int>(data.size()),
                              json_extension.c_str());
}

// The function receives each packet as a string of raw bytes, which may contain zeros, so it
// should use the string's size and not treat it as C text.
void Rts::SetRecDataCbFunc(const RecDataCallback& callback) {
  CallVelFunction<SetNotifyFn<RecDataCb>>("vel_rts_set_rec_data_cb_func", &OnRecData,
                                          g_rec_data_slot.Replace(callback));
}

}  // namespace vel
