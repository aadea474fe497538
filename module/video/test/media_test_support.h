// What the media managers' tests share: the binding signed in as a lesson's
// teacher against the local service (the stand-in vel.dll beside the test
// program), a recorder of calls made on the UI thread, and small stand-in
// windows registered under the class names the managers look for.
#ifndef MODULE_VIDEO_TEST_MEDIA_TEST_SUPPORT_H_
#define MODULE_VIDEO_TEST_MEDIA_TEST_SUPPORT_H_

#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <windows.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/windows_manager/window_ex.h"
#include "module/rts/rts_window.h"
#include "module/video/video_windows.h"

namespace media_test {

// Records "name arg arg ..." lines from any thread.
class CallLog {
 public:
  void Add(const std::string& line);
  std::vector<std::string> Lines();
  bool Contains(const std::string& line);
  // Pumps the UI thread until |line| was recorded; false after ~20 s.
  bool WaitFor(const std::string& line);

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Initialises the binding against the local service, signs in the lesson's
// teacher and returns the account (empty on failure).
std::string InitBindingAndSignIn(const localcloud::testing::TestLesson& lesson);
// Only loads and initialises the binding (for the SDK's tools).
bool InitBinding();
void SignOutAndCleanup();
// Hands the whiteboard session notifications to the binding, as start-up
// does: they go to the session manager's forwarders.
void RegisterRtsForwarders();

// A window with an inline skin under a given class name and window id.
class StandInWindow : public vel_comp::WindowEx {
 public:
  StandInWindow(const std::wstring& class_name, const std::wstring& window_id)
      : class_name_(class_name), window_id_(window_id) {}
  std::wstring GetWindowClassName() const override { return class_name_; }
  std::wstring GetWindowId() const override { return window_id_; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override {
    return L"<Window size=\"200,120\"><VBox width=\"200\" height=\"120\"/></Window>";
  }
  // Creates and shows the native window; true when it exists.
  bool Open();

 private:
  std::wstring class_name_;
  std::wstring window_id_;
};

// The call window as the video manager drives it.
class TestVideoChatWindow : public StandInWindow, public vel_comp::VideoChatWindow {
 public:
  explicit TestVideoChatWindow(CallLog* log)
      : StandInWindow(kClassName, kClassName), log_(log) {}

  bool IsInCall() const override { return in_call; }
  int64_t GetChannelId() const override { return channel_id; }
  void SetStatus(int status) override;
  void StartCalling(bool video) override;
  void StartReceiving(int64_t channel, bool video) override;
  void OnStartChatResult(bool ok, int64_t channel) override;
  void OnPeerRefused() override;
  void OnControlNotify(int type) override;
  void OnConnectResult(bool ok) override;
  void ChangeToTalking() override;
  void OnNetStatus(int code) override;
  void OnRecordMp4Closed(int status, const std::string& file) override;
  void EnterEndCallPage(int reason) override;
  void OnAudioDeviceStatus(uint32_t status) override;
  void OnVideoDeviceStatus(uint32_t status) override;
  void OnVideoDeviceStarted(bool ok) override;
  void RefreshAudioButtons() override;

  bool in_call = false;
  int64_t channel_id = 0;

 private:
  CallLog* log_;
};

// The settings window as the video manager drives it.
class TestVideoSettingWindow : public StandInWindow, public vel_comp::VideoSettingWindow {
 public:
  explicit TestVideoSettingWindow(CallLog* log) : StandInWindow(kClassName, kClassName), log_(log) {}

  void ShowAudioPage() override;
  void OnVideoDeviceStarted(bool ok) override;
  void OnVideoDeviceStatus(uint32_t status) override;
  void RefreshAudioDevices() override;
  void RefreshVolumes() override;

 private:
  CallLog* log_;
};

// The one-to-one whiteboard window as the session manager drives it.
class TestRtsWindow : public StandInWindow, public vel_comp::RtsWindow {
 public:
  TestRtsWindow(CallLog* log, int channel_types, const std::string& session_id,
                const std::string& peer);

  std::string GetSessionId() const override { return session_id; }
  int GetChannelTypes() const override { return channel_types_; }
  void StartInvite(bool caller) override;
  void OnAckNotify(const std::string& session, bool accept) override;
  void OnSyncAckNotify(const std::string& session, bool accept) override;
  void OnConnectNotify(const std::string& session, int channel_type, int code) override;
  void OnMemberNotify(const std::string& session, int channel_type, const std::string& account,
                      int change_type) override;
  void OnHangupNotify(const std::string& session) override;
  void OnRecvData(const std::string& session, int channel_type, const std::string& account,
                  const std::string& data) override;
  void OnControlNotify(const std::string& session, const std::string& account,
                       const std::string& info) override;

  std::string session_id;

 private:
  CallLog* log_;
  int channel_types_;
  std::string peer_;
};

// Starts the program's misc thread once per test program (the document
// manager posts its file work there).
void EnsureMiscThread();
// The service's answer for one document id, asked through the binding from
// the test's thread; 0 when none came within a second.
int DocServiceCode(const std::string& id);

// Callbacks of a peer's stand-in library that record what it receives in
// the inbox passed as their user data.
void VEL_CALL RecordVchatEvent(int type, int64_t channel_id, int code, const char* json, const void* ud);
void VEL_CALL RecordRtsStarted(int code, const char* session_id, int, const char*, const char*, const void* ud);
void VEL_CALL RecordRtsAnswered(const char* session_id, int, bool accept, const char*, const char*, const void* ud);

// Destroys every registered window of a class on the UI thread.
void CloseWindows(const std::wstring& class_name);

}  // namespace media_test

#endif  // MODULE_VIDEO_TEST_MEDIA_TEST_SUPPORT_H_
