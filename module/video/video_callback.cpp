/*
 * Bridges the SDK's plain C callbacks to the video manager and to open windows. Frames are handed
 * to the manager's frame store on the calling thread. Call events, device status and device start
 * results are first reduced to values and owned strings, then posted to the UI thread. The push
 * setting and attachment results look up their receiver when they arrive and are dropped when
 * there is none.
 */
#include "module/video/video_callback.h"

#include "app/login/login_session.h"
#include "app/windows_manager/windows_manager.h"
#include "base/framework/thread_manager.h"
#include "module/video/frame_helpers.h"
#include "module/video/video_manager.h"

namespace vel_comp {

namespace {

const int kUiThread = 0;

// A null text becomes an empty string, because building a std::string from a null pointer is
// undefined.
std::string Copy(const char* text) { return text ? std::string(text) : std::string(); }

void AddFrame(bool capture, const char* data, uint32_t size, uint32_t width, uint32_t height,
              const char* json) {
  // The sides are compared while still unsigned, so a huge value cannot become a negative int in
  // the casts below.
  if (width > static_cast<uint32_t>(kMaxFrameSide) || height > static_cast<uint32_t>(kMaxFrameSide))
    return;
  VideoManager::GetInstance()->frame_store()->AddVideoFrame(
      capture, reinterpret_cast<const uint8_t*>(data), size, static_cast<int>(width),
      static_cast<int>(height), Copy(json), VideoFrameStore::kFrameI420);
}

// Posts |task| to the UI thread as a weak callback of the video manager.
template <typename Task>
void PostToManager(Task task) {
  VideoManager* manager = VideoManager::GetInstance();
  vbase::ThreadManager::PostTask(kUiThread,
                                 manager->ToWeakCallback([manager, task]() { task(manager); }));
}

// A function-local static is built on first use, so it exists whenever the finder is installed or
// asked for.
AttachmentDownloadReceiverFinder& DownloadReceiverFinder() {
  static AttachmentDownloadReceiverFinder finder;
  return finder;
}

}  // namespace

void __cdecl OnCaptureVideoDataCallback(uint64_t, const char* data, uint32_t size, uint32_t width,
                                        uint32_t height, const char* json, const void*) {
  AddFrame(true, data, size, width, height, json);
}

void __cdecl OnReceiveVideoDataCallback(uint64_t, const char* data, uint32_t size, uint32_t width,
                                        uint32_t height, const char* json, const void*) {
  AddFrame(false, data, size, width, height, json);
}

void __cdecl OnVChatEventCallback(int type, int64_t channel_id, int code, const char* json,
                                  const void*) {
  // The posted task runs after this callback has returned, so it captures its own copy of the
  // text, not the SDK's pointer.
  const std::string text = Copy(json);
  PostToManager([type, channel_id, code, text](VideoManager* manager) {
    manager->OnVChatEvent(type, channel_id, code, text);
  });
}

void __cdecl OnDeviceEnumCallback(bool ok, int type, const char* json, const void*) {
  // The SDK answers inside the enumeration call, which runs on the UI thread.
  VideoManager::GetInstance()->OnDeviceEnumResult(ok, type, Copy(json));
}

void __cdecl OnDeviceStatusCallback(int type, uint32_t status, const char* path, const char*,
                                    const void*) {
  const std::string device_path = Copy(path);
  PostToManager([type, status, device_path](VideoManager* manager) {
    manager->OnDeviceStatusChanged(type, status, device_path);
  });
}

void __cdecl OnStartDeviceCallback(int type, bool ok, const char*, const void*) {
  PostToManager([type, ok](VideoManager* manager) { manager->OnStartDeviceResult(type, ok); });
}

void OnMultiportPushConfigResult(vel::VELResCode code, bool switch_on) {
  if (code != vel::kVELResSuccess) return;
  // The cast gives null both when no such window is open and when the window found is not a
  // MultiportPushView.
  MultiportPushView* view = dynamic_cast<MultiportPushView*>(
      WindowsManager::GetInstance()->GetWindow(MultiportPushView::kClassName,
                                               MultiportPushView::kClassName));
  // The window can show the card of another account, and the switch describes the logged-in
  // account only.
  if (view && LoginSession::GetInstance()->IsCurrentAccount(view->GetShownAccount()))
    view->SetMultiportPushSwitch(switch_on);
}

void SetAttachmentDownloadReceiverFinder(const AttachmentDownloadReceiverFinder& finder) {
  DownloadReceiverFinder() = finder;
}

void OnAttachmentDownloadResult(vel::VELResCode code, const std::string&,
                                const std::string& session_id, const std::string& message_id) {
  const AttachmentDownloadReceiverFinder& finder = DownloadReceiverFinder();
  // Calling an empty std::function throws, so the finder is tested before use.
  AttachmentDownloadReceiver* receiver = finder ? finder(session_id) : nullptr;
  if (receiver) receiver->OnDownloadCallback(message_id, code == vel::kVELResSuccess);
}

}  // namespace vel_comp
