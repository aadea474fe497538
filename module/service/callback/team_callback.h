// Where the SDK's team events and system messages enter the program. The
// handlers keep the team service current, refresh the team windows and
// session boxes, show team requests, store and show custom notifications
// and hand classroom commands sent to the user to the lobby. They keep no
// state. OnTeamEventCallback is also the completion of every team operation
// that a window starts, so an own operation and a server notice take the
// same road.
#ifndef MODULE_SERVICE_CALLBACK_TEAM_CALLBACK_H_
#define MODULE_SERVICE_CALLBACK_TEAM_CALLBACK_H_

#include <string>

#include "module/service/callback/team_callback_windows.h"
#include "sdk/sysmsg_records.h"
#include "sdk/team_records.h"

// Entry of every team event: asks for the team's information and dispatches
// the event with it on the UI thread.
void OnTeamEventCallback(const vel::TeamEvent& event);
// The dispatcher, by notification id; reached through OnTeamEventCallback.
void UITeamEventCallback(const vel::TeamEvent& event, const std::string& tid, const vel::TeamInfo& team_info);

// Entry of every system message: routes a copy in a later turn of the UI loop.
void OnReceiveSysmsgCallback(const vel::SysMessage& msg);
// The router, by message type; reached through OnReceiveSysmsgCallback.
void UIReceiveSysmsgCallback(const vel::SysMessage& msg);

// The team request window of |tid|: the open one, or a new one shown at the
// bottom right of its monitor's work area. Null when none can be made.
vel_comp::WindowEx* ShowTeamNotifyForm(const std::string& tid);

#endif  // MODULE_SERVICE_CALLBACK_TEAM_CALLBACK_H_
