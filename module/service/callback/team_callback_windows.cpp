/*
 * Holds the window class names and the two installable functions, the request-window factory and
 * the classroom command handler. Each function lives in a static that its accessor creates on
 * first use, empty until a setter replaces it.
 */
#include "module/service/callback/team_callback_windows.h"

namespace vel_comp {
namespace {

TeamNotifyFormFactory& NotifyFormFactory() {
  static TeamNotifyFormFactory factory;
  return factory;
}

ClassroomCommandHandler& CommandHandler() {
  static ClassroomCommandHandler handler;
  return handler;
}

}  // namespace

const wchar_t kTeamInfoFormClassName[] = L"TeamInfoFormClassName";
const wchar_t kTeamNotifyFormClassName[] = L"TeamNotifyForm";
const wchar_t kTeamEventFormClassName[] = L"TeamEventForm";
const wchar_t kMeetingFrontpageClassName[] = L"MeetingFrontpage";

// Assigning replaces the earlier factory; an empty one switches creation off again.
void SetTeamNotifyFormFactory(const TeamNotifyFormFactory& factory) { NotifyFormFactory() = factory; }

const TeamNotifyFormFactory& GetTeamNotifyFormFactory() { return NotifyFormFactory(); }

void SetClassroomCommandHandler(const ClassroomCommandHandler& handler) { CommandHandler() = handler; }

const ClassroomCommandHandler& GetClassroomCommandHandler() { return CommandHandler(); }

}  // namespace vel_comp
