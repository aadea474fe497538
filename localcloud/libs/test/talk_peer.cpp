/*
 * Wraps the chat calls of one library copy so that a test can treat them as blocking. Each
 * callback turns its arguments into a JSON record with a "kind" and adds it to the inbox that was
 * passed as user data. The methods note the inbox size, make the call, then wait for a record of
 * the matching kind beyond that mark. Start has to come first, because it registers the callbacks
 * that sending and receiving wait on. Waits match by kind and position, not by message id, so
 * calls on one peer must not overlap.
 */
#include "localcloud/libs/test/talk_peer.h"

#include <gtest/gtest.h>

#include "localcloud/libs/include/localcloud/vel_talk_api.h"
#include "localcloud/protocol/frame.h"

namespace localcloud {
namespace testing {
namespace {

void Record(const void* user_data, Json::Value record) {
  static_cast<Inbox*>(const_cast<void*>(user_data))->Add(record);
}

void VEL_CALL OnPeerAck(const char* result, const void* user_data) {
  Json::Value r(Json::objectValue);
  r["kind"] = "ack";
  r["result"] = ParseText(result);
  Record(user_data, r);
}
void VEL_CALL OnPeerReceive(const char* content, const char*, const void* user_data) {
  Json::Value r(Json::objectValue);
  r["kind"] = "receive";
  r["result"] = ParseText(content);
  Record(user_data, r);
}
// Recalls and receipts both land here as "result"; just the mark taken before the call tells their
// answers apart.
void VEL_CALL OnPeerResult(int code, const char*, const char*, const void* user_data) {
  Json::Value r(Json::objectValue);
  r["kind"] = "result";
  r["code"] = code;
  Record(user_data, r);
}

}  // namespace

bool TalkPeer::Start(const std::string& user, const std::string& lesson, int client_type) {
  if (!Init(Service().link)) return false;
  // Registered before the sign-in, so that whatever arrives during it is recorded too.
  Vel<decltype(&vel_talk_reg_ack_cb)>("vel_talk_reg_ack_cb")("", OnPeerAck, &inbox);
  Vel<decltype(&vel_talk_reg_receive_cb)>("vel_talk_reg_receive_cb")("", OnPeerReceive, &inbox);
  return SignIn(user, lesson, client_type) == 200;
}

Json::Value TalkPeer::SendText(int to_type, const std::string& to, const std::string& body, int64_t time,
                               const Json::Value& extra) {
  Json::Value msg(Json::objectValue);
  msg["msg_type"] = 0;
  msg["msg_body"] = body;
  // Without a positive time the key is left out altogether, not sent as 0.
  if (time > 0) msg["time"] = static_cast<Json::Int64>(time);
  // Message settings and the like, as the sender gives them.
  if (extra.isObject()) {
    // Copied last, so a "msg_body" in extra replaces the body argument. The receiver and the
    // message id cannot be changed this way, as SendMessage sets them afterwards.
    for (const std::string& key : extra.getMemberNames()) msg[key] = extra[key];
  }
  return SendMessage(to_type, to, msg);
}

Json::Value TalkPeer::SendMessage(int to_type, const std::string& to, Json::Value msg) {
  msg["to_type"] = to_type;
  msg["to_accid"] = to;
  msg["talk_id"] = to;
  msg["client_msg_id"] = UniqueMessageId(name_);
  // Taken before the send; taken after it, a quick ack could fall before the mark and be missed.
  const size_t mark = inbox.Size();
  Vel<decltype(&vel_talk_send_msg)>("vel_talk_send_msg")(protocol::ToCompactJson(msg).c_str(), "", nullptr, nullptr);
  // Attachments are uploaded first: a few megabytes take a while.
  const Json::Value ack = inbox.WaitForKind("ack", 60000, mark);
  // On a time-out the ack is null and reads as 0, so this fails but the message is still returned.
  EXPECT_EQ(200, ack["result"]["rescode"].asInt()) << msg["msg_type"].asInt() << " " << msg["msg_body"].asString();
  return msg;
}

int TalkPeer::Recall(const Json::Value& msg, const char* notify) {
  const size_t mark = inbox.Size();
  Vel<decltype(&vel_talk_recall_msg)>("vel_talk_recall_msg")(protocol::ToCompactJson(msg).c_str(), notify, "",
                                                            OnPeerResult, &inbox);
  return ResultAfter(mark);
}

int TalkPeer::SendReceipt(const Json::Value& msg) {
  const size_t mark = inbox.Size();
  Vel<decltype(&vel_msglog_send_receipt_async)>("vel_msglog_send_receipt_async")(
      protocol::ToCompactJson(msg).c_str(), "", OnPeerResult, &inbox);
  return ResultAfter(mark);
}

Json::Value TalkPeer::Received(size_t mark) { return inbox.WaitForKind("receive", kEventWaitMs, mark)["result"]["content"]; }

int TalkPeer::ResultAfter(size_t mark) {
  const Json::Value result = inbox.WaitForKind("result", kEventWaitMs, mark);
  // -1 means that no answer came, which keeps it apart from the codes of the library.
  return result.isNull() ? -1 : result["code"].asInt();
}

}  // namespace testing
}  // namespace localcloud
