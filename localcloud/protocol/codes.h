// Result codes, operations and event names shared by the service and the
// stand-in libraries. The numbers are the ones the client acts on.
#pragma once

#include <cstdint>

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
constexpr int kRecallTooLate = 508;      // the recall window of a message has passed
constexpr int kBlacklisted = 7101;      // the receiver has the sender on its black list
constexpr int kTeamNoPermission = 802;   // the caller's team role does not allow this
constexpr int kTeamNotFound = 803;
constexpr int kNotTeamMember = 804;
constexpr int kAlreadyInTeam = 809;
constexpr int kAlreadyExists = 417;      // an audio/video room of that name exists already
constexpr int kUnsupported = 501;        // not available in the local cloud (call recording)
constexpr int kTeamInvitationSent = 810;  // done as far as it goes: waiting for the other side
constexpr int kNotSupported = 501;        // the service lacks the capability (speech recognition)
constexpr int kTooFrequent = 416;          // too many requests in a short time: slow down
constexpr int kOverQuota = 419;            // an upload beyond what the account may keep in all
}  // namespace code

// Requests ("op").
namespace op {
constexpr const char* kLogin = "login";
constexpr const char* kLogout = "logout";
// Signs other devices of the caller's account out: {device_ids} -> {device_ids}
// (those that were signed in and are now gone).
constexpr const char* kKickOtherClient = "client.kick_other";
constexpr const char* kPing = "ping";
// Acknowledges a pushed event that carried "ack" (what waited for a signed-out
// account comes in batches; each counts as delivered once acknowledged).
constexpr const char* kAck = "ack";  // {ack}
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
// Audio/video calls and rooms, on the client link.
constexpr const char* kVchatStart = "vchat.start";            // {mode, uid, custom_info} -> {channel_id}
constexpr const char* kVchatAck = "vchat.ack";                // {channel_id, accept}
constexpr const char* kVchatControl = "vchat.control";        // {channel_id, type}
constexpr const char* kVchatLeave = "vchat.leave";            // {channel_id}
constexpr const char* kVchatCreateRoom = "vchat.create_room"; // {room_name, custom_info} -> {channel_id}
constexpr const char* kVchatJoinRoom = "vchat.join_room";     // {room_name} -> {channel_id, members}
// {channel_id, codec, width, height, key, seq} + one VP8 frame -> {receivers} (video_packet.h)
constexpr const char* kVchatFrame = "vchat.frame";
constexpr const char* kVchatKeyRequest = "vchat.key_request"; // {channel_id, uid}: ask uid for a key frame
constexpr const char* kVchatAudio = "vchat.audio";            // {channel_id, level}
// {channel_id, codec, seq} + 20 ms of Opus -> {receivers, skipped} (audio_packet.h)
constexpr const char* kVchatVoice = "vchat.voice";
constexpr const char* kVchatBlacklist = "vchat.blacklist";    // {channel_id, uid, add, audio}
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
constexpr const char* kVchatInvite = "vchat.invite";    // {channel_id, from, mode, custom_info}
constexpr const char* kVchatAnswer = "vchat.answer";    // {channel_id, from, accept}
constexpr const char* kVchatControl = "vchat.control";  // {channel_id, from, type}
constexpr const char* kVchatHangup = "vchat.hangup";    // {channel_id, from}: the call is over
constexpr const char* kVchatMember = "vchat.member";    // {channel_id, uid, joined}
constexpr const char* kVchatFrame = "vchat.frame";      // {channel_id, account, codec, width, height, key, seq} + VP8
constexpr const char* kVchatKeyRequest = "vchat.key_request";  // {channel_id, from}: send a key frame
constexpr const char* kVchatAudio = "vchat.audio";      // {channel_id, account, level}
constexpr const char* kVchatVoice = "vchat.voice";      // {channel_id, account, codec, seq} + Opus
constexpr const char* kSysmsgMsg = "sysmsg.msg";         // one system message ("content", "unread_count")
constexpr const char* kMultispot = "client.multispot";   // another client of the same account came or went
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
constexpr int kMemberMuted = 305;
constexpr int kMemberUnmuted = 306;
constexpr int kManagerNamed = 307;
constexpr int kManagerRemoved = 308;
constexpr int kRoomInfoUpdated = 312;
constexpr int kMemberKicked = 313;
constexpr int kMemberTempMuted = 314;
constexpr int kMemberTempUnmuted = 315;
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

// Real-time data sessions and document transcoding, on the client link.
namespace rts {
namespace op {
constexpr const char* kPrefix = "rts.";
constexpr const char* kStart = "rts.start";              // {channel_type, uid, info} -> {session_id}
constexpr const char* kAck = "rts.ack";                  // {session_id, channel_type, accept, data_record}
constexpr const char* kControl = "rts.control";          // {session_id, info}
constexpr const char* kHangup = "rts.hangup";            // {session_id}
constexpr const char* kCreateConf = "rts.create_conf";   // {name, custom_info}
constexpr const char* kJoinConf = "rts.join_conf";       // {name, data_record} -> {session_id, channel_id, custom_info}
constexpr const char* kSend = "rts.send";                // {session_id, channel_type, uid?, data (base64)}
}  // namespace op
namespace ev {
constexpr const char* kPrefix = "rts.";
constexpr const char* kStart = "rts.start";      // an invitation {session_id, channel_type, uid, custom_info}
constexpr const char* kAck = "rts.ack";          // the peer's answer {session_id, channel_type, accept, uid}
constexpr const char* kConnect = "rts.connect";  // {session_id, channel_type, code, ext}
constexpr const char* kMember = "rts.member";    // {session_id, channel_type, uid, change}
constexpr const char* kControl = "rts.control";  // {session_id, info, uid}
constexpr const char* kHangup = "rts.hangup";    // {session_id, uid}
constexpr const char* kData = "rts.data";        // {session_id, channel_type, uid, data (base64)}
}  // namespace ev
namespace code {
constexpr int kConfExists = 417;       // create: a conference of that name exists already
constexpr int kPeerOffline = 11001;    // start: the peer is not signed in
}  // namespace code
// Member changes: joined, hung up, link lost.
constexpr int kMemberJoined = 0;
constexpr int kMemberLeft = 1;
constexpr int kMemberDropped = 2;
}  // namespace rts

namespace doctrans {
namespace op {
constexpr const char* kPrefix = "doctrans.";
constexpr const char* kBegin = "doctrans.begin";          // {name, source_type, pic_type, size, task_id?} -> {id}
constexpr const char* kUploaded = "doctrans.uploaded";    // {id, url}: the upload is complete, convert it
constexpr const char* kUploadFailed = "doctrans.upload_failed";  // {id}
constexpr const char* kGetInfo = "doctrans.get_info";     // {id} -> {info}
constexpr const char* kList = "doctrans.list";            // {id (the last one listed), limit} -> {count, infos}
constexpr const char* kDelete = "doctrans.delete";        // {id} -> {info}
}  // namespace op
namespace ev {
constexpr const char* kPrefix = "doctrans.";
constexpr const char* kNotify = "doctrans.notify";        // {code, info}
}  // namespace ev
// Document states and upload states as the client reads them.
constexpr int kStateWaiting = 1;
constexpr int kStateConverting = 2;
constexpr int kStateFailed = 3;
constexpr int kStateDone = 4;
constexpr int kStateUnsupported = 5;
constexpr int kUploadNone = 0;
constexpr int kUploadFailed = 2;
constexpr int kUploaded = 3;
}  // namespace doctrans

// Voice to text on the client link (the tool library's audio-to-text): the
// voice is a file of the file store, named by its URL.
namespace audio_text {
constexpr const char* kOp = "tool.audio_text";  // {url, mime, samp, dur} -> {text}
constexpr int64_t kMaxDurationMs = 60 * 1000;   // the longest voice recognised
namespace code {
constexpr int kTooLong = 413;     // longer than kMaxDurationMs, or a file larger than such a voice
constexpr int kUnreadable = 414;  // not PCM WAV audio (as any malformed request)
constexpr int kNoSpeech = 422;    // no words heard: no samples, silence, a tone, noise
}  // namespace code
}  // namespace audio_text

// The client type of the Windows libraries.
constexpr int kClientTypeWindows = 4;

}  // namespace localcloud::protocol
