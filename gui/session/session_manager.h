// The owner of the open chat conversations: maps each session id to its
// open session box, opens boxes on request or when a message arrives,
// places them into session windows (in merge mode all share one window),
// decides from the user's mute settings whether a message may open a box
// and ring, and remembers per session whether an unread message mentions
// the user, and runs the dragging of a box into another session window or
// onto the desktop (a new window). UI thread only; created on first use.
#ifndef GUI_SESSION_SESSION_MANAGER_H_
#define GUI_SESSION_SESSION_MANAGER_H_

#include <windows.h>
#include <ole2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/callback/weak_callback.h"
#include "sdk/msg_records.h"
#include "sdk/team_records.h"

namespace vel_comp {

class NewMsgAlerts;
class Ring;
class SessionBox;
class SessionForm;

class SessionManager : public vbase::SupportWeakCallback {
 public:
  static SessionManager* GetInstance();

  SessionManager();
  ~SessionManager() override;
  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  SessionBox* OpenSessionBox(int session_type, bool reopen, const std::string& session_id);
  void AddNewMsg(const vel::IMMessage& msg);
  SessionBox* FindSessionBox(const std::string& session_id) const;
  bool IsSessionBoxActive(const std::string& session_id) const;
  SessionBox* CreateSessionBox(const std::string& session_id, int session_type);
  void RemoveSessionBox(const std::string& session_id, const SessionBox* box);
  bool& GetMentionFlag(const std::string& session_id);
  void QueryMyTeamMemberInfo(const std::string& tid);
  void OnQueryMyTeamMemberInfo(const std::string& tid, const vel::TeamMemberProperty& member);
  bool IsTeamMsgNotify(const std::string& tid) const;
  // The window of |session_id|'s box flashes on its taskbar button, once
  // for a burst of messages.
  void FlashForNewMsg(const std::string& session_id);

  bool IsMergeMode() const { return merge_mode_; }
  SessionBox* dragged_box() const { return dragged_box_; }

  // ---- dragging a box (session_manager_drag.cpp) ----
  // Runs the system's drag loop for |box| with its |picture| held at
  // (grab_x, grab_y), then moves the box where it was dropped. Owns and
  // deletes |picture| when it returns true.
  bool DoDragSessionBox(SessionBox* box, HBITMAP picture, int grab_x, int grab_y);
  // The two halves around the drag loop.
  void OnBeforeDragSessionBox(SessionBox* box, HBITMAP picture, int grab_x, int grab_y);
  void OnAfterDragSessionBox();
  // Written by the drop target of the window the box was dropped on.
  void set_drop_form(SessionForm* form) { drop_form_ = form; }
  SessionForm* drop_form() const { return drop_form_; }
  size_t box_count() const { return boxes_.size(); }

  // Installs the session manager as the chat-session side that the
  // services and the SDK's message handlers reach; once, at start-up.
  static void InstallLinks();

 private:
  SessionForm* NewSessionForm();
  IDataObject* CreateDragDataObject(HBITMAP picture, int grab_x, int grab_y);

  bool merge_mode_ = true;
  // The client's own half-transparent drag window, not the shell's image.
  bool own_drag_window_ = true;
  SessionBox* dragged_box_ = nullptr;
  SessionForm* drop_form_ = nullptr;
  std::map<std::string, SessionBox*> boxes_;
  std::map<std::string, bool> mention_flags_;
  std::map<std::string, int64_t> own_team_bits_;
  std::unique_ptr<Ring> ring_;
  std::unique_ptr<NewMsgAlerts> alerts_;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_SESSION_MANAGER_H_
