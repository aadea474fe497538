/*
 * Keeps at most one board window per session and sends session notices to their receiver.
 * StartRtsForm is the single way to a new window, both for the user's own invitations and for
 * those that arrive through OnStartNotifyCallback, which turns a refusal into an answer to the
 * peer. Connect, member and data notices look for a board window first and fall back to the
 * callbacks stored under the session id. The windows themselves are not stored here:
 * WindowsManager is asked each time, so a closed window needs no clean-up in this class.
 */
#include "module/rts/rts_manager.h"

#include <windows.h>

#include "app/app_paths.h"
#include "app/windows_manager/window_ex.h"
#include "app/windows_manager/windows_manager.h"
#include "base/log/log.h"
#include "module/video/video_manager.h"
#include "sdk/rts.h"

namespace vel_comp {

namespace {

// Caption, system menu, sizing border and minimise box; no maximise box.
const DWORD kRtsWindowStyle = 0xCE0000;

void BringForward(WindowEx* window) {
  ::ShowWindow(window->GetHWND(), SW_SHOWNORMAL);
  ::SetForegroundWindow(window->GetHWND());
}

}  // namespace

RtsManager* RtsManager::GetInstance() {
  static RtsManager instance;
  return &instance;
}

RtsManager::~RtsManager() { channel_callbacks_.clear(); }

// An empty factory is allowed and makes StartRtsForm refuse every session.
void RtsManager::SetRtsWindowFactory(const RtsWindowFactory& factory) { window_factory_ = factory; }

// Asks each window for its present id instead of searching by window id, because an outgoing
// session starts under a provisional id that is replaced later. A window of that class name
// without the RtsWindow interface is passed over.
RtsWindow* RtsManager::GetRtsFormBySessionId(const std::string& session_id) {
  for (WindowEx* window : WindowsManager::GetInstance()->GetWindowsByClassName(RtsWindow::kClassName)) {
    RtsWindow* rts = dynamic_cast<RtsWindow*>(window);
    if (rts && rts->GetSessionId() == session_id) return rts;
  }
  return nullptr;
}

bool RtsManager::ShowAudioRtsForm() {
  for (WindowEx* window : WindowsManager::GetInstance()->GetWindowsByClassName(RtsWindow::kClassName)) {
    RtsWindow* rts = dynamic_cast<RtsWindow*>(window);
    // A bit test, not a comparison: types 5 (4 + 1) includes audio, types 1 does not.
    if (rts && (rts->GetChannelTypes() & RtsWindow::kAudioChannel)) {
      BringForward(window);
      return true;
    }
  }
  return false;
}

bool RtsManager::StartRtsForm(int channel_types, const std::string& peer,
                              const std::string& session_id) {
  if (RtsWindow* existing = GetRtsFormBySessionId(session_id)) {
    // Only an outgoing request brings the window forward; a repeated incoming invitation does not
    // take the focus.
    if (session_id.empty()) BringForward(dynamic_cast<WindowEx*>(existing));
    return false;
  }
  if (channel_types & RtsWindow::kAudioChannel) {
    // Has a side effect: the audio board already open comes to the front even when the new session
    // is an incoming one.
    if (ShowAudioRtsForm()) return false;
    if (VideoManager::GetInstance()->IsVideoChatFormOpen()) return false;
  }
  if (!window_factory_) return false;
  std::string id = session_id;
  // Taken before the id is filled in below; afterwards an outgoing session can no longer be told
  // from an incoming one.
  const bool inviting = id.empty();
  if (inviting) id = GenerateUuid();
  WindowEx* window = window_factory_(channel_types, id, peer);
  RtsWindow* rts = dynamic_cast<RtsWindow*>(window);
  // The window is not created yet, so it still belongs to this function. The factory may also
  // return null, which the cast and the delete both accept.
  if (!rts || WindowsManager::GetInstance()->IsRegistrationClosed()) {
    delete window;  // not the expected window, or no window may open after logout
    return false;
  }
  if (!window->Create(nullptr, L"白板", kRtsWindowStyle, 0, true)) return false;
  window->CenterWindow();
  if (::IsWindow(window->GetHWND())) ::ShowWindow(window->GetHWND(), SW_SHOWNORMAL);
  rts->StartInvite(inviting);
  ::SetForegroundWindow(window->GetHWND());
  return true;
}

void RtsManager::SetChannelCallbacks(const std::string& session_id,
                                     const RtsChannelCallbacks& callbacks) {
  // A second call for the same session replaces the earlier record.
  channel_callbacks_[session_id] = callbacks;
}

// The pointer leads into the map and is valid only until the record is removed, so callers must
// not keep it across a call that may do that.
const RtsChannelCallbacks* RtsManager::FindChannelCallbacks(const std::string& session_id) const {
  auto found = channel_callbacks_.find(session_id);
  return found == channel_callbacks_.end() ? nullptr : &found->second;
}

void RtsManager::RemoveChannelCallbacks(const std::string& session_id) {
  channel_callbacks_.erase(session_id);
}

void RtsManager::OnStartNotifyCallback(const std::string& session_id, int channel_type,
                                       const std::string& peer, const std::string&) {
  if (session_id.empty()) {
    // An empty id means an outgoing invitation here: an incoming one
    // without an id names no session and is dropped, never turned round.
    VLOG_WAR(L"board invitation without a session id from {0} dropped") << peer;
    return;
  }
  // Whatever the reason for the refusal, the peer gets an answer with accept false.
  if (!StartRtsForm(channel_type, peer, session_id))
    vel::Rts::Ack(session_id, channel_type, false, false, false, vel::Rts::AckCallback());
}

void RtsManager::OnConnectNotifyCallback(const std::string& session_id, int channel_type, int code,
                                         const std::string& json) {
  VLOG_ERR(L"OnConnectNotifyCallback {0} {1} {2}, json:{3}")
      << session_id << channel_type << code << json;
  // The window takes precedence: callbacks stored under the same id do not hear this notice. The
  // window is not given the json.
  if (RtsWindow* window = GetRtsFormBySessionId(session_id)) {
    window->OnConnectNotify(session_id, channel_type, code);
    return;
  }
  // A copy: the classroom may replace or remove its record from inside.
  const RtsChannelCallbacks* found = FindChannelCallbacks(session_id);
  if (found && found->connect) {
    const auto connect = found->connect;
    connect(session_id, channel_type, code, json);
  }
}

void RtsManager::OnMemberNotifyCallback(const std::string& session_id, int channel_type,
                                        const std::string& account, int change_type) {
  if (RtsWindow* window = GetRtsFormBySessionId(session_id)) {
    window->OnMemberNotify(session_id, channel_type, account, change_type);
    return;
  }
  const RtsChannelCallbacks* found = FindChannelCallbacks(session_id);
  if (found && found->member_change) {
    // Copied for the same reason as in OnConnectNotifyCallback: replacing the record during the
    // call would destroy the function that is running.
    const auto member_change = found->member_change;
    member_change(session_id, channel_type, account, change_type);
  }
}

void RtsManager::OnControlNotifyCallback(const std::string& session_id, const std::string& info,
                                         const std::string& account) {
  VLOG_ERR(L"OnControlNotifyCallback {0} {1} {2}") << session_id << info << account;
  // There is no fallback, as RtsChannelCallbacks has no member for control notices. The window
  // takes account before info, the reverse of the order here.
  if (RtsWindow* window = GetRtsFormBySessionId(session_id))
    window->OnControlNotify(session_id, account, info);
}

void RtsManager::OnRecDataCallback(const std::string& session_id, int channel_type,
                                   const std::string& account, const std::string& data) {
  if (RtsWindow* window = GetRtsFormBySessionId(session_id)) {
    window->OnRecvData(session_id, channel_type, account, data);
    return;
  }
  const RtsChannelCallbacks* found = FindChannelCallbacks(session_id);
  if (found && found->received_data) {
    // A copy again, so the callback may remove its own session's record while it runs.
    const auto received_data = found->received_data;
    received_data(session_id, channel_type, account, data);
  }
}

}  // namespace vel_comp
