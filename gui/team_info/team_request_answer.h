// The result of answering a team request, from the request window or a row
// of the system-message list: marks the system message at the server
// (agreed, refused or no longer valid), shows the outcome on the row, takes
// the request off its team's request window and lets the team services
// follow an accepted invitation or a passed application.
#ifndef GUI_TEAM_INFO_TEAM_REQUEST_ANSWER_H_
#define GUI_TEAM_INFO_TEAM_REQUEST_ANSWER_H_

#include <cstdint>

#include "sdk/team_records.h"

namespace vel_comp {

// The status a system message takes after the answer |event| (1 agreed,
// 2 refused, 5 no longer valid), or 0 when the answer changes none.
int AnsweredRequestStatus(const vel::TeamEvent& event);

void OnTeamRequestAnswerResult(int64_t msg_id, const vel::TeamEvent& event);

}  // namespace vel_comp

#endif  // GUI_TEAM_INFO_TEAM_REQUEST_ANSWER_H_
