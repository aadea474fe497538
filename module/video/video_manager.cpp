/*
 * Manages calls, their windows, the media devices and the classroom's room, which all share one
 * SDK session. An accepted room join takes that session; while its answer is pending, one outgoing
 * call and one invitation can be parked, and OnRoomJoinAnswered takes them up or turns them down.
 * SDK events enter through OnVChatEvent, which gives them to the call window during a call and
 * otherwise, for some events, to the room callbacks. Device use is tracked as a bit mask per
 * device type, so several users can share a device. No lock is taken here: the state relies on
 * being used from the UI thread, where the SDK callbacks are posted.
 */
#include "module/video/video_manager.h"

#include <windows.h>

#include <cstdlib>
#include <memory>

#include <json/reader.h>
#include <json/value.h>

#include "app/server_conf.h"
#include "app/windows_manager/window_ex.h"
#include "app/windows_manager/windows_manager.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "module/rts/rts_manager.h"
#include "module/video/video_callback.h"
#include "sdk/json_util.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_comp {

namespace {

const int kResOk = 200;
// The call modes, also compared with the "type" of an incoming invitation.
const int kVideoModeVideo = 2;
const int kVideoModeAudio = 1;

// Events of the SDK's video-chat module.
enum VChatEventType {
  kEventStartResult = 1,
  kEventInvite = 2,
  kEventAckResult = 3,
  kEventPeerAnswer = 4,
  kEventControl = 6,
  kEventConnect = 7,
  kEventMember = 8,
  kEventNetStatus = 9,
  kEventHangup = 11,
  kEventSyncAccept = 12,
  kEventMp4 = 13,
  kEventVolume = 15,
};

// Reasons of the call window's end page.
const int kEndReasonPeerHangup = 3;
const int kEndReasonSyncAccept = 4;
const int kEndReasonSyncRefuse = 5;
const int kEndReasonConnectFailed = 8;

// Events the SDK reports several times a second stay out of the log.
const int kQuietEvent = 14;

// Event texts come from the SDK; anything larger is not an event of ours.
const size_t kMaxEventJsonSize = 64 * 1024;

// Succeeds for any kind of JSON value, not just objects. Callers either check the kind themselves
// or read through IntOf and StringOf, which do.
bool ParseJson(const std::string& text, Json::Value* value) {
  if (text.empty() || text.size() > kMaxEventJsonSize) return false;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  return reader->parse(text.data(), text.data() + text.size(), value, nullptr);
}

// Gives 0 for a missing key, a member that is not an integer, or a value that is no object. The
// object test comes first because jsoncpp treats looking up a key in a string, number or array as
// an error.
int IntOf(const Json::Value& value, const char* key) {
  const Json::Value& member = value.isObject() ? value[key] : Json::Value::nullSingleton();
  return member.isInt() ? member.asInt() : 0;
}

std::string StringOf(const Json::Value& value, const char* key) {
  const Json::Value& member = value.isObject() ? value[key] : Json::Value::nullSingleton();
  return member.isString() ? member.asString() : std::string();
}

// A missing or non-numeric entry reads as 0, since atoi answers 0 for both. Where 0 and "not
// configured" must differ, read the text itself, as JoinRoom does for split_mode.
int ServerConfInt(const char* name) { return atoi(ReadServerConfValue(name).c_str()); }

std::string LangText(const wchar_t* id) {
  return vbase::UTF16ToUTF8(ui::MutiLanSupport::GetInstance()->GetStringById(id));
}

WindowEx* FindRegisteredWindow(const wchar_t* class_name) {
  return WindowsManager::GetInstance()->GetWindow(class_name, class_name);
}

}  // namespace

VideoManager* VideoManager::GetInstance() {
  static VideoManager instance;
  return &instance;
}

VideoManager::VideoManager() = default;

VideoManager::~VideoManager() = default;

void VideoManager::SetVideoChatWindowFactory(const VideoChatWindowFactory& factory) {
  chat_window_factory_ = factory;
}

void VideoManager::SetVideoSettingWindowFactory(const VideoSettingWindowFactory& factory) {
  setting_window_factory_ = factory;
}

VideoChatWindow* VideoManager::FindVideoChatWindow() {
  // Null means that no window is registered under this class, or that the one found does not
  // implement VideoChatWindow.
  return dynamic_cast<VideoChatWindow*>(FindRegisteredWindow(VideoChatWindow::kClassName));
}

VideoSettingWindow* VideoManager::FindVideoSettingWindow() {
  return dynamic_cast<VideoSettingWindow*>(FindRegisteredWindow(VideoSettingWindow::kClassName));
}

// The SDK calls OnDeviceEnumCallback before the enumeration call returns, and that fills
// device_lists_ through OnDeviceEnumResult, so the list is current on the next line. The caller
// gets a copy, which a later enumeration does not change.
std::vector<MediaDeviceInfo> VideoManager::GetDeviceList(int type) {
  if (!ValidType(type)) return std::vector<MediaDeviceInfo>();
  vel::VChat::EnumDeviceDevpath(static_cast<vel::VELDeviceType>(type), &OnDeviceEnumCallback);
  return device_lists_[type];
}

void VideoManager::OnDeviceEnumResult(bool ok, int type, const std::string& json) {
  if (!ValidType(type)) return;
  std::vector<MediaDeviceInfo>& list = device_lists_[type];
  // Cleared before the result is looked at, so a failed enumeration leaves an empty list and not
  // the devices of an earlier one.
  list.clear();
  Json::Value devices;
  if (!ok || !ParseJson(json, &devices) || !devices.isArray()) return;
  for (const Json::Value& device : devices)
    list.push_back(MediaDeviceInfo{StringOf(device, "path"), StringOf(device, "name")});
}

// Prefers the remembered device while it is still plugged in, otherwise takes the first of the
// list and remembers that. With "b" remembered and the list a, b, c the index is 1; once b is gone
// the answer is index 0 with a, and a is now the remembered path. Each call enumerates the devices
// anew.
bool VideoManager::GetDefaultDevicePath(int type, int* index, std::string* path) {
  *index = 0;
  path->clear();
  if (!ValidType(type)) return false;
  type = ListType(type);
  const std::vector<MediaDeviceInfo> list = GetDeviceList(type);
  if (list.empty()) return false;
  if (!device_paths_[type].empty()) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].path == device_paths_[type]) {
        *index = static_cast<int>(i);
        *path = list[i].path;
        break;
      }
    }
  }
  // Reached with an empty path when nothing was remembered or the remembered device has
  // disappeared.
  if (path->empty()) {
    *index = 0;
    *path = list[0].path;
    device_paths_[type] = *path;
  }
  // The first device can come without a path, in which case there is still no default to offer.
  return !path->empty();
}

// Starts the device for one more user, where user is a bit of the mask in device_users_. An empty
// path selects the default device; a given one becomes the remembered default. The result arrives
// later in OnStartDeviceResult.
void VideoManager::StartDevice(int type, const std::string& path, uint32_t user) {
  if (!ValidType(type)) return;
  std::string device_path = path;
  if (device_path.empty()) {
    int index = 0;
    GetDefaultDevicePath(type, &index, &device_path);
  }
  // The path is remembered under ListType, the same key GetDefaultDevicePath reads, while the
  // users are kept under the type as given.
  device_paths_[ListType(type)] = device_path;
  vel::VChat::StartDevice(static_cast<vel::VELDeviceType>(type), device_path,
                          ServerConfInt("video_width"), ServerConfInt("video_height"),
                          &OnStartDeviceCallback);
  // The mask is tested before the new bit goes in, so only the first user registers the status
  // callback.
  if (device_users_[type] == 0)
    vel::VChat::AddDeviceStatusCb(static_cast<vel::VELDeviceType>(type), &OnDeviceStatusCallback);
  device_users_[type] |= user;
}

// Takes one user's bits out of the mask. If bits 1 and 2 are both set the mask is 3: releasing 1
// leaves 2 and the device runs on, releasing 2 leaves 0 and ends it. The held flag keeps a second
// release, or one without a start, from ending the device again.
void VideoManager::EndDevice(int type, uint32_t user) {
  if (!ValidType(type)) return;
  const bool held = device_users_[type] != 0;
  device_users_[type] &= ~user;
  // Only the last user's release ends the device; others keep it running.
  if (held && device_users_[type] == 0)
    vel::VChat::EndDevice(static_cast<vel::VELDeviceType>(type));
}

uint32_t VideoManager::GetDeviceUsers(int type) const {
  return ValidType(type) ? device_users_[type] : 0;
}

// Start results of the other device types are not shown anywhere, so only the video device is
// passed on. The call window and the setting window can both be open, and each is told.
void VideoManager::OnStartDeviceResult(int type, bool ok) {
  if (type != vel::kVELDeviceTypeVideo) return;
  if (VideoChatWindow* window = FindVideoChatWindow()) window->OnVideoDeviceStarted(ok);
  if (VideoSettingWindow* window = FindVideoSettingWindow()) window->OnVideoDeviceStarted(ok);
}

void VideoManager::OnDeviceStatusChanged(int type, uint32_t status, const std::string& path) {
  if (!ValidType(type)) return;
  // EndDevice leaves the status callback registered. The first status that arrives with no users
  // left removes it here, and is still passed on to the windows below.
  if (device_users_[type] == 0)
    vel::VChat::RemoveDeviceStatusCb(static_cast<vel::VELDeviceType>(type));
  if (type == vel::kVELDeviceTypeAudioIn) {
    if (VideoChatWindow* window = FindVideoChatWindow()) window->OnAudioDeviceStatus(status);
    if (VideoSettingWindow* window = FindVideoSettingWindow()) window->RefreshAudioDevices();
  } else if (type == vel::kVELDeviceTypeVideo) {
    if (VideoChatWindow* window = FindVideoChatWindow()) window->OnVideoDeviceStatus(status);
    if (VideoSettingWindow* window = FindVideoSettingWindow()) window->OnVideoDeviceStatus(status);
  }
}

void VideoManager::SetAudioVolumn(unsigned char volumn, bool capture) {
  // The SDK gets the new value before the windows are asked to refresh.
  vel::VChat::SetAudioVolumn(volumn, capture);
  if (VideoSettingWindow* window = FindVideoSettingWindow()) window->RefreshVolumes();
  if (VideoChatWindow* window = FindVideoChatWindow()) window->RefreshAudioButtons();
}

void VideoManager::SetAudioInputAutoVolumn(bool auto_volumn) {
  vel::VChat::SetAudioInputAutoVolumn(auto_volumn);
  if (VideoSettingWindow* window = FindVideoSettingWindow()) window->RefreshVolumes();
}

// True only when a new call window was opened. An existing one is brought forward and the answer
// is false, which makes an incoming invitation end as busy. The same answer follows when
// RtsManager reports true, when no factory is installed or when creation fails. A channel id other
// than 0 means an incoming call, 0 an outgoing one.
bool VideoManager::ShowVideoChatForm(bool video, int64_t channel_id, const std::string& peer) {
  if (WindowEx* existing = FindRegisteredWindow(VideoChatWindow::kClassName)) {
    ::ShowWindow(existing->GetHWND(), SW_SHOWNORMAL);
    return false;
  }
  if (RtsManager::GetInstance()->ShowAudioRtsForm()) return false;
  if (!chat_window_factory_) return false;
  WindowEx* window = chat_window_factory_(peer);
  VideoChatWindow* chat = dynamic_cast<VideoChatWindow*>(window);
  // A null from the factory also ends up here, where deleting it does nothing.
  if (!chat || WindowsManager::GetInstance()->IsRegistrationClosed()) {
    delete window;  // not the expected window, or no window may open after logout
    return false;
  }
  if (!window->Create(nullptr, L"音视频通话", WS_OVERLAPPEDWINDOW, 0)) return false;
  window->CenterWindow();
  ::ShowWindow(window->GetHWND(), SW_SHOWNORMAL);
  if (channel_id != 0)
    chat->StartReceiving(channel_id, video);
  else
    chat->StartCalling(video);
  return true;
}

// Not a pure query: an open call window is also shown and restored if it was minimized.
bool VideoManager::IsVideoChatFormOpen() {
  WindowEx* window = FindRegisteredWindow(VideoChatWindow::kClassName);
  if (!window) return false;
  ::ShowWindow(window->GetHWND(), SW_SHOWNORMAL);
  return true;
}

// Unlike ShowVideoChatForm this answers true for a window that is already open; it then returns to
// the audio page and comes to the foreground.
bool VideoManager::ShowVideoSetting() {
  if (WindowEx* existing = FindRegisteredWindow(VideoSettingWindow::kClassName)) {
    ::ShowWindow(existing->GetHWND(), SW_SHOWNORMAL);
    if (VideoSettingWindow* setting = dynamic_cast<VideoSettingWindow*>(existing))
      setting->ShowAudioPage();
    ::SetForegroundWindow(existing->GetHWND());
    return true;
  }
  if (!setting_window_factory_) return false;
  WindowEx* window = setting_window_factory_();
  VideoSettingWindow* setting = dynamic_cast<VideoSettingWindow*>(window);
  if (!setting || WindowsManager::GetInstance()->IsRegistrationClosed()) {
    delete window;  // not the expected window, or no window may open after logout
    return false;
  }
  const std::wstring title =
      ui::MutiLanSupport::GetInstance()->GetStringById(L"STRID_VIDEO_SETTING_TITLE");
  if (!window->Create(nullptr, title.c_str(), WS_OVERLAPPEDWINDOW, 0)) return false;
  window->CenterWindow();
  ::ShowWindow(window->GetHWND(), SW_SHOWNORMAL);
  setting->ShowAudioPage();
  return true;
}

// True means that the call was started or parked. A parked call that fails later is reported
// through the window's OnStartChatResult, not through this return value. Only one call can be
// parked; a further one goes straight to the SDK.
bool VideoManager::StartChat(int mode, const std::string& peer, const std::string& session_id) {
  // A join of the room on its way holds the SDK's only session until its
  // answer, and the answer of a room not made yet lets it go: a call is not
  // refused for the moment a waiting classroom looks for its room.
  if (room_joins_on_their_way_ > 0 && !HasWaitingCall()) {
    VLOG_APP(L"the call to {0} waits for the room's join") << peer;
    waiting_call_ = WaitingCall{mode, peer, session_id};
    return true;
  }
  return StartChatNow(mode, peer, session_id);
}

// Hands the call to the SDK without looking at the room. True only says that the request was
// taken; the outcome follows as kEventStartResult.
bool VideoManager::StartChatNow(int mode, const std::string& peer, const std::string& session_id) {
  VLOG_APP(L"StartChat mode={0}, uid={1}") << mode << peer;
  Json::Value extension(Json::objectValue);
  extension["session_id"] = session_id;
  // Appending to a member that does not exist yet turns it into an array, here with the peer as
  // its only entry.
  extension["uids"].append(peer);
  extension["sound"] = "video_chat_tip_receiver.aac";
  extension["need_badge"] = 0;
  extension["need_nick"] = 0;
  extension["video_quality"] = ServerConfInt("video_quality");
  extension["record"] = ServerConfInt("audio_record");
  extension["video_record"] = ServerConfInt("video_record");
  // Any mode other than audio is announced as a video call.
  const std::string push_text = LangText(mode == kVideoModeAudio ? L"STRID_VIDEO_PUSH_AUDIO_INVITE"
                                                                 : L"STRID_VIDEO_PUSH_VIDEO_INVITE");
  const std::string custom_info = LangText(L"STRID_VIDEO_CALL_CUSTOM_INFO");
  return vel::VChat::Start(mode, push_text, custom_info, vel::JsonValueToString(extension));
}

void VideoManager::SetVoipMode(int mode) {
  VLOG_APP(L"SetVoipMode mode={0}") << mode;
  vel::VChat::SetTalkingMode(mode, std::string());
}

bool VideoManager::VChatCalleeAck(int64_t channel_id, bool accept, const std::string& session_id) {
  VLOG_APP(L"VChatCalleeAck channel_id={0}, accept={1}") << channel_id << accept;
  std::string text;
  // The extension describes the call to be set up, so a refusal goes out with an empty one.
  if (accept) {
    Json::Value extension(Json::objectValue);
    extension["video_quality"] = ServerConfInt("video_quality");
    extension["record"] = ServerConfInt("audio_record");
    extension["video_record"] = ServerConfInt("video_record");
    extension["session_id"] = session_id;
    text = vel::JsonValueToString(extension);
  }
  return vel::VChat::CalleeAck(channel_id, accept, text);
}

bool VideoManager::VChatControl(int64_t channel_id, int type) {
  VLOG_APP(L"VChatControl channel_id={0}, type={1}") << channel_id << type;
  return vel::VChat::Control(channel_id, type);
}

// Ends the session named by session_id, in one of three ways. A parked call is simply dropped,
// since the SDK never heard of it. While the room holds the session, any id but the room's is
// ignored, so a closing call window cannot end the classroom. Otherwise the SDK's session is
// ended.
void VideoManager::EndChat(const std::string& session_id) {
  VLOG_APP(L"EndChat {0}") << session_id;
  if (HasWaitingCall() && waiting_call_.session_id == session_id) {
    waiting_call_ = WaitingCall();
    return;  // the session is the room's join's
  }
  if (room_in_session_ && session_id != room_session_id_) {
    VLOG_APP(L"the room keeps the session");
    return;
  }
  Json::Value extension(Json::objectValue);
  extension["session_id"] = session_id;
  // Here the id is the room's own or no room holds the session, so the flag can be lowered in both
  // cases.
  room_in_session_ = false;
  vel::VChat::End(vel::JsonValueToString(extension));
}

void VideoManager::SetMemberInBlacklist(const std::string& account, bool add, bool audio,
                                        const BlacklistCallback& callback) {
  // Of the SDK's answer only the code is passed on, and an empty callback is allowed.
  vel::VChat::SetMemberInBlacklist(account, add, audio, std::string(),
                                   [callback](bool, int code, const std::string&) {
                                     if (callback) callback(code);
                                   });
}

void VideoManager::CreateRoom(const std::string& room_name, const std::string& custom_info,
                              const vel::VChat::RoomResultCallback& callback) {
  std::string extension;
  // Without the "webrtc" setting at 1 the extension stays an empty text.
  if (ServerConfInt("webrtc") == 1) {
    Json::Value value(Json::objectValue);
    value["webrtc"] = 1;
    extension = vel::JsonValueToString(value);
  }
  vel::VChat::CreateRoom(room_name, custom_info, extension, callback);
}

bool VideoManager::JoinRoom(const std::string& room_name, const std::string& rtmp_url,
                            const std::string& session_id,
                            const vel::VChat::RoomResultCallback& callback) {
  Json::Value extension(Json::objectValue);
  extension["session_id"] = session_id;
  extension["rtmp_url"] = rtmp_url;
  extension["bypass_rtmp"] = 0;
  extension["rtmp_record"] = ServerConfInt("rtmp_record");
  extension["high_rate"] = 1;
  const std::string split_mode = ReadServerConfValue("split_mode");
  // Read as text because a missing setting must become 2 here, where ServerConfInt would give 0.
  extension["split_mode"] = split_mode.empty() ? 2 : atoi(split_mode.c_str());
  // The order matters. The join is counted as answered first, so the callback already sees it as
  // finished. The callback then runs before the parked call and invitation are handled, because it
  // may release the session through EndChat, and OnRoomJoinAnswered decides by room_in_session_.
  auto answered = [this, callback](int code, int64_t channel_id, const std::string& json) {
    --room_joins_on_their_way_;
    if (callback) callback(code, channel_id, json);
    OnRoomJoinAnswered();
  };
  const bool accepted = vel::VChat::JoinRoom(room_name, vel::JsonValueToString(extension), answered);
  // Only an accepted join takes the session and counts as pending; a refused one leaves an earlier
  // room's state alone.
  if (accepted) {
    room_in_session_ = true;
    room_session_id_ = session_id;
    ++room_joins_on_their_way_;
  }
  return accepted;
}

// Lets a running call survive the end of the room chat. Otherwise the room's session id goes to
// EndChat, which accepts no other id while a room holds the session.
void VideoManager::EndRoomChatAfterRelink(const std::string& room_session_id) {
  if (CallHoldsTheSession()) {
    VLOG_APP(L"the call keeps the session after the relink");
    return;
  }
  EndChat(room_session_id);
}

// Handles an invitation that arrives while a room holds the session. The first one during a
// pending join is parked; a second one, or any that comes once the join has been answered, is
// refused as busy.
void VideoManager::OnInvitationInRoomSession(int64_t channel_id, const std::string& uid, bool video) {
  // A join on its way holds the session only until its answer, and the
  // answer of a room not made yet lets it go: a caller is not refused for
  // the moment a waiting classroom looks for its room.
  if (room_joins_on_their_way_ > 0 && !HasWaitingInvitation()) {
    VLOG_APP(L"invitation from {0} waits for the room's join") << uid;
    waiting_invitation_ = WaitingInvitation{channel_id, uid, video};
    return;
  }
  VLOG_APP(L"invitation from {0} while in the classroom: busy") << uid;
  RefuseBusy(channel_id);
}

// Runs after each join answer but acts only when no other join is pending. If the room kept the
// session, the parked call is reported as failed and the parked invitation is refused. If the room
// let it go, the call starts first and the invitation then opens a window of its own, or is
// refused when that is not possible.
void VideoManager::OnRoomJoinAnswered() {
  if (room_joins_on_their_way_ > 0) return;
  // The waiting call's window is open: an invitation that waited too finds
  // it and is refused busy.
  StartWaitingCall();
  if (!HasWaitingInvitation()) return;
  // Copied and reset before anything is done with it, so code reached from here finds the slot
  // free.
  const WaitingInvitation invitation = waiting_invitation_;
  waiting_invitation_ = WaitingInvitation();
  if (room_in_session_) {
    VLOG_APP(L"invitation from {0} while in the classroom: busy") << invitation.uid;
    RefuseBusy(invitation.channel_id);
    return;
  }
  // From here on the steps are those of a fresh invitation in OnVChatEvent.
  if (ShowVideoChatForm(invitation.video, invitation.channel_id, invitation.uid)) {
    VChatControl(invitation.channel_id, kControlReceiveStartNotify);
  } else {
    RefuseBusy(invitation.channel_id);
  }
}

// Takes the parked call out of its slot and starts it, unless its window has gone or is no longer
// in a call; then it is dropped without a word.
void VideoManager::StartWaitingCall() {
  if (!HasWaitingCall()) return;
  const WaitingCall call = waiting_call_;
  waiting_call_ = WaitingCall();
  VideoChatWindow* window = FindVideoChatWindow();
  if (!window || !window->IsInCall()) return;
  if (room_in_session_) {
    VLOG_APP(L"the call to {0} cannot start: the classroom keeps the session") << call.peer;
    // Nothing was started, so there is no channel and 0 is passed. The window learns of the
    // failure just as it would from a start result.
    window->OnStartChatResult(false, 0);
  } else if (!StartChatNow(call.mode, call.peer, call.session_id)) {
    window->OnStartChatResult(false, 0);
  }
}

// Tells the caller that this side is busy, then declines the invitation. The session id can be
// empty because VChatCalleeAck uses it only when accepting.
void VideoManager::RefuseBusy(int64_t channel_id) {
  VChatControl(channel_id, kControlBusy);
  VChatCalleeAck(channel_id, false, std::string());
}

// Replaces all three callbacks together. Each is tested before use, so passing empty ones detaches
// the room.
void VideoManager::SetRoomCallbacks(const ConnectCallback& connect, const MemberCallback& member,
                                    const VolumeCallback& volume) {
  room_connect_cb_ = connect;
  room_member_cb_ = member;
  room_volume_cb_ = volume;
}

// Turns a volume report into the room's own volume and a map by account. With
// {"audio_volume":{"self":{"status":5},"receiver":[{"uid":"a","status":7}]}} the callback gets 5
// and a map of a to 7. A missing "self" counts as 0, and a uid listed twice keeps its last value.
void VideoManager::OnVolumeEvent(const std::string& json) {
  if (!room_volume_cb_) return;
  Json::Value value;
  if (!ParseJson(json, &value) || !value.isObject()) return;
  const Json::Value& volume = value["audio_volume"];
  if (!volume.isObject()) return;
  const int self_volume = IntOf(volume["self"], "status");
  std::map<std::string, int> volumes;
  const Json::Value& receivers = volume["receiver"];
  if (receivers.isArray()) {
    for (const Json::Value& member : receivers)
      volumes[StringOf(member, "uid")] = IntOf(member, "status");
  }
  room_volume_cb_(self_volume, volumes);
}

// Sorts an SDK event to the call window or the room. in_call says that the session belongs to the
// window's call, matching that the event is about the window's channel. Some cases ask for both,
// others for only one or for just an open window, so check which one a case needs before changing
// it. Events whose JSON is required but cannot be parsed are dropped.
void VideoManager::OnVChatEvent(int type, int64_t channel_id, int code, const std::string& json) {
  if (type != kQuietEvent && type != kEventVolume) {
    VLOG_APP(L"OnVChatEvent type={0}, channel_id={1}, code={2}, json={3}")
        << type << channel_id << code << json;
  }
  VideoChatWindow* window = FindVideoChatWindow();
  // While the room holds the SDK's session (a call waits for its join),
  // the session's events are the room's.
  const bool in_call = window && window->IsInCall() && !room_in_session_;
  // An event of an earlier channel can arrive when the window is already on another one: with the
  // window on channel 8, a hangup of channel 7 does not match and leaves the call alone.
  const bool matching = window && window->GetChannelId() == channel_id;
  Json::Value value;
  switch (type) {
    case kEventStartResult: {
      // Without a window in a call nobody could use or hang up the started call, so it is ended
      // below.
      if (in_call) {
        window->OnStartChatResult(code == kResOk, channel_id);
        break;
      }
      VLOG_ERR(L"ChatStart no window");
      // The SDK's call is ended by the session it was started for.
      ParseJson(json, &value);
      EndChat(StringOf(value, "session_id"));
      break;
    }
    case kEventInvite: {
      if (!ParseJson(json, &value)) break;
      const std::string uid = StringOf(value, "uid");
      const bool video = IntOf(value, "type") == kVideoModeVideo;
      // While the classroom's room holds the SDK's only session an answer
      // could not connect.
      if (room_in_session_) {
        OnInvitationInRoomSession(channel_id, uid, video);
      } else if (ShowVideoChatForm(video, channel_id, uid)) {
        // Sent only once the window stands, so the caller is not told that the call was received
        // when it is about to be refused.
        VChatControl(channel_id, kControlReceiveStartNotify);
      } else {
        RefuseBusy(channel_id);
      }
      break;
    }
    case kEventAckResult:
      if (!ParseJson(json, &value)) break;
      // Only an acceptance that failed concerns the user; a refusal that failed changes nothing in
      // the window.
      if (IntOf(value, "accept") > 0 && code != kResOk && window)
        window->EnterEndCallPage(kEndReasonConnectFailed);
      break;
    case kEventPeerAnswer:
      if (!ParseJson(json, &value)) break;
      // A missing or non-integer "accept" reads as 0 and therefore counts as a refusal.
      if (in_call && matching && IntOf(value, "accept") <= 0) window->OnPeerRefused();
      break;
    case kEventControl:
      if (!ParseJson(json, &value)) break;
      if (in_call && matching) window->OnControlNotify(IntOf(value, "type"));
      break;
    case kEventConnect:
      // The same event serves both uses of the session: a call gets a yes or no, the room gets the
      // raw code.
      if (in_call) {
        window->OnConnectResult(code == kResOk);
        const int bitrate = ServerConfInt("video_bitrate");
        // The bitrate is set once the call's connect event is in, and only when the configuration
        // gives a positive one.
        if (bitrate > 0) vel::VChat::SetVideoBitrate(bitrate);
      } else if (room_connect_cb_) {
        room_connect_cb_(code);
      }
      break;
    case kEventMember: {
      if (!ParseJson(json, &value)) break;
      // Code 0 is a member arriving and 1 a member leaving. In a call that is the other side, so
      // arriving starts the talk and leaving ends the call. For the room the uid is needed to tell
      // the members apart, and an event without one is dropped.
      if (in_call) {
        if (code == 0)
          window->ChangeToTalking();
        else if (code == 1)
          window->EnterEndCallPage(kEndReasonPeerHangup);
        break;
      }
      const std::string uid = StringOf(value, "uid");
      if (room_member_cb_ && !uid.empty()) room_member_cb_(uid, code == 0);
      break;
    }
    case kEventNetStatus:
      if (in_call) window->OnNetStatus(code);
      break;
    case kEventHangup:
      // Asks for the channel but not for in_call, so the window also ends while a room holds the
      // session.
      if (window && matching) window->EnterEndCallPage(kEndReasonPeerHangup);
      // The caller has given up while the invitation was parked. Without this reset the join's
      // answer would still open a window for a call that no longer exists.
      if (channel_id == waiting_invitation_.channel_id) waiting_invitation_ = WaitingInvitation();
      break;
    case kEventSyncAccept:
      if (!ParseJson(json, &value)) break;
      if (window && matching) {
        window->SetStatus(0);
        // An "accept" above 0 ends the window with reason 4, anything else, including a missing
        // member, with reason 5.
        window->EnterEndCallPage(IntOf(value, "accept") > 0 ? kEndReasonSyncAccept
                                                            : kEndReasonSyncRefuse);
      }
      break;
    case kEventMp4: {
      if (!in_call || !ParseJson(json, &value) || !value.isObject()) break;
      // The start of a recording needs no action; only its closing is reported, with status and
      // file.
      if (value["mp4_start"].isObject()) break;
      const Json::Value& closed = value["mp4_close"];
      if (closed.isObject()) window->OnRecordMp4Closed(IntOf(closed, "status"), StringOf(closed, "mp4_file"));
      break;
    }
    case kEventVolume:
      // Goes to the room's callback whatever the state of the call window; OnVolumeEvent drops it
      // when no callback is set.
      OnVolumeEvent(json);
      break;
    default:
      break;
  }
}

}  // namespace vel_comp
