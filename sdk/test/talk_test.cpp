/*
 * Tests the chat message wrappers from both ends: the JSON built for outgoing messages, the
 * readers for attachments and notices, and the calls and callbacks that go through the library
 * double. Callback tests register a closure, fetch the recorded C callback with its user_data,
 * fire it as the library would, and compare the events that reach the UI thread. Several of them
 * also count references to a shared_ptr token, to prove when a one-time closure or a progress
 * closure is freed. The builder, attachment and record tests need no double and run without the
 * fixture.
 */
#include "sdk/talk.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/framework/thread_manager.h"
#include "sdk/test/vel_dll_test_base.h"

namespace sdk_test {
namespace {

using vel::IMMessage;
using vel::Talk;

// These must match the library's callback signatures exactly, since the recorded pointers are cast
// back with reinterpret_cast and the compiler can't check them.
typedef void(__cdecl* ReceiveCb)(const char* content, const char* json_extension,
                                 const void* user_data);
typedef void(__cdecl* ProgressCb)(int64_t uploaded, int64_t total, const char* json_extension,
                                  const void* user_data);

class TalkTest : public VelDllTest {};

// One row of the builder table. The build step is a closure so that it runs inside the loop, under
// the trace label of its own case.
struct BuilderCase {
  const char* label;
  std::function<std::string()> build;
  const char* expected;
};

// The texts are compared whole, with keys in alphabetical order. Both talk_id and to_accid carry
// the receiver, and the time key appears only when the time is not 0: 77 is written, 0 is not.
// Media messages also repeat the client id as res_id and carry their attachment as escaped JSON
// text.
TEST(TalkBuilderTest, MessagesCarryTheKeysOfTheirType) {
  // Setting one option to 0 must produce "cloud_history":0 in the team text, while the default
  // setting adds no key at all.
  vel::MessageSetting no_history;
  no_history.server_history_saved = 0;
  // The url, extension and md5 stay empty here and must be missing from msg_attach, which holds
  // just h, name, size and w.
  vel::ImageAttach image;
  image.width = 10;
  image.height = 20;
  image.display_name = "a.png";
  image.size = 5;
  // No size is set, so the expected attachment has no size key, unlike the image with its 5.
  vel::FileAttach file;
  file.display_name = "f.txt";
  file.url = "http://u";
  vel::AudioAttach audio;
  audio.duration = 3000;
  audio.file_extension = "aac";
  const BuilderCase cases[] = {
      {"text without time",
       [] {
         return Talk::CreateTextMessage("bob", vel::kVELSessionTypeP2P, "c1", "hi",
                                        vel::MessageSetting(), 0);
       },
       R"({"client_msg_id":"c1","msg_body":"hi","msg_type":0,"talk_id":"bob","to_accid":"bob","to_type":0})"},
      {"text with time and a setting",
       [&] {
         return Talk::CreateTextMessage("t1", vel::kVELSessionTypeTeam, "c1", "hi", no_history, 77);
       },
       R"({"client_msg_id":"c1","cloud_history":0,"msg_body":"hi","msg_type":0,"talk_id":"t1","time":77,"to_accid":"t1","to_type":1})"},
      {"image",
       [&] {
         return Talk::CreateImageMessage("bob", vel::kVELSessionTypeP2P, "c2", image, "a.png",
                                         vel::MessageSetting(), 0);
       },
       R"({"client_msg_id":"c2","local_res_path":"a.png","msg_attach":"{\"h\":20,\"name\":\"a.png\",\"size\":5,\"w\":10}","msg_type":1,"res_id":"c2","talk_id":"bob","to_accid":"bob","to_type":0})"},
      {"file",
       [&] {
         return Talk::CreateFileMessage("t1", vel::kVELSessionTypeTeam, "c3", file, "f.txt",
                                        vel::MessageSetting(), 9);
       },
       R"({"client_msg_id":"c3","local_res_path":"f.txt","msg_attach":"{\"name\":\"f.txt\",\"url\":\"http://u\"}","msg_type":6,"res_id":"c3","talk_id":"t1","time":9,"to_accid":"t1","to_type":1})"},
      {"audio",
       [&] {
         return Talk::CreateAudioMessage("bob", vel::kVELSessionTypeP2P, "c4", audio, "v.aac",
                                         vel::MessageSetting(), 0);
       },
       R"({"client_msg_id":"c4","local_res_path":"v.aac","msg_attach":"{\"dur\":3000,\"ext\":\"aac\"}","msg_type":2,"res_id":"c4","talk_id":"bob","to_accid":"bob","to_type":0})"},
  };
  for (const BuilderCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.expected, c.build());
  }
}

// Makes the smallest message an attachment reader can work on: the type it checks and the text it
// parses.
IMMessage MessageOf(int type, const std::string& attach) {
  IMMessage message;
  message.type = type;
  message.attach = attach;
  return message;
}

// A reader accepts a message only if its type fits and its attachment is a JSON object. On a
// refusal the caller's record must stay as it was.
TEST(TalkAttachTest, ImageReaderChecksTypeAndObject) {
  // The size of 123456789012 is above 2^32, so it shows that the field is read as a 64-bit number.
  const std::string full =
      R"({"name":"n","ext":"png","h":20,"w":10,"md5":"m","size":123456789012,"url":"u"})";
  // Row two has a perfect attachment under the file type 6, so only the type check can refuse it.
  // Row three parses as JSON but is an array, and row four does not parse.
  struct Case {
    int type;
    std::string attach;
    bool ok;
  } cases[] = {{1, full, true}, {6, full, false}, {1, "[]", false}, {1, "not json", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attach + " type " + std::to_string(c.type));
    vel::ImageAttach image;
    // A marker that survives only if the reader returns false before it writes anything.
    image.display_name = "untouched";
    EXPECT_EQ(c.ok, Talk::ParseImageMessageAttach(MessageOf(c.type, c.attach), image));
    if (!c.ok) {
      EXPECT_EQ("untouched", image.display_name);
      continue;
    }
    EXPECT_EQ("n", image.display_name);
    EXPECT_EQ("png", image.file_extension);
    EXPECT_EQ(20, image.height);
    EXPECT_EQ(10, image.width);
    EXPECT_EQ("m", image.md5);
    EXPECT_EQ(123456789012LL, image.size);
    EXPECT_EQ("u", image.url);
  }
  // An accepted attachment replaces the whole record and does not merge into it: with "{}" the old
  // name becomes empty and the size goes from 4 to 0.
  vel::ImageAttach empty;
  empty.display_name = "old";
  empty.size = 4;
  ASSERT_TRUE(Talk::ParseImageMessageAttach(MessageOf(1, "{}"), empty));
  EXPECT_EQ("", empty.display_name);
  EXPECT_EQ(0, empty.size);
  EXPECT_EQ(0, empty.width);
}

// The types seen here are 6 for files, 2 for audio and 4 for locations. Each reader is also given
// a well-formed object under another type and has to refuse it.
TEST(TalkAttachTest, FileAudioAndLocationReaders) {
  vel::FileAttach file;
  ASSERT_TRUE(Talk::ParseFileMessageAttach(
      MessageOf(6, R"({"name":"a.doc","ext":"doc","md5":"m","size":7,"url":"u"})"), file));
  EXPECT_EQ("a.doc", file.display_name);
  EXPECT_EQ("doc", file.file_extension);
  EXPECT_EQ(7, file.size);
  EXPECT_FALSE(Talk::ParseFileMessageAttach(MessageOf(1, "{}"), file));

  vel::AudioAttach audio;
  ASSERT_TRUE(Talk::ParseAudioMessageAttach(MessageOf(2, R"({"dur":4500,"url":"u"})"), audio));
  EXPECT_EQ(4500, audio.duration);
  EXPECT_EQ("u", audio.url);
  EXPECT_FALSE(Talk::ParseAudioMessageAttach(MessageOf(4, "{}"), audio));

  vel::LocationAttach location;
  ASSERT_TRUE(Talk::ParseLocationMessageAttach(
      MessageOf(4, R"({"title":"here","lat":30.25,"lng":120.5})"), location));
  // Latitude and longitude come from "lat" and "lng"; their distinct values would expose a swap.
  EXPECT_EQ("here", location.title);
  EXPECT_DOUBLE_EQ(30.25, location.latitude);
  EXPECT_DOUBLE_EQ(120.5, location.longitude);
  // Changed by hand so that the refused read below can be told apart from one that wrote "x" or
  // cleared the title.
  location.title = "kept";
  EXPECT_FALSE(Talk::ParseLocationMessageAttach(MessageOf(2, R"({"title":"x"})"), location));
  EXPECT_EQ("kept", location.title);
}

TEST(TalkRecordsTest, AcknowledgementAndRecallNotices) {
  vel::SendMessageArc arc;
  EXPECT_TRUE(vel::ParseSendMessageArc(
      R"({"rescode":200,"msg_id":"c1","talk_id":"bob","msg_timetag":1700000000123})", arc));
  EXPECT_EQ(vel::kVELResSuccess, arc.rescode);
  EXPECT_EQ("c1", arc.msg_id);
  EXPECT_EQ("bob", arc.talk_id);
  EXPECT_EQ(1700000000123LL, arc.msg_timetag);
  // Valid JSON, but not an object, so it is refused.
  EXPECT_FALSE(vel::ParseSendMessageArc("[1]", arc));

  std::list<vel::RecallMsgNotify> notifies;
  // The reverse of the case above: this reader wants an array and refuses an object.
  EXPECT_FALSE(vel::ParseRecallMsgNotifyList("{}", notifies));
  ASSERT_TRUE(vel::ParseRecallMsgNotifyList(
      R"([{"from_id":"a","to_id":"b","msg_id":"m1","notify":"n","from_nick":"A","to_type":1,)"
      R"("time":11,"feature":2,"msg_exist":true,"msg_time":10},{"msg_id":"m2"}])",
      notifies));
  ASSERT_EQ(2u, notifies.size());
  // The times 11 and 10 differ on purpose: "time" is when the notice was made and "msg_time"
  // belongs to the recalled message, and the two must not be mixed up.
  const vel::RecallMsgNotify& first = notifies.front();
  EXPECT_EQ("a", first.from_id);
  EXPECT_EQ("b", first.to_id);
  EXPECT_EQ("m1", first.msg_id);
  EXPECT_EQ("n", first.notify);
  EXPECT_EQ("A", first.from_nick);
  EXPECT_EQ(vel::kVELSessionTypeTeam, first.session_type);
  EXPECT_EQ(11u, first.notify_timetag);
  EXPECT_EQ(2, first.notify_feature);
  EXPECT_TRUE(first.msglog_exist);
  EXPECT_EQ(10u, first.msglog_timetag);
  EXPECT_EQ("m2", notifies.back().msg_id);
  EXPECT_FALSE(notifies.back().msglog_exist);  // absent reads as false
  // A new record starts with true, so the false above was written by the reader for the absent key
  // and is not a leftover default.
  EXPECT_TRUE(vel::RecallMsgNotify().msglog_exist);
}

// Calls each wrapper and compares what the double recorded, argument by argument. Numbers and
// settings are recorded as text, so a swapped pair shows as a wrong entry.
TEST_F(TalkTest, WrappersPassTheirArgumentsInOrder) {
  Talk::SendMsg(R"({"client_msg_id":"c1"})");
  RecordedCall send = Double().LastCall("vel_talk_send_msg");
  EXPECT_EQ((std::vector<std::string>{R"({"client_msg_id":"c1"})", "(null)"}), send.args);
  // Without a progress closure neither a callback nor user_data may be passed.
  EXPECT_EQ(nullptr, send.callback);
  EXPECT_EQ(nullptr, send.user_data);

  // An empty message id is turned down before the library is called, which the missing record
  // proves.
  EXPECT_FALSE(Talk::StopSendMsg("", 1));
  EXPECT_TRUE(Double().CallsOf("vel_talk_stop_send_msg").empty());
  EXPECT_TRUE(Talk::StopSendMsg("c1", 6, "x"));
  EXPECT_EQ((std::vector<std::string>{R"({"client_msg_id":"c1","msg_type":6})", "x"}),
            Double().LastCall("vel_talk_stop_send_msg").args);

  vel::MessageSetting setting;
  setting.roaming = 1;
  // The double returns this text as a buffer of the library, which the wrapper must copy into its
  // std::string before giving the buffer back.
  Double().SetReturn("vel_talk_create_retweet_msg", R"({"client_msg_id":"new"})");
  EXPECT_EQ(R"({"client_msg_id":"new"})",
            Talk::CreateRetweetMsg("{\"src\":1}", "new", vel::kVELSessionTypeTeam, "t9", setting,
                                   123));
  EXPECT_EQ((std::vector<std::string>{"{\"src\":1}", "new", "1", "t9", R"({"roam_msg":1})", "123"}),
            Double().LastCall("vel_talk_create_retweet_msg").args);
  // The SDK's buffer goes back to it.
  EXPECT_EQ(std::vector<std::string>{R"({"client_msg_id":"new"})"},
            Double().LastCall("vel_global_free_buf").args);

  // Clears both the recorded calls and the prepared return value. Without it the earlier
  // vel_global_free_buf call would still be listed and the last check here would fail.
  Double().Reset();
  EXPECT_EQ("", Talk::CreateRetweetMsg("{}", "n", vel::kVELSessionTypeP2P, "b",
                                       vel::MessageSetting(), 0));
  // The fifth argument is the setting. With no option set it must still be an empty object.
  EXPECT_EQ("{}", Double().LastCall("vel_talk_create_retweet_msg").args[4]);
  // No buffer came back this time, so there is nothing to free.
  EXPECT_TRUE(Double().CallsOf("vel_global_free_buf").empty());

  IMMessage message;
  message.receiver_accid = "bob";
  message.client_msg_id = "c5";
  Talk::RecallMsg(message, "recalled", nullptr, "e");
  const RecordedCall recall = Double().LastCall("vel_talk_recall_msg");
  // The wrapper serialises the message itself, so the expected text has to come from the same
  // ToJsonString(false) form.
  EXPECT_EQ((std::vector<std::string>{message.ToJsonString(false), "recalled", "e"}), recall.args);
  EXPECT_EQ(nullptr, recall.user_data);
}

// Registers four closures and fires each with readable and unreadable input. Unlike the system
// message callbacks, these deliver bad input too, as a default record or an empty list.
TEST_F(TalkTest, RegisteredCallbacksDeliverRecordsOnTheUiThread) {
  std::vector<std::string> events;
  std::vector<DWORD> threads;
  auto note = [&](const std::string& event) {
    events.push_back(event);
    threads.push_back(::GetCurrentThreadId());
  };
  Talk::RegAckCb([&](const vel::SendMessageArc& arc) {
    note("ack " + arc.msg_id + " " + std::to_string(arc.rescode));
  }, "a");
  Talk::RegReceiveCb([&](const IMMessage& m) {
    note("msg " + m.client_msg_id + " " + std::to_string(m.rescode) + " " +
         std::to_string(m.feature) + " " + m.content);
  });
  Talk::RegReceiveMsgsCb([&](const std::list<IMMessage>& list) {
    std::string ids;
    for (const IMMessage& m : list)
      ids += " " + m.client_msg_id;
    // With no messages the event is the bare word "batch", which is how an empty list shows below.
    note("batch" + ids);
  });
  Talk::RegRecallMsgCb([&](vel::VELResCode code, const std::list<vel::RecallMsgNotify>& list) {
    note("recall " + std::to_string(code) + " " + std::to_string(list.size()));
  });
  const RecordedCall ack = Double().LastCall("vel_talk_reg_ack_cb");
  EXPECT_EQ(std::vector<std::string>{"a"}, ack.args);
  const RecordedCall receive = Double().LastCall("vel_talk_reg_receive_cb");
  const RecordedCall batch = Double().LastCall("vel_talk_reg_receive_msgs_cb");
  const RecordedCall recall = Double().LastCall("vel_talk_reg_recall_msg_cb");
  EXPECT_EQ(std::vector<std::string>{""}, receive.args);

  FireAndDeliver([=] {
    reinterpret_cast<JsonResultCb>(ack.callback)(R"({"msg_id":"c1","rescode":200})", ack.user_data);
    // Reaches the closure as an empty id and code 0, which gives the event "ack  0" with two
    // spaces.
    reinterpret_cast<JsonResultCb>(ack.callback)("not json", ack.user_data);
    reinterpret_cast<ReceiveCb>(receive.callback)(
        R"({"rescode":200,"feature":3,"content":{"client_msg_id":"m1","msg_body":"hi"}})", "",
        receive.user_data);
    reinterpret_cast<ReceiveCb>(receive.callback)("garbage", nullptr, receive.user_data);
    reinterpret_cast<ReceiveCb>(batch.callback)(
        R"([{"content":{"client_msg_id":"b1"}},{"content":{"client_msg_id":"b2"}},)"
        R"({"content":{"client_msg_id":"b3"}}])",
        "", batch.user_data);
    // An object where an array is expected gives an empty list, yet the closure is still called.
    reinterpret_cast<ReceiveCb>(batch.callback)(R"({"content":{}})", "", batch.user_data);
    // The notice's own code goes on, also when it is not 200.
    reinterpret_cast<CodeTextExtCb>(recall.callback)(414, R"([{"msg_id":"x"}])", "",
                                                     recall.user_data);
    // A null text is treated as no notices: the code 200 goes through with a list of size 0.
    reinterpret_cast<CodeTextExtCb>(recall.callback)(200, nullptr, "", recall.user_data);
  });
  EXPECT_EQ((std::vector<std::string>{"ack c1 200", "ack  0", "msg m1 200 3 hi", "msg  0 0 ",
                                      "batch b1 b2 b3", "batch", "recall 414 1", "recall 200 0"}),
            events);
  for (DWORD thread : threads)
    EXPECT_EQ(UiThreadId(), thread);
}

// The same event has one closure at a time. After the second registration a message adds "second"
// and nothing for the first.
TEST_F(TalkTest, RegisteringAgainReplacesTheClosure) {
  std::vector<std::string> events;
  Talk::RegReceiveCb([&](const IMMessage&) { events.push_back("first"); });
  Talk::RegReceiveCb([&](const IMMessage&) { events.push_back("second"); });
  const RecordedCall second = Double().LastCall("vel_talk_reg_receive_cb");
  FireAndDeliver([=] {
    reinterpret_cast<ReceiveCb>(second.callback)("{}", "", second.user_data);
  });
  EXPECT_EQ(std::vector<std::string>{"second"}, events);

  // Registering an empty closure still leaves a C callback that the library can call. Firing it
  // must do nothing, so the list keeps its single entry.
  Talk::RegReceiveCb(nullptr);
  const RecordedCall empty = Double().LastCall("vel_talk_reg_receive_cb");
  FireAndDeliver([=] { reinterpret_cast<ReceiveCb>(empty.callback)("{}", "", empty.user_data); });
  EXPECT_EQ(std::vector<std::string>{"second"}, events);
}

// Messages that come one at a time while the UI thread is busy go over
// together, in their order, in the task posted for the first of them: a
// task posted between them runs after all of them.
TEST_F(TalkTest, MessagesReceivedWhileTheUiThreadIsBusyArriveInOneTaskInOrder) {
  std::vector<std::string> events;
  Talk::RegReceiveCb([&](const IMMessage& m) { events.push_back(m.client_msg_id); });
  const RecordedCall receive = Double().LastCall("vel_talk_reg_receive_cb");
  // The text lives only until this call returns, while the UI thread is still blocked. The
  // callback therefore has to take over what it needs before it returns.
  auto fire = [receive](const char* id) {
    const std::string content = std::string(R"({"content":{"client_msg_id":")") + id + R"("}})";
    reinterpret_cast<ReceiveCb>(receive.callback)(content.c_str(), "", receive.user_data);
  };
  // A manual-reset event that starts unset, so the wait below lasts until the test sets it.
  HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Parks the UI thread first, so that everything fired next piles up behind this task.
  ASSERT_TRUE(vbase::ThreadManager::PostTask(0, [release] { ::WaitForSingleObject(release, INFINITE); }));
  // Firing m1 queues a delivery and the marker is queued after it. Then m2 and m3 join the
  // delivery that is already waiting, which is why the marker is fired second but runs last.
  Double().FireOnLibraryThread([&] {
    fire("m1");
    vbase::ThreadManager::PostTask(0, [&events] { events.push_back("posted between"); });
    fire("m2");
    fire("m3");
  });
  ::SetEvent(release);
  // The event must be set before this, or the parked task would never finish. The handle is closed
  // only afterwards, because that task waits on it.
  FlushUiThread();
  ::CloseHandle(release);
  EXPECT_EQ((std::vector<std::string>{"m1", "m2", "m3", "posted between"}), events);

  // Once they are delivered, the next message is a task of its own again.
  events.clear();
  // Shows that draining the batch also resets its state: if a task were still thought to be
  // pending, m4 would never be delivered.
  FireAndDeliver([&] { fire("m4"); });
  EXPECT_EQ(std::vector<std::string>{"m4"}, events);
}

TEST_F(TalkTest, RecallResultCarriesTheSdkCodeOnce) {
  std::vector<int> codes;
  auto token = std::make_shared<int>(0);
  Talk::RecallMsg(IMMessage(), "", [&, token](vel::VELResCode code,
                                              const std::list<vel::RecallMsgNotify>& list) {
    codes.push_back(code);
    EXPECT_EQ(1u, list.size());
  });
  // One reference is the local token and the other is in the closure kept for the pending result.
  EXPECT_EQ(2, token.use_count());
  const RecordedCall call = Double().LastCall("vel_talk_recall_msg");
  FireAndDeliver([=] {
    auto cb = reinterpret_cast<CodeTextExtCb>(call.callback);
    // The code 508 must arrive unchanged, along with the one notice in the list. This first result
    // also uses up the closure, so the 200 that follows is not delivered.
    cb(508, R"([{"msg_id":"m"}])", "", call.user_data);
    cb(200, R"([{"msg_id":"m"}])", "", call.user_data);  // released: nothing to call
  });
  EXPECT_EQ(std::vector<int>{508}, codes);
  EXPECT_EQ(1, token.use_count());
}

// The progress closure belongs to one transfer and can be called repeatedly, so no single report
// may free it. The acknowledgement ends the transfer and frees it.
TEST_F(TalkTest, ProgressArrivesBeforeTheAckAndIsFreedWithIt) {
  std::vector<std::string> events;
  std::vector<DWORD> threads;
  Talk::RegAckCb([&](const vel::SendMessageArc& arc) {
    events.push_back("ack " + arc.msg_id);
    threads.push_back(::GetCurrentThreadId());
  });
  const RecordedCall ack = Double().LastCall("vel_talk_reg_ack_cb");
  auto token = std::make_shared<int>(0);
  // Allocated with new and never deleted here, because SendMsg takes it over. The same pointer
  // travels as user_data, which is checked below.
  auto* progress = new Talk::FileUpPrgCallback([&, token](int64_t done, int64_t total) {
    events.push_back(std::to_string(done) + "/" + std::to_string(total));
    threads.push_back(::GetCurrentThreadId());
  });
  Talk::SendMsg(Talk::CreateTextMessage("bob", vel::kVELSessionTypeP2P, "c7", "x",
                                        vel::MessageSetting()),
                "", progress);
  const RecordedCall send = Double().LastCall("vel_talk_send_msg");
  // An assertion that stops the test, since the pointer is called further down.
  ASSERT_NE(nullptr, send.callback);
  EXPECT_EQ(progress, send.user_data);
  EXPECT_EQ(2, token.use_count());

  FireAndDeliver([=] {
    auto report = reinterpret_cast<ProgressCb>(send.callback);
    // The total of 8000000000 doesn't fit in 32 bits, so both numbers must stay 64-bit on their
    // way to the closure.
    report(0, 8000000000LL, "", send.user_data);
    report(8000000000LL, 8000000000LL, "", send.user_data);
    // Names c7, the client id of the message sent above. The reports fired before it must also be
    // delivered before it.
    reinterpret_cast<JsonResultCb>(ack.callback)(R"({"msg_id":"c7","rescode":200})",
                                                 ack.user_data);
    report(1, 2, "", send.user_data);  // too late: the transfer has ended
  });
  EXPECT_EQ((std::vector<std::string>{"0/8000000000", "8000000000/8000000000", "ack c7"}), events);
  for (DWORD thread : threads)
    EXPECT_EQ(UiThreadId(), thread);
  EXPECT_EQ(1, token.use_count());  // the closure went with its transfer
}

// When a library function can't be found, a wrapper prints a line and returns an empty result
// instead of calling a null pointer.
TEST_F(TalkTest, MissingFunctionReportsAndGivesAnEmptyText) {
  // After the clean-up the function lookups fail, which brings about the state this test needs.
  vel::Client::Cleanup();
  auto token = std::make_shared<int>(0);
  testing::internal::CaptureStdout();
  EXPECT_EQ("", Talk::CreateRetweetMsg("{}", "n", vel::kVELSessionTypeP2P, "b",
                                       vel::MessageSetting(), 0));
  // SendMsg owns the progress closure even if the send never starts, so it has to free it on this
  // path as well.
  Talk::SendMsg(R"({"client_msg_id":"c9"})", "",
                new Talk::FileUpPrgCallback([token](int64_t, int64_t) {}));
  EXPECT_EQ("function [ vel_talk_create_retweet_msg ] not found \n"
            "function [ vel_talk_send_msg ] not found \n",
            testing::internal::GetCapturedStdout());
  EXPECT_EQ(1, token.use_count());  // no transfer, so its progress closure is gone
}

}  // namespace
}  // namespace sdk_test
