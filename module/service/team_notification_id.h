// The ids the SDK puts in the "id" of a notification message's attach and
// passes to team callbacks: team events, and the call records that arrive in
// the same notification form.
#pragma once

namespace vel_comp {

enum TeamNotificationId {
  kTeamNotifyInvite = 0,
  kTeamNotifyKick = 1,
  kTeamNotifyLeave = 2,
  kTeamNotifyUpdate = 3,
  kTeamNotifyDismiss = 4,
  kTeamNotifyApplyPass = 5,
  kTeamNotifyChangeOwner = 6,
  kTeamNotifyAddManager = 7,
  kTeamNotifyRemoveManager = 8,
  kTeamNotifyAcceptInvitation = 9,
  kTeamNotifyMuteMember = 10,
  kTeamNotifyCreate = 1000,
  kTeamNotifyUpdateMyProperty = 1001,
  kTeamNotifyUpdateOtherNick = 1002,
  kTeamNotifyApplyJoin = 2000,
  kTeamNotifyAcceptInvitationSelf = 2001,
  kTeamNotifyQueryMembersOnline = 2004,
  kTeamNotifyQueryMembersAll = 2007,
  kTeamNotifyMuteMemberSelf = 2008,
};

enum CallRecordNotificationId {
  kCallRecordMissed = 101,
  kCallRecordEnded = 102,
  kCallRecordRefused = 3103,
  kCallRecordCancelled = 3104,
};

}  // namespace vel_comp
