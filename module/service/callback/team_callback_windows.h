// The windows that team events and system messages update, as the handlers
// see them: found in the windows manager by class name and window id, and
// used through these interfaces, which the team windows implement.
// A window registered under one of these keys that does not implement the
// interface is left alone.
#ifndef MODULE_SERVICE_CALLBACK_TEAM_CALLBACK_WINDOWS_H_
#define MODULE_SERVICE_CALLBACK_TEAM_CALLBACK_WINDOWS_H_

#include <functional>
#include <string>

#include "sdk/sysmsg_records.h"

namespace vel_comp {

class WindowEx;

// Window class names; the team information and request windows use the
// team id as window id, the others their class name.
extern const wchar_t kTeamInfoFormClassName[];    // "TeamInfoFormClassName"
extern const wchar_t kTeamNotifyFormClassName[];  // "TeamNotifyForm"
extern const wchar_t kTeamEventFormClassName[];   // "TeamEventForm"
extern const wchar_t kMeetingFrontpageClassName[];  // "MeetingFrontpage"

// The team information window (vel_comp::TeamInfoForm).
class TeamInfoWindow {
 public:
  virtual ~TeamInfoWindow() = default;
  // Re-reads the members of the window's team and refreshes its list.
  virtual void QueryTeamMembers() = 0;
};

// The team request window of one team (vel_comp::TeamNotifyForm).
class TeamNotifyWindow {
 public:
  virtual ~TeamNotifyWindow() = default;
  virtual void OnReceiveTeamApplyMsg(const vel::SysMessage& msg) = 0;
  virtual void OnReceiveApplyRejectMsg(const vel::SysMessage& msg) = 0;
  virtual void OnReceiveTeamInviteMsgWithAttach(const vel::SysMessage& msg) = 0;
  virtual void OnReceiveInviteRejectMsg(const vel::SysMessage& msg) = 0;
};

// The list of system messages and custom notifications (vel_comp::TeamEventForm).
class TeamEventWindow {
 public:
  virtual ~TeamEventWindow() = default;
  virtual void AddEventItem(const vel::SysMessage& msg, bool at_top) = 0;
  virtual void AddCustomMsg(const vel::SysMessage& msg, bool at_top) = 0;
};

// Hands a classroom command sent to the user on to the classroom of its
// room, checking the sender there (vel_chatroom::MeetingFrontpage's
// OnReceiveCustomNotification); installed at start-up and called only
// while the lobby window is open.
typedef std::function<void(const std::string& sender, const std::string& attach)> ClassroomCommandHandler;
void SetClassroomCommandHandler(const ClassroomCommandHandler& handler);
const ClassroomCommandHandler& GetClassroomCommandHandler();

// Makes a team request window for |tid| with its team id set and its native
// window not yet created; the window must implement TeamNotifyWindow. The
// team windows install it; without one no request window opens.
typedef std::function<WindowEx*(const std::string& tid)> TeamNotifyFormFactory;
void SetTeamNotifyFormFactory(const TeamNotifyFormFactory& factory);
const TeamNotifyFormFactory& GetTeamNotifyFormFactory();

}  // namespace vel_comp

#endif  // MODULE_SERVICE_CALLBACK_TEAM_CALLBACK_WINDOWS_H_
