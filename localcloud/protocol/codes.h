// Result codes, operations and event names shared by the service and the
// stand-in libraries. The numbers are the ones the client acts on.
#pragma once

namespace localcloud::protocol {

namespace code {
constexpr int kOk = 200;
constexpr int kBadRequest = 414;        // malformed or missing arguments
constexpr int kWrongCredentials = 302;  // unknown account or wrong token
constexpr int kForbidden = 403;         // no permission (also: blacklisted from a room)
constexpr int kNotFound = 404;
constexpr int kTimeout = 408;
constexpr int kNetworkError = 415;      // link could not be set up or was lost
constexpr int kLoggedInElsewhere = 417;
constexpr int kNotLoggedIn = 1001;
constexpr int kEntryRetry = 10001;      // chat-room entry data expired: ask for new data
constexpr int kRoomClosed = 13002;
constexpr int kMemberMuted = 13004;
constexpr int kRoomMuted = 13006;
constexpr int kServerError = 500;
constexpr int kTransferStopped = 10206; // an upload or download stopped by its caller
constexpr int kRecallTooLate = 508;
constexpr int kBlacklisted = 7101;      // the receiver has the sender on its black list
constexpr int kTeamNoPermission = 802;   // the caller's team role does not allow this
constexpr int kTeamNotFound = 803;
constexpr int kNotTeamMember = 804;
constexpr int kAlreadyInTeam = 809;
constexpr int kTeamInvitationSent = 810;  // done as far as it goes: waiting for the other side   // the recall window of a message has passed
}  // namespace code

// Requests ("op").
namespace op {
constexpr const char* kLogin = "login";
constexpr const char* kLogout = "logout";
constexpr const char* kPing = "ping";
constexpr const char* kChatroomRequestEnter = "chatroom.request_enter";  // on the client link
constexpr const char* kChatroomEnter = "chatroom.enter";                 // on a room link
constexpr const char* kChatroomExit = "chatroom.exit";
constexpr const char* kChatroomSend = "chatroom.send";
constexpr const char* kChatroomMembers = "chatroom.members";
constexpr const char* kChatroomHistory = "chatroom.history";
constexpr const char* kChatroomKick = "chatroom.kick";
constexpr const char* kChatroomUpdateInfo = "chatroom.update_info";
// Instant messaging, on the client link.
constexpr const char* kTalkSend = "talk.send";
constexpr const char* kTalkRecall = "talk.recall";
constexpr const char* kMsglogQuery = "msglog.query";            // one page of a session's log
constexpr const char* kMsglogRead = "msglog.read";              // marks a session read
constexpr const char* kMsglogReceipt = "msglog.receipt";        // read receipt to the peer
constexpr const char* kMsglogSubStatus = "msglog.sub_status";
constexpr const char* kMsglogInsert = "msglog.insert";          // a local entry of the own log
constexpr const char* kMsglogDelete = "msglog.delete";
constexpr const char* kSessionUnread = "session.unread";
constexpr const char* kSysmsgSend = "sysmsg.send";              // custom notification
constexpr const char* kSysmsgSetStatus = "sysmsg.set_status";
constexpr const char* kSysmsgDelete = "sysmsg.delete";
// Teams, on the client link.
constexpr const char* kTeamPrefix = "team.";
constexpr const char* kTeamCreate = "team.create";
constexpr const char* kTeamInvite = "team.invite";
constexpr const char* kTeamKick = "team.kick";
constexpr const char* kTeamLeave = "team.leave";
constexpr const char* kTeamDismiss = "team.dismiss";
constexpr const char* kTeamUpdateInfo = "team.update_info";
constexpr const char* kTeamApply = "team.apply";
constexpr const char* kTeamPassApply = "team.pass_apply";
constexpr const char* kTeamRejectApply = "team.reject_apply";
constexpr const char* kTeamAddManagers = "team.add_managers";
constexpr const char* kTeamRemoveManagers = "team.remove_managers";
constexpr const char* kTeamTransfer = "team.transfer";
constexpr const char* kTeamUpdateMyProperty = "team.update_my_property";
constexpr const char* kTeamUpdateOtherNick = "team.update_other_nick";
constexpr const char* kTeamAcceptInvitation = "team.accept_invitation";
constexpr const char* kTeamRejectInvitation = "team.reject_invitation";
constexpr const char* kTeamQueryAll = "team.query_all";
constexpr const char* kTeamQueryMembers = "team.query_members";
constexpr const char* kTeamQueryMember = "team.query_member";
constexpr const char* kTeamQueryInfo = "team.query_info";
constexpr const char* kTeamMuteMember = "team.mute_member";
// Users and friends, on the client link.
constexpr const char* kUserGetCards = "user.get_cards";        // {accids}
constexpr const char* kUserUpdateCard = "user.update_card";    // {card}
constexpr const char* kUserSetRelation = "user.set_relation";  // {accid, kind: "black"|"mute", set}
constexpr const char* kUserGetLists = "user.get_lists";
constexpr const char* kFriendRequest = "friend.request";       // {accid, verify_type, msg}
constexpr const char* kFriendDelete = "friend.delete";
constexpr const char* kFriendUpdate = "friend.update";         // {profile}
constexpr const char* kFriendGetProfile = "friend.get_profile";
// File store, on the client link.
constexpr const char* kVosUploadBegin = "vos.upload_begin";   // {name, size} -> {upload_id}
constexpr const char* kVosUploadChunk = "vos.upload_chunk";   // {upload_id, offset} + data
constexpr const char* kVosUploadEnd = "vos.upload_end";       // {upload_id} -> {url, md5, size, name}
constexpr const char* kVosUploadCancel = "vos.upload_cancel";
constexpr const char* kVosRead = "vos.read";                  // {url, offset, length} -> data
}  // namespace op

// Pushed events ("ev").
namespace ev {
constexpr const char* kError = "error";                  // a frame could not be handled
constexpr const char* kKickout = "kickout";              // client link: signed in elsewhere
constexpr const char* kChatroomMsg = "chatroom.msg";
constexpr const char* kChatroomNotification = "chatroom.notification";
constexpr const char* kChatroomExit = "chatroom.exit";   // the service ended this member's stay
constexpr const char* kTalkMsg = "talk.msg";             // one message ("content")
constexpr const char* kTalkMsgs = "talk.msgs";           // the messages kept while signed out ("contents")
constexpr const char* kTalkRecall = "talk.recall";       // recall notices ("notices")
constexpr const char* kMsglogStatus = "msglog.status";   // receipts ("items")
constexpr const char* kUserCardsChanged = "user.cards_changed";  // {cards}
constexpr const char* kFriendChanged = "friend.changed";        // {type, content}
constexpr const char* kTeamEvent = "team.event";           // {code, notification_id, tid, result}
constexpr const char* kSysmsgMsg = "sysmsg.msg";         // one system message ("content", "unread_count")
}  // namespace ev

// Chat-room exit reasons delivered with ev::kChatroomExit.
namespace exit_reason {
constexpr int kSelf = 0;
constexpr int kRoomClosed = 1;
constexpr int kKicked = 2;
constexpr int kEnteredElsewhere = 3;
constexpr int kIllegalState = 4;
constexpr int kBlacklisted = 5;
}  // namespace exit_reason

// Chat-room notification ids.
namespace notice {
constexpr int kMemberEntered = 301;
constexpr int kMemberLeft = 302;
constexpr int kRoomInfoUpdated = 312;
constexpr int kMemberKicked = 313;
constexpr int kRoomMuted = 318;
constexpr int kRoomUnmuted = 319;
}  // namespace notice

// Team notification ids.
namespace team_notice {
constexpr int kInvited = 0;  // members added
constexpr int kKicked = 1;
constexpr int kLeft = 2;
constexpr int kInfoUpdated = 3;
constexpr int kDismissed = 4;
constexpr int kApplyPassed = 5;
constexpr int kOwnerTransferred = 6;
constexpr int kManagersAdded = 7;
constexpr int kManagersRemoved = 8;
constexpr int kInvitationAccepted = 9;
constexpr int kMemberMuted = 10;
constexpr int kCreated = 1000;
constexpr int kMyPropertyUpdated = 1001;
constexpr int kOtherNickUpdated = 1002;
constexpr int kApplied = 2000;
constexpr int kInvitationRejected = 2002;
constexpr int kApplyRejected = 2003;
constexpr int kInfoQueried = 2006;
}  // namespace team_notice

// System-message types of team requests.
namespace sysmsg_type {
constexpr int kTeamApply = 0;
constexpr int kTeamApplyRejected = 1;
constexpr int kTeamInvite = 2;
constexpr int kTeamInviteRejected = 3;
}  // namespace sysmsg_type

// The client type of the Windows libraries.
constexpr int kClientTypeWindows = 4;

}  // namespace localcloud::protocol
