// Two copies of vel.dll chatting through the running local service:
// messages of every kind with their acks, receipts, recall, offline
// delivery, history pages and custom notifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "localcloud/libs/include/localcloud/vel_talk_api.h"
#include "localcloud/libs/test/standin_harness.h"
#include "localcloud/protocol/frame.h"

namespace localcloud::testing {
namespace {

// Wraps a result with its kind. Callbacks with several arguments pack them into one object first,
// so their code is read as ["result"]["code"], while an ack's own code is ["result"]["rescode"].
void Record(const void* user_data, const char* kind, Json::Value result) {
  Json::Value r(Json::objectValue);
  r["kind"] = kind;
  r["result"] = std::move(result);
  InboxOf(user_data)->Add(r);
}

void VEL_CALL OnAck(const char* result, const void* ud) { Record(ud, "ack", ParseText(result)); }
void VEL_CALL OnReceive(const char* content, const char*, const void* ud) { Record(ud, "receive", ParseText(content)); }
// One record holds a whole batch, an array of envelopes. Waiting for a count of "receive_msgs"
// therefore counts batches, not messages.
void VEL_CALL OnReceiveMsgs(const char* content, const char*, const void* ud) {
  Record(ud, "receive_msgs", ParseText(content));
}
void VEL_CALL OnRecallNotice(int code, const char* result, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["code"] = code;
  v["notices"] = ParseText(result);
  Record(ud, "recall_notice", v);
}
void VEL_CALL OnRecallResult(int code, const char* result, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["code"] = code;
  v["notices"] = ParseText(result);
  Record(ud, "recall_result", v);
}
void VEL_CALL OnStatusChanged(int code, const char* result, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["code"] = code;
  v["items"] = ParseText(result);
  Record(ud, "status_changed", v);
}
// This is the answer to the client that sent a receipt; the other side learns of the receipt
// through "status_changed".
void VEL_CALL OnReceiptResult(int code, const char* result, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["code"] = code;
  v["items"] = ParseText(result);
  Record(ud, "receipt_result", v);
}
void VEL_CALL OnSysmsg(const char* content, const char*, const void* ud) { Record(ud, "sysmsg", ParseText(content)); }
void VEL_CALL OnCustomAck(const char* result, const void* ud) { Record(ud, "custom_ack", ParseText(result)); }
// Setting a status and deleting both answer through this callback, so a test that does both needs
// a mark between them.
void VEL_CALL OnSysmsgStatus(int code, int64_t msg_id, int unread, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["code"] = code;
  // The id is 64 bits wide and is stored as such, because the test compares it with the id it
  // received.
  v["msg_id"] = Json::Int64(msg_id);
  v["unread"] = unread;
  Record(ud, "sysmsg_status", v);
}
void VEL_CALL OnQuery(int code, const char* id, int to_type, const char* result, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["code"] = code;
  // Assigning a null pointer to a JSON string is not allowed, so a null id is recorded as "".
  v["id"] = id ? id : "";
  v["to_type"] = to_type;
  v["result"] = ParseText(result);
  Record(ud, "query", v);
}
void VEL_CALL OnUnreadZero(int code, const char* result, int unread, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["code"] = code;
  v["session"] = ParseText(result);
  v["unread"] = unread;
  Record(ud, "unread_zero", v);
}
void VEL_CALL OnSync(int type, int status, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["type"] = type;
  v["status"] = status;
  Record(ud, "sync", v);
}

// A client with every instant-messaging callback going to its inbox.
class ImClient : public Standin {
 public:
  explicit ImClient(const std::string& name) : Standin(name) {}
  // Registers everything before any sign-in. Messages that waited for the account come during or
  // right after the sign-in, and would otherwise have no callback to go to.
  bool Start() {
    if (!Init(Service().link)) return false;
    Inbox* box = &inbox;
    Vel<decltype(&vel_talk_reg_ack_cb)>("vel_talk_reg_ack_cb")("", OnAck, box);
    // Live messages come through this callback one by one, those that waited for a sign-in through
    // the next one in batches. The offline tests rely on the two being separate kinds.
    Vel<decltype(&vel_talk_reg_receive_cb)>("vel_talk_reg_receive_cb")("", OnReceive, box);
    Vel<decltype(&vel_talk_reg_receive_msgs_cb)>("vel_talk_reg_receive_msgs_cb")("", OnReceiveMsgs, box);
    Vel<decltype(&vel_talk_reg_recall_msg_cb)>("vel_talk_reg_recall_msg_cb")("", OnRecallNotice, box);
    Vel<decltype(&vel_msglog_reg_status_changed_cb)>("vel_msglog_reg_status_changed_cb")("", OnStatusChanged, box);
    Vel<decltype(&vel_sysmsg_reg_sysmsg_cb)>("vel_sysmsg_reg_sysmsg_cb")("", OnSysmsg, box);
    Vel<decltype(&vel_sysmsg_reg_custom_notification_ack_cb)>("vel_sysmsg_reg_custom_notification_ack_cb")(
        "", OnCustomAck, box);
    Vel<decltype(&vel_data_sync_reg_complete_cb)>("vel_data_sync_reg_complete_cb")(OnSync, box);
    return true;
  }
  // Returns without waiting, so tests can send many messages in a row and then wait for the number
  // of acks. A send that is refused is acknowledged as well, with an error code.
  void Send(const Json::Value& msg) {
    Vel<decltype(&vel_talk_send_msg)>("vel_talk_send_msg")(protocol::ToCompactJson(msg).c_str(), nullptr, nullptr,
                                                          nullptr);
  }
  // One page of at most 20 messages, newest first and strictly before end_time; 0 starts at the
  // newest. Returns the object that OnQuery built, with the page under ["result"]["content"], or
  // null after a time-out.
  Json::Value Query(const std::string& id, int64_t end_time) {
    const size_t from = inbox.Size();
    Vel<decltype(&vel_msglog_query_msg_online_async)>("vel_msglog_query_msg_online_async")(
        id.c_str(), 0, 20, 0, end_time, 0, 0, 1, "", OnQuery, &inbox);
    return inbox.WaitForKind("query", kEventWaitMs, from)["result"];
  }
};

Json::Value Message(const std::string& to, int type, const std::string& body, const std::string& attach = "") {
  Json::Value msg(Json::objectValue);
  msg["to_type"] = 0;
  msg["to_accid"] = to;
  msg["talk_id"] = to;
  msg["client_msg_id"] = UniqueMessageId("wine");
  msg["res_id"] = msg["client_msg_id"];
  msg["msg_type"] = type;
  // An empty body or attachment leaves its key out, so code that reads a message back has to allow
  // for a missing key.
  if (!body.empty()) msg["msg_body"] = body;
  if (!attach.empty()) msg["msg_attach"] = attach;
  return msg;
}

// Waits until `count` records of the kind have come, returning them.
std::vector<Json::Value> WaitCount(Inbox& inbox, const std::string& kind, size_t count) {
  // Can return fewer records when the wait runs out, so callers check the size before they index.
  return inbox.WaitForCount(kind, count);
}

class VelTalkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Service().ok) << "the local service fixture is not running"; }
};

TEST_F(VelTalkTest, TwoClientsExchangeEveryKindOfMessage) {
  const TestLesson lesson = LessonOf("imtalk");
  ImClient a("imtalk_a"), b("imtalk_b");
  ASSERT_TRUE(a.Start() && b.Start());
  ASSERT_EQ(a.SignIn(lesson.teacher, lesson.id), 200);
  ASSERT_EQ(b.SignIn(lesson.student, lesson.id), 200);
  // Passes once a has had some sync report; its type and status are not checked.
  EXPECT_FALSE(a.inbox.WaitForKind("sync").isNull());

  // One message for each of six types. The attachments are JSON held in a string, not nested
  // objects, and are compared as strings on arrival.
  const std::vector<Json::Value> sent = {
      Message(lesson.student, 0, "你好"),
      Message(lesson.student, 1, "", R"({"md5":"aa","size":10,"url":"http://127.0.0.1/f/1","name":"p.png","ext":"png","w":2,"h":3})"),
      Message(lesson.student, 6, "", R"({"md5":"cc","size":30,"url":"http://127.0.0.1/f/3","name":"f.txt","ext":"txt"})"),
      Message(lesson.student, 2, "", R"({"md5":"bb","size":20,"url":"http://127.0.0.1/f/2","name":"a.aac","ext":"aac","dur":1500})"),
      Message(lesson.student, 4, "", R"({"title":"here","lat":1.5,"lng":2.5})"),
      Message(lesson.student, 100, "白板", R"({"type":4,"data":{"flag":0}})"),
  };
  for (const auto& msg : sent) a.Send(msg);
  const auto acks = WaitCount(a.inbox, "ack", sent.size());
  const auto got = WaitCount(b.inbox, "receive", sent.size());
  // These sizes must be fatal checks: the loop below indexes both lists by the position in sent.
  ASSERT_EQ(acks.size(), sent.size());
  ASSERT_EQ(got.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(acks[i]["result"]["rescode"].asInt(), 200);
    // Acks are matched by position, so this also checks that they come back in the order of
    // sending.
    EXPECT_EQ(acks[i]["result"]["msg_id"].asString(), sent[i]["client_msg_id"].asString());
    EXPECT_EQ(acks[i]["result"]["talk_id"].asString(), lesson.student);
    EXPECT_GT(acks[i]["result"]["msg_timetag"].asInt64(), 0);
    const Json::Value& m = got[i]["result"]["content"];
    EXPECT_EQ(got[i]["result"]["rescode"].asInt(), 200);
    EXPECT_EQ(m["from_id"].asString(), lesson.teacher);
    EXPECT_EQ(m["msg_type"].asInt(), sent[i]["msg_type"].asInt());
    // The text message has no "msg_attach" key; the default "" lets it be compared like the
    // others.
    EXPECT_EQ(m["msg_attach"].asString(), sent[i].get("msg_attach", "").asString());
    // Sender and receiver must be given the same time, since later calls identify a message with
    // it.
    EXPECT_EQ(m["time"].asInt64(), acks[i]["result"]["msg_timetag"].asInt64());
  }
  EXPECT_EQ(got[0]["result"]["content"]["msg_body"].asString(), "你好");

  // A receipt from the reader reaches the sender.
  const Json::Value last = got.back()["result"]["content"];
  // The receipt carries the message as b received it, with its sender and time, and not the object
  // that a built.
  b.Vel<decltype(&vel_msglog_send_receipt_async)>("vel_msglog_send_receipt_async")(
      protocol::ToCompactJson(last).c_str(), nullptr, OnReceiptResult, &b.inbox);
  EXPECT_EQ(b.inbox.WaitForKind("receipt_result")["result"]["code"].asInt(), 200);
  // Besides checking the report, this wait makes sure that a has the receipt before it is asked
  // below whether the message was read.
  const Json::Value status = a.inbox.WaitForKind("status_changed");
  ASSERT_FALSE(status.isNull());
  EXPECT_EQ(status["result"]["items"][0]["status"].asInt(), 7);
  // In a's view the conversation is named after the other side, the student, although the receipt
  // came from there.
  EXPECT_EQ(status["result"]["items"][0]["talk_id"].asString(), lesson.student);
  Json::Value own = sent.back();
  // Message() sets no time, so the sender's copy takes it from the ack before it is used to look
  // the message up.
  own["time"] = acks.back()["result"]["msg_timetag"];
  EXPECT_TRUE(a.Vel<decltype(&vel_msglog_query_be_readed)>("vel_msglog_query_be_readed")(
      protocol::ToCompactJson(own).c_str(), nullptr));
  // Both questions return their answer directly, without a callback, so there is nothing to wait
  // for.
  EXPECT_TRUE(b.Vel<decltype(&vel_msglog_query_receipt_sent)>("vel_msglog_query_receipt_sent")(
      protocol::ToCompactJson(last).c_str(), nullptr));

  b.Vel<decltype(&vel_session_set_unread_count_zero_async)>("vel_session_set_unread_count_zero_async")(
      0, lesson.teacher.c_str(), "", OnUnreadZero, &b.inbox);
  const Json::Value zero = b.inbox.WaitForKind("unread_zero");
  EXPECT_EQ(zero["result"]["code"].asInt(), 200);
  // For b the same conversation goes by the teacher's id.
  EXPECT_EQ(zero["result"]["session"]["id"].asString(), lesson.teacher);
}

TEST_F(VelTalkTest, SignedOutPeerGetsItsMessagesAtTheNextSignIn) {
  const TestLesson lesson = LessonOf("imoffline");
  ImClient a("imoffline_a"), b("imoffline_b");
  ASSERT_TRUE(a.Start() && b.Start());
  ASSERT_EQ(a.SignIn(lesson.teacher, lesson.id), 200);
  for (int i = 0; i < 3; ++i) a.Send(Message(lesson.student, 0, "offline " + std::to_string(i)));
  // All three acks are awaited before b signs in. Otherwise a message could still be on its way
  // and arrive live instead of in the batch.
  ASSERT_EQ(WaitCount(a.inbox, "ack", 3).size(), 3u);
  ASSERT_EQ(b.SignIn(lesson.student, lesson.id), 200);
  // The three messages must come as one record, in the order in which they were sent.
  const Json::Value batch = b.inbox.WaitForKind("receive_msgs");
  ASSERT_EQ(batch["result"].size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(batch["result"][i]["content"]["msg_body"].asString(), "offline " + std::to_string(i));
  }
}

// More than one batch waits; each is acknowledged by the library once its
// callback ran, so all arrive once and a later sign-in gets none again.
TEST_F(VelTalkTest, ManyWaitingMessagesArriveInBatchesOnce) {
  const TestLesson lesson = LessonOf("imbatch");
  // Two clients for the same student: b takes the waiting messages, and b_again later shows that
  // none are left.
  ImClient a("imbatch_a"), b("imbatch_b"), b_again("imbatch_c");
  ASSERT_TRUE(a.Start() && b.Start() && b_again.Start());
  ASSERT_EQ(a.SignIn(lesson.teacher, lesson.id), 200);
  constexpr int kCount = 150;
  for (int i = 0; i < kCount; ++i) a.Send(Message(lesson.student, 0, "waiting " + std::to_string(i)));
  const auto acks = WaitCount(a.inbox, "ack", kCount);
  ASSERT_EQ(acks.size(), size_t(kCount));
  // A refused message would never reach b, so this stops here with the ack at fault instead of a
  // wrong count later.
  for (const auto& ack : acks) ASSERT_EQ(ack["result"]["rescode"].asInt(), 200) << ack.toStyledString();
  ASSERT_EQ(b.SignIn(lesson.student, lesson.id), 200);
  std::vector<std::string> bodies;
  // Each round waits for one batch more than the last and adds just the newest. If batches held
  // 100 and 50, round one would bring bodies to 100, round two to 150, and the loop would end. The
  // limit of three keeps an endless run of batches from holding up the test.
  for (size_t batches = 1; bodies.size() < size_t(kCount) && batches <= 3; ++batches) {
    const auto got = b.inbox.WaitForCount("receive_msgs", batches);
    // Leaves the loop when no further batch comes in time; the assertion below then reports how
    // many batches and single messages there were.
    if (got.size() < batches) break;
    for (const auto& envelope : got.back()["result"]) bodies.push_back(envelope["content"]["msg_body"].asString());
  }
  ASSERT_EQ(bodies.size(), size_t(kCount)) << "batches received: " << b.inbox.All("receive_msgs").size()
                                           << ", single messages: " << b.inbox.All("receive").size();
  // With exactly 150 bodies, a match at each position rules out losses, repeats and a changed
  // order.
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(bodies[i], "waiting " + std::to_string(i));

  // The library acknowledges a batch after its callback. A live message
  // handled after it, then a round trip on the same link, make sure the
  // service has the last acknowledgement.
  a.Send(Message(lesson.student, 0, "live"));
  // The waiting messages went to "receive_msgs", so the first "receive" in b's inbox has to be
  // this one.
  EXPECT_EQ(b.inbox.WaitForKind("receive")["result"]["content"]["msg_body"].asString(), "live");
  // The content of the answer does not matter here; the query is made for its round trip.
  EXPECT_FALSE(b.Query(lesson.teacher, 0).isNull());

  // The same account from another client: nothing waits any more, so the
  // next message is the first thing it receives.
  ASSERT_EQ(b_again.SignIn(lesson.student, lesson.id), 200);
  a.Send(Message(lesson.student, 0, "after"));
  EXPECT_EQ(b_again.inbox.WaitForKind("receive")["result"]["content"]["msg_body"].asString(), "after");
  // Checked after "after" has arrived. Any earlier, an empty list could just mean that a batch had
  // not come yet.
  EXPECT_TRUE(b_again.inbox.All("receive_msgs").empty());
}

TEST_F(VelTalkTest, OnlyTheSenderRecalls) {
  const TestLesson lesson = LessonOf("imrecall");
  ImClient a("imrecall_a"), b("imrecall_b");
  ASSERT_TRUE(a.Start() && b.Start());
  ASSERT_EQ(a.SignIn(lesson.teacher, lesson.id), 200);
  ASSERT_EQ(b.SignIn(lesson.student, lesson.id), 200);
  a.Send(Message(lesson.student, 0, "oops"));
  // The message as the receiver got it is used for both recalls, so the two attempts differ in
  // nothing but the client that makes them and the notice text.
  const Json::Value received = b.inbox.WaitForKind("receive")["result"]["content"];
  ASSERT_FALSE(received.isNull());

  auto recall_b = b.Vel<decltype(&vel_talk_recall_msg)>("vel_talk_recall_msg");
  recall_b(protocol::ToCompactJson(received).c_str(), "nope", "", OnRecallResult, &b.inbox);
  // The receiver's attempt is refused with 403. It comes first, while the message still stands, so
  // the refusal cannot be due to an earlier recall.
  EXPECT_EQ(b.inbox.WaitForKind("recall_result")["result"]["code"].asInt(), 403);

  auto recall_a = a.Vel<decltype(&vel_talk_recall_msg)>("vel_talk_recall_msg");
  recall_a(protocol::ToCompactJson(received).c_str(), "recalled", "", OnRecallResult, &a.inbox);
  const Json::Value result = a.inbox.WaitForKind("recall_result");
  EXPECT_EQ(result["result"]["code"].asInt(), 200);
  // The refused attempt must not have produced a notice: this takes the first one in b's inbox and
  // expects a's text "recalled", not "nope".
  const Json::Value notice = b.inbox.WaitForKind("recall_notice");
  ASSERT_FALSE(notice.isNull());
  EXPECT_EQ(notice["result"]["code"].asInt(), 200);
  EXPECT_EQ(notice["result"]["notices"][0]["from_id"].asString(), lesson.teacher);
  // The notice names the message by the id that its sender gave it.
  EXPECT_EQ(notice["result"]["notices"][0]["msg_id"].asString(), received["client_msg_id"].asString());
  EXPECT_EQ(notice["result"]["notices"][0]["notify"].asString(), "recalled");
}

TEST_F(VelTalkTest, CustomNotificationsWithAckStatusAndDelete) {
  const TestLesson lesson = LessonOf("imsysmsg");
  ImClient a("imsysmsg_a"), b("imsysmsg_b");
  ASSERT_TRUE(a.Start() && b.Start());
  ASSERT_EQ(a.SignIn(lesson.teacher, lesson.id), 200);
  ASSERT_EQ(b.SignIn(lesson.student, lesson.id), 200);
  // The function pointer is kept because the same call is made again at the end for a team.
  auto send = a.Vel<decltype(&vel_sysmsg_send_custom_notification)>("vel_sysmsg_send_custom_notification");
  Json::Value note(Json::objectValue);
  note["to_account"] = lesson.student;
  note["msg_type"] = 100;
  note["attach"] = R"({"type":10,"data":{"room_id":"30104"}})";
  note["client_msg_id"] = "note-1";
  send(protocol::ToCompactJson(note).c_str(), nullptr);
  const Json::Value ack = a.inbox.WaitForKind("custom_ack");
  EXPECT_EQ(ack["result"]["rescode"].asInt(), 200);
  EXPECT_EQ(ack["result"]["msg_id"].asString(), "note-1");
  const Json::Value got = b.inbox.WaitForKind("sysmsg");
  ASSERT_FALSE(got.isNull());
  EXPECT_EQ(got["result"]["content"]["from_account"].asString(), lesson.teacher);
  // The attachment is an opaque string that has to arrive unchanged, character for character.
  EXPECT_EQ(got["result"]["content"]["attach"].asString(), note["attach"].asString());
  // This id comes with the received notification and differs from the sender's "note-1"; the
  // status and delete calls below need it.
  const int64_t id = got["result"]["content"]["msg_id"].asInt64();

  b.Vel<decltype(&vel_sysmsg_set_status_async)>("vel_sysmsg_set_status_async")(id, 1, "", OnSysmsgStatus, &b.inbox);
  Json::Value status = b.inbox.WaitForKind("sysmsg_status");
  EXPECT_EQ(status["result"]["code"].asInt(), 200);
  EXPECT_EQ(status["result"]["msg_id"].asInt64(), id);
  // The answer to the status call is already in the inbox with the same kind. Without this mark
  // the wait below would return it again and the delete would go unchecked.
  const size_t from = b.inbox.Size();
  b.Vel<decltype(&vel_sysmsg_delete_async)>("vel_sysmsg_delete_async")(id, "", OnSysmsgStatus, &b.inbox);
  EXPECT_EQ(b.inbox.WaitForKind("sysmsg_status", kEventWaitMs, from)["result"]["code"].asInt(), 200);

  // A team that does not exist gets an error in the ack.
  note["msg_type"] = 101;
  note["to_account"] = "999999";
  note["client_msg_id"] = "note-2";
  send(protocol::ToCompactJson(note).c_str(), nullptr);
  // The ack of "note-1" is still in the inbox, so the second record is the one that belongs to
  // "note-2".
  const auto acks = WaitCount(a.inbox, "custom_ack", 2);
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(acks[1]["result"]["rescode"].asInt(), 803);
}

TEST_F(VelTalkTest, HistoryPagesAndSendingWhileSignedOut) {
  const TestLesson lesson = LessonOf("imlog");
  ImClient a("imlog_a");
  ASSERT_TRUE(a.Start());
  a.Send(Message(lesson.student, 0, "too early"));
  // Sending before the sign-in is answered as well, with 1001 in the ack, so a caller waiting for
  // an ack is not left hanging.
  EXPECT_EQ(a.inbox.WaitForKind("ack")["result"]["rescode"].asInt(), 1001);

  ASSERT_EQ(a.SignIn(lesson.teacher, lesson.id), 200);
  for (int i = 0; i < 25; ++i) a.Send(Message(lesson.student, 0, std::to_string(i)));
  // 26 acks: the refused one from before the sign-in and the 25 sent just now.
  ASSERT_EQ(WaitCount(a.inbox, "ack", 26).size(), 26u);
  const Json::Value first = a.Query(lesson.student, 0);
  ASSERT_EQ(first["code"].asInt(), 200);
  ASSERT_EQ(first["result"]["content"].size(), 20u);
  // Newest first: position 0 holds "24" and position 19 holds "5".
  for (int i = 0; i < 20; ++i) EXPECT_EQ(first["result"]["content"][i]["msg_body"].asString(), std::to_string(24 - i));
  // The time of the last entry, "5", becomes the end of the next page. That bound is excluded, so
  // "5" is not repeated and "4" down to "0" remain, five messages with "0" at position 4.
  const Json::Value second = a.Query(lesson.student, first["result"]["content"][19]["time"].asInt64());
  ASSERT_EQ(second["result"]["content"].size(), 5u);
  EXPECT_EQ(second["result"]["content"][4]["msg_body"].asString(), "0");
}

}  // namespace
}  // namespace localcloud::testing
