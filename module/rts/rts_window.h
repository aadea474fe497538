// What the whiteboard session manager needs of the one-to-one whiteboard
// window. The window lives with the whiteboard screens; it derives from
// vel_comp::WindowEx and from this interface and registers under the class
// name "RtsForm" with the session id it was created with as its window id.
#ifndef MODULE_RTS_RTS_WINDOW_H_
#define MODULE_RTS_RTS_WINDOW_H_

#include <functional>
#include <string>

namespace vel_comp {

class WindowEx;

class RtsWindow {
 public:
  static constexpr const wchar_t* kClassName = L"RtsForm";
  // The channel-type bit of a session that includes audio.
  static const int kAudioChannel = 4;

  virtual ~RtsWindow() = default;

  // The current session id (a provisional one until an outgoing start
  // succeeds) and the channel-type bits given at creation.
  virtual std::string GetSessionId() const = 0;
  virtual int GetChannelTypes() const = 0;

  // Sends the invitation (caller) or shows the incoming invitation.
  virtual void StartInvite(bool caller) = 0;
  virtual void OnAckNotify(const std::string& session_id, bool accept) = 0;
  virtual void OnSyncAckNotify(const std::string& session_id, bool accept) = 0;
  virtual void OnConnectNotify(const std::string& session_id, int channel_type, int code) = 0;
  virtual void OnMemberNotify(const std::string& session_id, int channel_type,
                              const std::string& account, int change_type) = 0;
  virtual void OnHangupNotify(const std::string& session_id) = 0;
  virtual void OnRecvData(const std::string& session_id, int channel_type,
                          const std::string& account, const std::string& data) = 0;
  virtual void OnControlNotify(const std::string& session_id, const std::string& account,
                               const std::string& info) = 0;
};

// A new, not yet created window for (channel types, session id, peer); the
// manager creates, places and shows it.
typedef std::function<WindowEx*(int channel_types, const std::string& session_id,
                                const std::string& peer)>
    RtsWindowFactory;

}  // namespace vel_comp

#endif  // MODULE_RTS_RTS_WINDOW_H_
