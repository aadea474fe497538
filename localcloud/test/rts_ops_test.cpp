// Real-time sessions through the hub: conferences relay whiteboard data in
// order to everybody else or to one target only, only members send, lesson
// rooms' conferences are for the lesson, one-to-one sessions go through
// invitation, answer and hang-up, and recording writes each member's data
// in the replay's record format.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "localcloud/protocol/base64.h"
#include "localcloud/service/rts_record.h"
#include "localcloud/test/hub_fixture.h"

namespace localcloud::testing {
namespace {

using namespace protocol;
namespace rop = protocol::rts::op;
namespace rev = protocol::rts::ev;

// Drives a Hub through fake peers: requests go in through Op, and the events each peer has
// collected are checked right after. The fixture puts in a Hub that writes below the test's
// directory and takes its time from now_ms_, so recorded times and the slowing down of floods
// follow the test's clock. A conference has to be created before it can be joined, and the session
// id that the join returns is what later sends must name. Received turns a peer's data events back
// into bytes so that whole sequences can be compared, and ReadRecords parses the recordings with
// code of its own rather than the hub's.
class RtsOpsTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    // WebApi is built on a raw Hub pointer, so the old one goes first: the assignment to hub_
    // below destroys the hub it was built on.
    api_.reset();
    // The clock is a lambda over the fixture, so adding to now_ms_ in a test moves the hub's time
    // from the next call on.
    HubConfig config{app_key_, "127.0.0.1:1", [this] { return now_ms_; }};
    // Without this the recordings would not land below dir_, where the recording test looks for
    // rts_records.
    config.data_dir = dir_.string();
    hub_ = std::make_unique<Hub>(store_.get(), config);
    api_ = std::make_unique<WebApi>(hub_.get());
  }

  // The custom_info given here comes back to those who join, inside the ext of the join's reply.
  Json::Value Create(FakePeer* peer, const std::string& name) {
    Json::Value req;
    req["name"] = name;
    req["custom_info"] = "数学课";
    return Op(peer, rop::kCreateConf, req);
  }
  // The whole reply is returned, since callers need the session_id as well as the code.
  Json::Value Join(FakePeer* peer, const std::string& name, bool record = false) {
    Json::Value req;
    req["name"] = name;
    req["data_record"] = record ? 1 : 0;
    return Op(peer, rop::kJoinConf, req);
  }
  // Returns only the reply's code. The data travels as Base64 because a JSON string cannot carry
  // arbitrary bytes. With an empty `to` the uid field is left out altogether, which makes the send
  // a broadcast.
  int SendData(FakePeer* peer, const std::string& session, const std::string& data, const std::string& to = "") {
    Json::Value req;
    req["session_id"] = session;
    req["channel_type"] = 1;
    req["data"] = EncodeBase64(data);
    if (!to.empty()) req["uid"] = to;
    return Op(peer, rop::kSend, req)["code"].asInt();
  }
  // The data a peer received, in order, with the senders.
  static std::vector<std::pair<std::string, std::string>> Received(const FakePeer& peer) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& ev : peer.Events(rev::kData)) {
      std::string data;
      // A payload that fails to decode fails the test but is still added, so the list keeps one
      // entry for each event.
      EXPECT_TRUE(DecodeBase64(ev["data"].asString(), &data));
      out.emplace_back(ev["uid"].asString(), data);
    }
    return out;
  }
};

TEST_F(RtsOpsTest, ConferenceRelaysInOrderToAllOthersAndTargetedSendsToTheTargetOnly) {
  auto teacher = SignIn("teacher01");
  auto s1 = SignIn("student01");
  auto s2 = SignIn("student02");
  ASSERT_EQ(Create(teacher.get(), "10001")["code"].asInt(), 200);
  EXPECT_EQ(Create(s1.get(), "10001")["code"].asInt(), 417);  // exists: the client then joins
  const Json::Value joined = Join(teacher.get(), "10001");
  ASSERT_EQ(joined["code"].asInt(), 200);
  const std::string session = joined["session_id"].asString();
  Json::Value ext;
  // The ext is itself JSON text inside a JSON string, so it needs a second parse.
  ParseJson(joined["ext"].asString(), &ext);
  EXPECT_EQ(ext["custom_info"].asString(), "数学课");
  EXPECT_GT(ext["channel_id"].asInt64(), 0);
  ASSERT_EQ(Join(s1.get(), "10001")["session_id"].asString(), session);
  ASSERT_EQ(Join(s2.get(), "10001")["session_id"].asString(), session);

  // Each member's channel connects; the others hear of each newcomer.
  for (auto* p : {teacher.get(), s1.get(), s2.get()}) {
    // Exactly one connect event per member: nobody gets one for somebody else's connection, which
    // is reported as a member event instead.
    ASSERT_EQ(p->Events(rev::kConnect).size(), 1u);
    EXPECT_EQ(p->Events(rev::kConnect)[0]["code"].asInt(), 200);
  }
  const auto seen_by_teacher = teacher->Events(rev::kMember);
  // The teacher joined first and so hears of both students, in the order they joined, and not of
  // itself.
  ASSERT_EQ(seen_by_teacher.size(), 2u);
  EXPECT_EQ(seen_by_teacher[0]["uid"].asString(), "student01");
  EXPECT_EQ(seen_by_teacher[1]["uid"].asString(), "student02");

  // The payload has a NUL and a byte that is not UTF-8, to show that data passes unchanged. The
  // length is explicit because the NUL would otherwise end the string: 12 characters of text, 2
  // raw bytes and "2;" make 16. The literal is split because "\xff2" would be read as one longer
  // hex escape.
  const std::string binary("1:0.5,0.5,0;\0\xff" "2;", 16);
  ASSERT_EQ(SendData(teacher.get(), session, "1:0.100,0.200,0;"), 200);
  ASSERT_EQ(SendData(teacher.get(), session, binary), 200);
  ASSERT_EQ(SendData(teacher.get(), session, "3:0.300,0.400,0;"), 200);
  ASSERT_EQ(SendData(s1.get(), session, "8;", "teacher01"), 200);
  ASSERT_EQ(SendData(teacher.get(), session, "10;", "student01"), 200);

  using Got = std::vector<std::pair<std::string, std::string>>;
  const Got broadcast{{"teacher01", "1:0.100,0.200,0;"}, {"teacher01", binary}, {"teacher01", "3:0.300,0.400,0;"}};
  Got s1_expected = broadcast;
  // The targeted packet was sent after the three broadcasts, so it has to come last; a comparison
  // of whole lists checks the order too.
  s1_expected.emplace_back("teacher01", "10;");
  EXPECT_EQ(Received(*s1), s1_expected);
  EXPECT_EQ(Received(*s2), broadcast);  // nothing of the targeted sends
  // The sender gets no echo: the teacher's three broadcasts are absent here, and only the
  // student's targeted packet arrived.
  EXPECT_EQ(Received(*teacher), (Got{{"student01", "8;"}}));
}

TEST_F(RtsOpsTest, OnlyMembersSendAndLessonConferencesAreForTheLesson) {
  auto teacher = SignIn("teacher01");
  auto s1 = SignIn("student01");
  auto s2 = SignIn("student02");  // not in lesson 1002
  // The lesson is checked on creating as well as on joining, and a refused creation leaves the
  // name free for the teacher's below.
  EXPECT_EQ(Create(s2.get(), "10002")["code"].asInt(), 403);
  ASSERT_EQ(Create(teacher.get(), "10002")["code"].asInt(), 200);
  EXPECT_EQ(Join(s2.get(), "10002")["code"].asInt(), 403);
  EXPECT_EQ(Join(s1.get(), "no-such-conference")["code"].asInt(), 404);
  const std::string session = Join(teacher.get(), "10002")["session_id"].asString();

  // An outsider gets the same 404 as for a session that does not exist, not a 403.
  EXPECT_EQ(SendData(s2.get(), session, "6;"), 404);  // knows the id, is no member
  EXPECT_EQ(SendData(s1.get(), session, "6;"), 404);  // not joined yet
  ASSERT_EQ(Join(s1.get(), "10002")["code"].asInt(), 200);
  // A target outside the session fails the send as a whole; it does not fall back to a broadcast.
  EXPECT_EQ(SendData(teacher.get(), session, "6;", "student02"), 404);  // target outside the session
  EXPECT_TRUE(s2->Events(rev::kData).empty());

  // A member whose link ends is reported as dropped; one who hangs up as left.
  hub_->OnClosed(s1.get());
  // The last event is the one to look at, since the student's earlier join is in the list as well.
  ASSERT_EQ(teacher->Events(rev::kMember).back()["change"].asInt(), protocol::rts::kMemberDropped);
  // The dropped member is out of the session at once, so a send to it fails like one to a
  // stranger.
  EXPECT_EQ(SendData(teacher.get(), session, "6;", "student01"), 404);
}

TEST_F(RtsOpsTest, OneToOneSessionGoesThroughInvitationAnswerAndHangup) {
  auto a = SignIn("teacher01");
  auto b = SignIn("student01");
  Json::Value start;
  // The channel type is a sum of bits: 5 is 1 + 4, and the connect events further down arrive
  // separately for 1 and for 4.
  start["channel_type"] = 5;
  start["uid"] = "student01";
  start["info"]["custom_info"] = "rts custom info";
  start["info"]["data_record"] = 0;
  const Json::Value started = Op(a.get(), rop::kStart, start);
  ASSERT_EQ(started["code"].asInt(), 200);
  const std::string session = started["session_id"].asString();
  const auto invitations = b->Events(rev::kStart);
  ASSERT_EQ(invitations.size(), 1u);
  EXPECT_EQ(invitations[0]["session_id"].asString(), session);
  EXPECT_EQ(invitations[0]["uid"].asString(), "teacher01");
  EXPECT_EQ(invitations[0]["custom_info"].asString(), "rts custom info");
  EXPECT_EQ(invitations[0]["channel_type"].asInt(), 5);
  // Being invited is not yet being a member: until the answer, the invited side cannot send.
  EXPECT_EQ(SendData(b.get(), session, "1:0.1,0.1,0;"), 404);  // not answered yet

  Json::Value ack;
  ack["session_id"] = session;
  ack["channel_type"] = 5;
  ack["accept"] = true;
  ASSERT_EQ(Op(b.get(), rop::kAck, ack)["code"].asInt(), 200);
  ASSERT_EQ(a->Events(rev::kAck).size(), 1u);
  EXPECT_TRUE(a->Events(rev::kAck)[0]["accept"].asBool());
  // Data and audio connect each on their own, on both sides, and each side
  // hears of the other on both channels.
  for (auto* side : {a.get(), b.get()}) {
    // Only the set of channels matters, so both lists are sorted before comparing. They would also
    // show a channel that connected twice, as {1, 1, 4}.
    std::vector<int> connected, joined;
    for (const Json::Value& ev : side->Events(rev::kConnect)) {
      EXPECT_EQ(ev["code"].asInt(), 200);
      connected.push_back(ev["channel_type"].asInt());
    }
    for (const Json::Value& ev : side->Events(rev::kMember)) joined.push_back(ev["channel_type"].asInt());
    std::sort(connected.begin(), connected.end());
    std::sort(joined.begin(), joined.end());
    EXPECT_EQ(connected, (std::vector<int>{1, 4}));
    EXPECT_EQ(joined, (std::vector<int>{1, 4}));
  }

  Json::Value control;
  control["session_id"] = session;
  control["info"] = "pause";
  ASSERT_EQ(Op(a.get(), rop::kControl, control)["code"].asInt(), 200);
  // The control's info reaches the other side as it was given.
  ASSERT_EQ(b->Events(rev::kControl).size(), 1u);
  EXPECT_EQ(b->Events(rev::kControl)[0]["info"].asString(), "pause");
  ASSERT_EQ(SendData(b.get(), session, "1:0.1,0.1,0;"), 200);
  EXPECT_EQ(Received(*a).size(), 1u);

  Json::Value hangup;
  hangup["session_id"] = session;
  ASSERT_EQ(Op(a.get(), rop::kHangup, hangup)["code"].asInt(), 200);
  ASSERT_EQ(b->Events(rev::kHangup).size(), 1u);
  EXPECT_EQ(b->Events(rev::kHangup)[0]["uid"].asString(), "teacher01");
  // One side's hang-up ends the session for both, so the other's sends fail from then on.
  EXPECT_EQ(SendData(b.get(), session, "2;"), 404);  // the session is over

  // A refusal reaches the caller as a negative answer and ends the session.
  const std::string second = Op(a.get(), rop::kStart, start)["session_id"].asString();
  // The first answer is reused with a new session id and the opposite decision; channel_type stays
  // 5.
  ack["session_id"] = second;
  ack["accept"] = false;
  ASSERT_EQ(Op(b.get(), rop::kAck, ack)["code"].asInt(), 200);
  // The events pile up over the whole test, so the first session's positive answer is still at the
  // front of the list.
  EXPECT_FALSE(a->Events(rev::kAck).back()["accept"].asBool());
  // The refusal has removed the session, so the same answer sent again finds nothing.
  EXPECT_EQ(Op(b.get(), rop::kAck, ack)["code"].asInt(), 404);

  start["uid"] = "student03";  // not signed in
  EXPECT_EQ(Op(a.get(), rop::kStart, start)["code"].asInt(), protocol::rts::code::kPeerOffline);
}

// Reads a record file: (time, body) per record.
std::vector<std::pair<int32_t, std::string>> ReadRecords(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are; recorded data may hold NULs and line ends.
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::pair<int32_t, std::string>> out;
  size_t at = 0;
  // Reads four bytes, least significant first. Each goes through unsigned char, because a plain
  // char of 0x80 or more could be sign-extended and spoil the higher bytes. The caller makes sure
  // that i + 3 is inside the file.
  auto le = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 3])) << 24;
  };
  // A record is a 4-byte length, a 4-byte time and the body, and the length counts its own 8-byte
  // header. "3:0.700,0.500,0;" has 16 characters, so its record has length 24 and the next one
  // starts 24 bytes on.
  while (at + 8 <= bytes.size()) {
    const uint32_t length = le(at);
    // A length below 8 would wrap around in length - 8, and 0 would never advance the loop.
    // Stopping here leaves `at` short of the end, which the check after the loop reports.
    if (length < 8 || at + length > bytes.size()) break;
    out.emplace_back(static_cast<int32_t>(le(at + 4)), bytes.substr(at + 8, length - 8));
    at += length;
  }
  EXPECT_EQ(at, bytes.size()) << "the file ends in a whole record";
  return out;
}

TEST_F(RtsOpsTest, RecordingWritesEachMembersDataInTheReplayFormat) {
  auto teacher = SignIn("teacher01");
  auto s1 = SignIn("student01");
  ASSERT_EQ(Create(teacher.get(), "10001")["code"].asInt(), 200);
  const std::string session = Join(teacher.get(), "10001", true)["session_id"].asString();
  ASSERT_EQ(Join(s1.get(), "10001", true)["code"].asInt(), 200);
  Json::Value connect_ext;
  ParseJson(teacher->Events(rev::kConnect)[0]["ext"].asString(), &connect_ext);
  // Recordings are kept in one directory per session, with one file per member named after the
  // account.
  const std::filesystem::path teacher_file = dir_ / "rts_records" / session / "teacher01";
  EXPECT_EQ(connect_ext["record_file"].asString(), teacher_file.string());

  // Both members joined before the clock moved, so their recordings share one zero point. The
  // sends fall at 1500 and at 1500 + 250 = 1750.
  now_ms_ += 1500;
  ASSERT_EQ(SendData(teacher.get(), session, "1:0.500,0.500,0;2:0.600,0.500,0;"), 200);
  now_ms_ += 250;
  ASSERT_EQ(SendData(teacher.get(), session, "3:0.700,0.500,0;"), 200);
  // The NUL has to survive in the file, hence the explicit length here and in the expected record.
  ASSERT_EQ(SendData(s1.get(), session, std::string("6;\0", 3)), 200);

  using Records = std::vector<std::pair<int32_t, std::string>>;
  EXPECT_EQ(ReadRecords(teacher_file),
            (Records{{1500, "1:0.500,0.500,0;2:0.600,0.500,0;"}, {1750, "3:0.700,0.500,0;"}}));
  // The student's file starts with its own first packet at 1750 and holds nothing of the
  // teacher's.
  EXPECT_EQ(ReadRecords(dir_ / "rts_records" / session / "student01"), (Records{{1750, std::string("6;\0", 3)}}));
}

TEST(RtsRecordTest, AccountsThatAreNotPlainFileNamesAreHexEncoded) {
  EXPECT_EQ(RtsRecord::FileNameOf("teacher01"), "teacher01");
  // Dots, dashes, underscores and @ are kept inside a name; only a leading dot, as in ".hidden"
  // below, forces the encoding.
  EXPECT_EQ(RtsRecord::FileNameOf("a.b-c_d@e"), "a.b-c_d@e");
  // The encoded form is an "x" and then two hex digits for each byte of the whole name: '.', '.',
  // '/' and 'x' give 2e, 2e, 2f and 78.
  EXPECT_EQ(RtsRecord::FileNameOf("../x"), "x2e2e2f78");
  EXPECT_EQ(RtsRecord::FileNameOf(".hidden"), "x2e68696464656e");
  EXPECT_EQ(RtsRecord::FileNameOf("a/b"), "x612f62");
}

}  // namespace
}  // namespace localcloud::testing

namespace localcloud::testing {
namespace {

// Many small packets pass; a stream of large ones from one member is slowed
// down before it buries the others' links.
TEST_F(RtsOpsTest, AMemberFloodingTheWhiteboardIsSlowedDown) {
  auto teacher = SignIn("teacher01");
  auto student = SignIn("student01");
  ASSERT_EQ(Create(teacher.get(), "10001")["code"].asInt(), 200);
  const std::string session = Join(teacher.get(), "10001")["session_id"].asString();
  ASSERT_EQ(Join(student.get(), "10001")["code"].asInt(), 200);
  // Five hundred packets without the test moving the clock: small ones must pass even in a burst.
  for (int i = 0; i < 500; ++i) ASSERT_EQ(SendData(teacher.get(), session, "point"), 200);

  const std::string large(512 * 1024, 'x');
  int accepted = 0, slowed = 0;
  for (int i = 0; i < 100; ++i) {
    const int code = SendData(student.get(), session, large);
    accepted += code == 200;
    // The local variable does not get in the way of the namespace of the same name, because a name
    // before :: is looked up only among namespaces and types.
    slowed += code == code::kTooFrequent;
  }
  // Each send was either accepted or refused as too frequent; any other code would leave the sum
  // below 100.
  EXPECT_EQ(accepted + slowed, 100);
  // 40 packets of 512 KiB are 20 MiB, so less than that gets through while the test's clock stands
  // still.
  EXPECT_LT(accepted, 40);
  // A refused packet is not relayed later either: the teacher has exactly the accepted ones.
  EXPECT_EQ(Received(*teacher).size(), size_t(accepted));
  // The limit counts for each sender, so the flooding student does not silence the teacher.
  EXPECT_EQ(SendData(teacher.get(), session, "still drawing"), 200);
  // One second on the test's clock is enough for another large packet to be accepted.
  now_ms_ += 1000;
  EXPECT_EQ(SendData(student.get(), session, large), 200);
}

}  // namespace
}  // namespace localcloud::testing
