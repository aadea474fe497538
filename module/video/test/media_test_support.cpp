/*
 * Lets tests drive the media managers and see what they did: each window writes the calls it
 * receives as text lines into a shared CallLog, which tests then query. SDK answers arrive in
 * callbacks that store into shared state, where zero or false means no answer yet, while the
 * asking side polls. InitBindingAndSignIn calls InitBinding before it logs in, and
 * SignOutAndCleanup logs out before it releases video chat and then the client. The Record
 * callbacks turn a peer's notifications into JSON objects for the inbox passed as user data.
 */
#include "module/video/test/media_test_support.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/test/app_test_support.h"
#include "app/thread_ids.h"
#include "app/windows_manager/windows_manager.h"
#include "base/framework/framework_thread.h"
#include "base/framework/thread_manager.h"
#include "module/rts/rts_callback.h"
#include "sdk/client.h"
#include "sdk/doc_trans.h"
#include "sdk/rts.h"
#include "sdk/vchat.h"

namespace media_test {

namespace {

// Joins name and arguments with one space and adds none when the arguments are empty. Tests
// compare whole lines, so the spacing matters: "SetStatus" with "2" gives "SetStatus 2".
std::string Line(const std::string& name, const std::string& args = "") {
  return args.empty() ? name : name + " " + args;
}

// A bool passed here widens to an integer, so flags appear in the log as 1 or 0.
std::string Num(int64_t value) { return std::to_string(value); }

class MiscThread : public vbase::FrameworkThread {
 public:
  MiscThread() : vbase::FrameworkThread("Global Misc Thread") {}

 protected:
  // The constructor runs on the creating thread, so registration is left to Init.
  void Init() override { vbase::ThreadManager::RegisterThread(kThreadGlobalMisc); }
};

// Waits on this (non-UI) thread for |done|, up to ~20 s.
bool WaitHere(const std::function<bool()>& done) {
  // The condition is checked before the first sleep, so an answer that is already there costs no
  // wait.
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last check, so an answer that arrives during the final sleep still counts.
  return done();
}

}  // namespace

void EnsureMiscThread() {
  // A function-local static is initialised once even when several threads call at the same time;
  // later calls find the thread already started.
  static MiscThread* thread = [] {
    MiscThread* misc = new MiscThread();  // lives until the process ends
    misc->StartWithLoop(vbase::kDefaultMessageLoop);
    return misc;
  }();
  (void)thread;
}

// Starts the request on the UI thread and then polls the result. The callback shares ownership of
// the result, so an answer that comes after the wait has given up still writes to live memory.
int DocServiceCode(const std::string& id) {
  auto code = std::make_shared<int>(0);
  app_test::RunOnUiThread([id, code] {
    vel::DocTrans::GetInfo(id, "", [code](int32_t c, const vel::DocTransInfo&) { *code = c; });
  });
  app_test::WaitOnUiThreadUntil([code] { return *code != 0; });
  return *code;
}

void CallLog::Add(const std::string& line) {
  std::lock_guard<std::mutex> guard(mutex_);
  lines_.push_back(line);
}

// Returns a copy made under the lock, so the caller can walk it while other threads keep adding.
std::vector<std::string> CallLog::Lines() {
  std::lock_guard<std::mutex> guard(mutex_);
  return lines_;
}

// Matches whole lines, not prefixes: looking for "SetStatus 1" does not find "SetStatus 10".
bool CallLog::Contains(const std::string& line) {
  std::lock_guard<std::mutex> guard(mutex_);
  for (const std::string& l : lines_)
    if (l == line) return true;
  return false;
}

// Contains takes the lock afresh for each check, so recording can go on between checks. A matching
// line from before this call counts too, and the wait then ends at once.
bool CallLog::WaitFor(const std::string& line) {
  return app_test::WaitOnUiThreadUntil([this, line] { return Contains(line); });
}

bool InitBinding() {
  const localcloud::testing::ServiceInfo& service = localcloud::testing::Service();
  vel::SDKConfig config;
  config.use_private_server = true;
  config.default_link_address = {service.link};
  return vel::Client::Init(service.app_key, "Velmora", "", config);
}

// Gives an empty string when initialisation fails, the lesson login is refused, the SDK login is
// not answered in time, or its code is not 200.
std::string InitBindingAndSignIn(const localcloud::testing::TestLesson& lesson) {
  const localcloud::testing::ServiceInfo& service = localcloud::testing::Service();
  if (!InitBinding()) return std::string();
  // The lesson login supplies the account and token that the SDK login below needs.
  const Json::Value login = localcloud::testing::LessonLogin(lesson.teacher, "velmora01", lesson.id);
  if (!login["RST"].asBool()) return std::string();
  const std::string account = login["ACCID"].asString();
  // Atomic because the callback may write on another thread while this one polls; shared so that a
  // late callback still has somewhere to write.
  auto code = std::make_shared<std::atomic<int>>(0);
  vel::Client::Login(service.app_key, account, login["TOKEN"].asString(),
                     [code](const vel::LoginRes& res) {
                       // Success at a step other than 3 is progress, not the end, and leaves the
                       // code at 0 so the wait goes on. A failure at any step is stored at once
                       // and ends the wait.
                       if (res.login_step != 3 && res.res_code == vel::kVELResSuccess) return;
                       *code = res.res_code;
                     });
  if (!WaitHere([code] { return code->load() != 0; }) || code->load() != 200) return std::string();
  return account;
}

// Logout answers through a callback, so cleanup waits for it first. The result of the wait is not
// used: a missing answer delays the cleanup but does not prevent it.
void SignOutAndCleanup() {
  auto done = std::make_shared<std::atomic<bool>>(false);
  vel::Client::Logout(3, [done](vel::VELResCode) { *done = true; });
  WaitHere([done] { return done->load(); });
  vel::VChat::Cleanup();
  vel::Client::Cleanup();
}

void RegisterRtsForwarders() {
  vel_comp::RegisterRtsCallbacks();
}

// The window belongs to the thread that calls this, and its messages are handled there. The class
// name doubles as the title.
bool StandInWindow::Open() {
  HWND hwnd = Create(nullptr, class_name_.c_str(), WS_CAPTION | WS_SYSMENU, 0, false);
  if (!hwnd) return false;
  ::ShowWindow(hwnd, SW_SHOWNORMAL);
  return true;
}

void TestVideoChatWindow::SetStatus(int status) { log_->Add(Line("SetStatus", Num(status))); }
void TestVideoChatWindow::StartCalling(bool video) { log_->Add(Line("StartCalling", Num(video))); }
// The channel goes into channel_id, where GetChannelId reads it, and not into the log: the line is
// "StartReceiving 1" whatever the channel.
void TestVideoChatWindow::StartReceiving(int64_t channel, bool video) {
  channel_id = channel;
  log_->Add(Line("StartReceiving", Num(video)));
}
// The channel is stored even when ok is false.
void TestVideoChatWindow::OnStartChatResult(bool ok, int64_t channel) {
  channel_id = channel;
  log_->Add(Line("OnStartChatResult", Num(ok)));
}
void TestVideoChatWindow::OnPeerRefused() { log_->Add("OnPeerRefused"); }
void TestVideoChatWindow::OnControlNotify(int type) { log_->Add(Line("OnControlNotify", Num(type))); }
void TestVideoChatWindow::OnConnectResult(bool ok) { log_->Add(Line("OnConnectResult", Num(ok))); }
void TestVideoChatWindow::ChangeToTalking() { log_->Add("ChangeToTalking"); }
void TestVideoChatWindow::OnNetStatus(int code) { log_->Add(Line("OnNetStatus", Num(code))); }
// The separating space is part of the arguments, so an empty file name leaves a trailing space:
// "OnRecordMp4Closed 0 ".
void TestVideoChatWindow::OnRecordMp4Closed(int status, const std::string& file) {
  log_->Add(Line("OnRecordMp4Closed", Num(status) + " " + file));
}
void TestVideoChatWindow::EnterEndCallPage(int reason) {
  log_->Add(Line("EnterEndCallPage", Num(reason)));
}
// The settings window has device methods with the same names. The "call." prefix keeps the two
// apart when both windows write to one log.
void TestVideoChatWindow::OnAudioDeviceStatus(uint32_t status) {
  log_->Add(Line("call.OnAudioDeviceStatus", Num(status)));
}
void TestVideoChatWindow::OnVideoDeviceStatus(uint32_t status) {
  log_->Add(Line("call.OnVideoDeviceStatus", Num(status)));
}
void TestVideoChatWindow::OnVideoDeviceStarted(bool ok) {
  log_->Add(Line("call.OnVideoDeviceStarted", Num(ok)));
}
void TestVideoChatWindow::RefreshAudioButtons() { log_->Add("RefreshAudioButtons"); }

void TestVideoSettingWindow::ShowAudioPage() { log_->Add("ShowAudioPage"); }
// Logged with "setting." to tell it from the call window's method of the same name.
void TestVideoSettingWindow::OnVideoDeviceStarted(bool ok) {
  log_->Add(Line("setting.OnVideoDeviceStarted", Num(ok)));
}
void TestVideoSettingWindow::OnVideoDeviceStatus(uint32_t status) {
  log_->Add(Line("setting.OnVideoDeviceStatus", Num(status)));
}
void TestVideoSettingWindow::RefreshAudioDevices() { log_->Add("RefreshAudioDevices"); }
void TestVideoSettingWindow::RefreshVolumes() { log_->Add("RefreshVolumes"); }

// The session id also serves as the window id, so windows for different sessions differ under one
// class name. It is widened character by character, which suits ASCII ids.
TestRtsWindow::TestRtsWindow(CallLog* log, int channel_types, const std::string& session,
                             const std::string& peer)
    : StandInWindow(kClassName, std::wstring(session.begin(), session.end())),
      session_id(session), log_(log), channel_types_(channel_types), peer_(peer) {}

// Logs the caller flag first, then session and peer, as in "StartInvite 1 s1 bob".
void TestRtsWindow::StartInvite(bool caller) {
  log_->Add(Line("StartInvite", Num(caller) + " " + session_id + " " + peer_));
}
void TestRtsWindow::OnAckNotify(const std::string& session, bool accept) {
  log_->Add(Line("OnAckNotify", session + " " + Num(accept)));
}
void TestRtsWindow::OnSyncAckNotify(const std::string& session, bool accept) {
  log_->Add(Line("OnSyncAckNotify", session + " " + Num(accept)));
}
void TestRtsWindow::OnConnectNotify(const std::string& session, int channel_type, int code) {
  log_->Add(Line("OnConnectNotify", session + " " + Num(channel_type) + " " + Num(code)));
}
void TestRtsWindow::OnMemberNotify(const std::string& session, int channel_type,
                                   const std::string& account, int change_type) {
  log_->Add(Line("OnMemberNotify",
                 session + " " + Num(channel_type) + " " + account + " " + Num(change_type)));
}
void TestRtsWindow::OnHangupNotify(const std::string& session) {
  log_->Add(Line("OnHangupNotify", session));
}
// The data goes last and unescaped, so spaces inside it do not shift the fields before it.
void TestRtsWindow::OnRecvData(const std::string& session, int channel_type,
                               const std::string& account, const std::string& data) {
  log_->Add(Line("OnRecvData", session + " " + Num(channel_type) + " " + account + " " + data));
}
void TestRtsWindow::OnControlNotify(const std::string& session, const std::string& account,
                                    const std::string& info) {
  log_->Add(Line("OnControlNotify", session + " " + account + " " + info));
}

// Windows lets a window be destroyed only by the thread that created it, hence the move to the UI
// thread.
void CloseWindows(const std::wstring& class_name) {
  app_test::RunOnUiThread([class_name] {
    for (vel_comp::WindowEx* window :
         vel_comp::WindowsManager::GetInstance()->GetWindowsByClassName(class_name))
      ::DestroyWindow(window->GetHWND());
  });
}

// The user data must be the inbox the test registered with. The JSON text is parsed here, so tests
// can look up its fields directly.
void VEL_CALL RecordVchatEvent(int type, int64_t channel_id, int code, const char* json, const void* ud) {
  Json::Value r(Json::objectValue);
  r["kind"] = "event";
  r["type"] = type;
  // The cast picks the JSON library's own 64-bit type, so the whole channel id is kept.
  r["channel_id"] = Json::Int64(channel_id);
  r["code"] = code;
  r["json"] = localcloud::testing::ParseText(json);
  localcloud::testing::InboxOf(ud)->Add(r);
}

void VEL_CALL RecordRtsStarted(int code, const char* session_id, int, const char*, const char*, const void* ud) {
  Json::Value r(Json::objectValue);
  r["kind"] = "started";
  r["code"] = code;
  // A null session id is recorded as an empty string, since a JSON string cannot be built from a
  // null pointer.
  r["session_id"] = session_id ? session_id : "";
  localcloud::testing::InboxOf(ud)->Add(r);
}

// The kind field tells these entries from "started" and "event" ones in the same inbox. The
// unnamed parameters are not recorded.
void VEL_CALL RecordRtsAnswered(const char* session_id, int, bool accept, const char*, const char*, const void* ud) {
  Json::Value r(Json::objectValue);
  r["kind"] = "answered";
  r["session_id"] = session_id ? session_id : "";
  r["accept"] = accept;
  localcloud::testing::InboxOf(ud)->Add(r);
}

}  // namespace media_test
