/*
 * Turns the outcome of an answered team request into a system message status, then hands it to the
 * server, the list row, the request window and, for the two accepting answers, the team callback.
 * Both windows are looked up at that moment and skipped when not open.
 */
#include "gui/team_info/team_request_answer.h"

#include "base/log/log.h"
#include "gui/main/team_event_form.h"
#include "gui/team_info/team_notify_form.h"
#include "module/service/callback/team_callback.h"
#include "module/service/chat_session_links.h"
#include "sdk/sysmsg.h"

namespace vel_comp {

namespace {

const int kAlreadyInTeam = 809;
const int kStatusAgreed = 1;
const int kStatusRefused = 2;
const int kStatusInvalid = 5;
// Notification ids of the answers.
const int kApplyPassed = 5;
const int kInvitationAccepted = 9;
const int kInvitationRejected = 2002;
const int kApplyRejected = 2003;

}  // namespace

// The notification id picks the case and the result code the status: id 5 with code 809 gives 1,
// since the applicant is in the team anyway, while id 9 with 809 gives 5.
int AnsweredRequestStatus(const vel::TeamEvent& event) {
  const int code = event.res_code;
  switch (event.notification_id) {
    case kApplyPassed:
      return code == vel::kVELResSuccess || code == kAlreadyInTeam ? kStatusAgreed : kStatusInvalid;
    case kInvitationAccepted:
      return code == vel::kVELResSuccess ? kStatusAgreed : kStatusInvalid;
    case kInvitationRejected:
    case kApplyRejected:
      return code == vel::kVELResSuccess ? kStatusRefused : kStatusInvalid;
    default:
      return 0;
  }
}

void OnTeamRequestAnswerResult(int64_t msg_id, const vel::TeamEvent& event) {
  VLOG_APP(L"msg_id={0} notify_id={1} code={2}") << msg_id << event.notification_id
                                                 << static_cast<int64_t>(event.res_code);
  const int status = AnsweredRequestStatus(event);
  // 0 means the notification is none of the four answers, so no status is sent; the steps below
  // still run.
  if (status != 0) {
    vel::SysMsg::SetStatusAsync(msg_id, status, [](vel::VELResCode code, int64_t id, int unread) {
      VLOG_APP(L"event SetStatusCb, msg_id={0} code={1} unread={2}") << id << static_cast<int64_t>(code) << unread;
      UpdateSysmsgUnread(unread);
    });
  }
  if (TeamEventForm* events = TeamEventForm::Find()) events->ShowItemResult(msg_id, status);
  if (TeamNotifyForm* requests = TeamNotifyForm::Find(event.team_id)) requests->DropRequest(msg_id);
  // The result code is not checked here, so a failed acceptance is forwarded too.
  if (event.notification_id == kApplyPassed || event.notification_id == kInvitationAccepted)
    OnTeamEventCallback(event);
}

}  // namespace vel_comp
