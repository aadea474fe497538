// The client side of real-time whiteboard sessions: opens or finds the
// one-to-one whiteboard window of a session, refuses invitations it cannot
// take, and routes every session notification either to the window that
// owns the session id or to the callbacks the classroom stored for its
// conference. UI thread only.
#ifndef MODULE_RTS_RTS_MANAGER_H_
#define MODULE_RTS_RTS_MANAGER_H_

#include <functional>
#include <map>
#include <string>

#include "base/callback/weak_callback.h"
#include "module/rts/rts_window.h"

namespace vel_comp {

// The three callbacks of one conference session.
struct RtsChannelCallbacks {
  std::function<void(const std::string& session_id, int channel_type, int code,
                     const std::string& json)>
      connect;
  std::function<void(const std::string& session_id, int channel_type,
                     const std::string& account, int change_type)>
      member_change;
  std::function<void(const std::string& session_id, int channel_type,
                     const std::string& account, const std::string& data)>
      received_data;
};

class RtsManager : public vbase::SupportWeakCallback {
 public:
  static RtsManager* GetInstance();

  RtsManager() = default;
  ~RtsManager() override;
  RtsManager(const RtsManager&) = delete;
  RtsManager& operator=(const RtsManager&) = delete;

  // The whiteboard screen hands over its window factory at start-up.
  void SetRtsWindowFactory(const RtsWindowFactory& factory);

  // Opens a window for an outgoing (empty session id) or incoming session;
  // false when the session already has one, or when the session includes
  // audio while another audio whiteboard or a call window is open.
  bool StartRtsForm(int channel_types, const std::string& peer, const std::string& session_id);
  // The open window whose current session id is |session_id|, else null.
  RtsWindow* GetRtsFormBySessionId(const std::string& session_id);
  // True when a window of an audio session is open; that window comes forward.
  bool ShowAudioRtsForm();

  void SetChannelCallbacks(const std::string& session_id, const RtsChannelCallbacks& callbacks);
  const RtsChannelCallbacks* FindChannelCallbacks(const std::string& session_id) const;
  void RemoveChannelCallbacks(const std::string& session_id);

  // Session notifications, on the UI thread.
  void OnStartNotifyCallback(const std::string& session_id, int channel_type,
                             const std::string& peer, const std::string& custom_info);
  void OnConnectNotifyCallback(const std::string& session_id, int channel_type, int code,
                               const std::string& json);
  void OnMemberNotifyCallback(const std::string& session_id, int channel_type,
                              const std::string& account, int change_type);
  void OnControlNotifyCallback(const std::string& session_id, const std::string& info,
                               const std::string& account);
  void OnRecDataCallback(const std::string& session_id, int channel_type,
                         const std::string& account, const std::string& data);

 private:
  std::map<std::string, RtsChannelCallbacks> channel_callbacks_;
  RtsWindowFactory window_factory_;
};

}  // namespace vel_comp

#endif  // MODULE_RTS_RTS_MANAGER_H_
