// Audio/video through the hub: who may create, join and use a room or call,
// and which members the service relays frames, key frame requests and audio
// levels to.
#include <string>
#include <vector>

#include "localcloud/test/hub_fixture.h"

namespace localcloud::testing {
namespace {

using namespace protocol;

// Also keeps the binary part of what the service pushes and the lane it
// was queued in, and can pretend to be a receiver whose link is behind.
class MediaPeer : public FakePeer {
 public:
  // Plain sends take the same path as media, marked kNone, so blobs and kinds gain an entry for
  // every frame whichever call brought it.
  void Send(std::shared_ptr<const std::string> frame) override { SendMedia(std::move(frame), MediaKind::kNone); }
  void SendMedia(std::shared_ptr<const std::string> frame, MediaKind kind) override {
    // The qualified call runs the base version. An ordinary call to Send would be dispatched to
    // the override above, which calls SendMedia again without end. The pointer is passed as a copy
    // because the frame is still read below.
    FakePeer::Send(frame);
    FrameReader reader;
    // The base keeps the JSON part, so the frame is decoded a second time here to get at its
    // binary part.
    reader.Feed(frame->data(), frame->size());
    Frame f;
    reader.Next(&f);
    blobs.push_back(f.blob);
    kinds.push_back(kind);
  }
  // Stands in for the age of the oldest picture waiting on the link. A test sets the field and so
  // decides whether the service sees this receiver as behind.
  int64_t PictureWaitMs() const override { return picture_wait_ms; }

  // The numbers of the pictures received, in order.
  std::vector<uint32_t> PictureSeqs() const {
    std::vector<uint32_t> seqs;
    for (const Json::Value& ev : Events(ev::kVchatFrame)) seqs.push_back(ev["seq"].asUInt());
    return seqs;
  }

  std::vector<std::string> blobs;  // one per received frame, empty for JSON frames
  std::vector<MediaKind> kinds;    // one per received frame
  int64_t picture_wait_ms = 0;
};

class VchatOpsTest : public HubTest {
 protected:
  // Signs in like the fixture's SignIn but on a MediaPeer, so tests can see blobs and lanes. The
  // account and token come from the lesson login and are then presented to the hub in a login
  // request.
  std::unique_ptr<MediaPeer> SignInMedia(const std::string& user, const std::string& lesson = "1001") {
    const Json::Value login = LessonLogin(user, "velmora01", lesson);
    auto peer = std::make_unique<MediaPeer>();
    Json::Value req;
    req["op"] = op::kLogin;
    req["app_key"] = app_key_;
    req["accid"] = login["ACCID"];
    req["token"] = login["TOKEN"];
    EXPECT_EQ(Call(peer.get(), req)["code"].asInt(), 200) << user;
    return peer;
  }
  // Creating and joining take the same single field, so one helper serves both operations.
  Json::Value Room(FakePeer* peer, const char* op, const std::string& name) {
    Json::Value req;
    req["room_name"] = name;
    return Op(peer, op, req);
  }
  // A video packet; the service never looks into its bytes.
  // Key frames alternate with the others unless |key| says.
  Json::Value SendFrame(FakePeer* peer, int64_t channel_id, int width, int height, size_t bytes,
                        FrameKind kind = FrameKind::kJsonWithBlob, const char* codec = "vp8", int key = -1) {
    Frame frame;
    frame.kind = kind;
    frame.json["op"] = op::kVchatFrame;
    // One number serves as the request's sn, the packet's seq and the source of the fill byte, so
    // every frame differs from the last and a test can compare a relayed seq with sn_.
    frame.json["sn"] = ++sn_;
    frame.json["channel_id"] = Json::Int64(channel_id);
    VideoPacket packet;
    packet.width = width;
    packet.height = height;
    // With key at -1 the parity of sn_ decides: 8 gives a key frame, 9 does not. A key of 0 or 1
    // forces the choice.
    packet.key = key < 0 ? sn_ % 2 == 0 : key == 1;
    packet.seq = static_cast<uint32_t>(sn_);
    WriteVideoPacket(packet, &frame.json);
    // Set after WriteVideoPacket so that the test's codec is the one sent, whatever the packet
    // writer put there.
    frame.json["codec"] = codec;
    // The mask keeps the fill byte within 0 to 127, so it fits a char whether signed or not; sn_
    // 200 gives 72.
    frame.blob.assign(bytes, static_cast<char>(sn_ & 0x7F));
    hub_->OnFrame(peer, frame);
    // Takes the last frame the sender received as its reply. This needs the hub to answer before
    // OnFrame returns, and any event the frame sets off for the sender itself, such as a key
    // request, to come before the reply.
    return peer->received.back();
  }
  static constexpr size_t kPacketBytes = 1500;
  // A sound packet; its bytes are not looked into either.
  Json::Value SendVoice(FakePeer* peer, int64_t channel_id, size_t bytes, FrameKind kind = FrameKind::kJsonWithBlob,
                        const char* codec = "opus") {
    Frame frame;
    frame.kind = kind;
    frame.json["op"] = op::kVchatVoice;
    frame.json["sn"] = ++sn_;
    frame.json["channel_id"] = Json::Int64(channel_id);
    AudioPacket packet;
    packet.seq = static_cast<uint32_t>(sn_);
    WriteAudioPacket(packet, &frame.json);
    // As in SendFrame, written last so that a test can name a codec the service refuses.
    frame.json["codec"] = codec;
    frame.blob.assign(bytes, static_cast<char>(sn_ & 0x7F));
    hub_->OnFrame(peer, frame);
    return peer->received.back();
  }
  // Fixes the key flag explicitly, for tests where the order of key and inter frames matters and
  // the parity of sn_ must not decide.
  Json::Value SendPicture(FakePeer* peer, int64_t channel_id, bool key) {
    return SendFrame(peer, channel_id, 64, 48, kPacketBytes, FrameKind::kJsonWithBlob, "vp8", key ? 1 : 0);
  }
  // uid names the member whose pictures are wanted, not the one asking, which the hub knows from
  // the link.
  Json::Value KeyRequest(FakePeer* from, int64_t channel_id, const std::string& uid) {
    Json::Value req;
    req["channel_id"] = Json::Int64(channel_id);
    req["uid"] = uid;
    return Op(from, op::kVchatKeyRequest, req);
  }
  // The lesson's room with the teacher and the given students in it; its channel.
  int64_t ClassRoom(FakePeer* teacher, const std::vector<FakePeer*>& students) {
    // Creating a room does not put its creator in it, so the teacher joins as well. Failures are
    // only recorded here, as the function returns a value and cannot use ASSERT.
    const int64_t channel = Room(teacher, op::kVchatCreateRoom, "10001")["channel_id"].asInt64();
    EXPECT_EQ(Room(teacher, op::kVchatJoinRoom, "10001")["code"].asInt(), 200);
    for (FakePeer* p : students) EXPECT_EQ(Room(p, op::kVchatJoinRoom, "10001")["code"].asInt(), 200);
    return channel;
  }
  // "audio" selects which of the two lists is meant and "add" whether uid is put on it or taken
  // off. The list belongs to the peer that sends the request.
  Json::Value Blacklist(FakePeer* peer, int64_t channel_id, const std::string& uid, bool add, bool audio) {
    Json::Value req;
    req["channel_id"] = Json::Int64(channel_id);
    req["uid"] = uid;
    req["add"] = add;
    req["audio"] = audio;
    return Op(peer, op::kVchatBlacklist, req);
  }
};

TEST_F(VchatOpsTest, RoomsBelongToTheirLessonAndTheFirstCreator) {
  auto teacher = SignInMedia("teacher01");
  auto outsider = SignInMedia("student02");  // in lesson 1001, not in 1002 (room 10002)
  EXPECT_EQ(Room(outsider.get(), op::kVchatCreateRoom, "10002")["code"].asInt(), 403);
  const Json::Value created = Room(teacher.get(), op::kVchatCreateRoom, "10002");
  ASSERT_EQ(created["code"].asInt(), 200);
  const Json::Value again = Room(teacher.get(), op::kVchatCreateRoom, "10002");
  // A second creation is refused with 417 but still returns the existing channel, so the caller
  // knows which one is there.
  EXPECT_EQ(again["code"].asInt(), 417);
  EXPECT_EQ(again["channel_id"].asInt64(), created["channel_id"].asInt64());
  // The room exists by now, so 403 comes from the lesson check; a name that nobody created gives
  // 404 on the next line.
  EXPECT_EQ(Room(outsider.get(), op::kVchatJoinRoom, "10002")["code"].asInt(), 403);
  EXPECT_EQ(Room(outsider.get(), op::kVchatJoinRoom, "no-such-room")["code"].asInt(), 404);
  // A name that is no lesson's room is open to every signed-in account.
  EXPECT_EQ(Room(outsider.get(), op::kVchatCreateRoom, "study group")["code"].asInt(), 200);
  EXPECT_EQ(Room(teacher.get(), op::kVchatJoinRoom, "study group")["code"].asInt(), 200);
  // An empty name, one of 129 characters and one with a line break are all malformed, even though
  // free names are allowed.
  for (const std::string& bad : {std::string(), std::string(129, 'x'), std::string("a\nb")}) {
    EXPECT_EQ(Room(teacher.get(), op::kVchatCreateRoom, bad)["code"].asInt(), 414);
  }
  // A room link is not a client link.
  auto member_link = EnterRoom(teacher.get(), 10001);
  // The link from EnterRoom belongs to the teacher, but it has not signed in as a client, so the
  // hub answers 1001 as it would to an unknown peer.
  EXPECT_EQ(Room(member_link.get(), op::kVchatJoinRoom, "10002")["code"].asInt(), 1001);
}

TEST_F(VchatOpsTest, FramesGoOnlyFromMembersToTheOtherMembers) {
  auto teacher = SignInMedia("teacher01");
  auto student = SignInMedia("student01");
  auto outsider = SignInMedia("student02");
  const int64_t channel = Room(teacher.get(), op::kVchatCreateRoom, "10001")["channel_id"].asInt64();
  ASSERT_EQ(Room(teacher.get(), op::kVchatJoinRoom, "10001")["code"].asInt(), 200);
  const Json::Value joined = Room(student.get(), op::kVchatJoinRoom, "10001");
  ASSERT_EQ(joined["code"].asInt(), 200);
  EXPECT_EQ(joined["channel_id"].asInt64(), channel);
  // The answer lists those who were in the room before, without the one joining.
  ASSERT_EQ(joined["members"].size(), 1u);
  EXPECT_EQ(joined["members"][0].asString(), "teacher01");
  const auto member_events = teacher->Events(ev::kVchatMember);
  // Only the student's arrival is reported; the teacher heard nothing of its own.
  ASSERT_EQ(member_events.size(), 1u);
  EXPECT_EQ(member_events[0]["uid"].asString(), "student01");
  EXPECT_TRUE(member_events[0]["joined"].asBool());

  const Json::Value sent = SendFrame(student.get(), channel, 64, 48, kPacketBytes);
  ASSERT_EQ(sent["code"].asInt(), 200);
  // Two members less the sender leave one receiver.
  EXPECT_EQ(sent["receivers"].asInt(), 1);
  const auto frames = teacher->Events(ev::kVchatFrame);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]["account"].asString(), "student01");
  VideoPacket relayed;
  // Parses the relayed event against the size of the blob that came with it, so the description
  // and the bytes must still agree after the relay.
  ASSERT_TRUE(ReadVideoPacket(frames[0], teacher->blobs.back().size(), &relayed, nullptr));
  EXPECT_EQ(relayed.width, 64);
  EXPECT_EQ(relayed.height, 48);
  EXPECT_EQ(relayed.seq, static_cast<uint32_t>(sn_));
  EXPECT_EQ(relayed.key, sn_ % 2 == 0);
  EXPECT_EQ(teacher->blobs.back().size(), kPacketBytes);
  EXPECT_TRUE(student->Events(ev::kVchatFrame).empty());  // not echoed to the sender

  // Each case departs from the accepted packet above in one respect. The raw picture has exactly
  // the size of a 64 x 48 i420 image, 64 * 48 * 3 / 2 = 4608 bytes, so it is refused for its codec
  // and not for a wrong size.
  struct Case {
    const char* what;
    FakePeer* from;
    int64_t channel;
    int width, height;
    size_t bytes;
    FrameKind kind;
    const char* codec;
    int code;
  } cases[] = {
      {"not a member", outsider.get(), channel, 64, 48, kPacketBytes, FrameKind::kJsonWithBlob, "vp8", 403},
      {"no such channel", student.get(), channel + 1000, 64, 48, kPacketBytes, FrameKind::kJsonWithBlob, "vp8", 404},
      {"packet too large", student.get(), channel, 64, 48, VideoPacket::kMaxBytes + 1, FrameKind::kJsonWithBlob,
       "vp8", 414},
      {"empty packet", student.get(), channel, 64, 48, 0, FrameKind::kJsonWithBlob, "vp8", 414},
      {"odd width", student.get(), channel, 63, 48, kPacketBytes, FrameKind::kJsonWithBlob, "vp8", 414},
      {"too large a picture", student.get(), channel, 4096, 2160, kPacketBytes, FrameKind::kJsonWithBlob, "vp8", 414},
      {"raw pictures", student.get(), channel, 64, 48, 64 * 48 * 3 / 2, FrameKind::kJsonWithBlob, "i420", 414},
      {"no data", student.get(), channel, 64, 48, 0, FrameKind::kJson, "vp8", 414},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SendFrame(c.from, c.channel, c.width, c.height, c.bytes, c.kind, c.codec)["code"].asInt(), c.code)
        << c.what;
  }
  // Still the one frame from before: none of the refused packets got through to the teacher.
  EXPECT_EQ(teacher->Events(ev::kVchatFrame).size(), 1u);

  // A receiver that lost a frame asks its sender for a key frame; only a
  // member asks, and only another member of the same channel.
  auto key_request = [&](FakePeer* from, int64_t channel_id, const std::string& uid) {
    return KeyRequest(from, channel_id, uid)["code"].asInt();
  };
  EXPECT_EQ(key_request(teacher.get(), channel, "student01"), 200);
  const auto asked = student->Events(ev::kVchatKeyRequest);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["from"].asString(), "teacher01");
  EXPECT_EQ(asked[0]["channel_id"].asInt64(), channel);
  // An asker outside the channel gets 403. Once the asker is a member, a target that is absent, is
  // the asker itself or is in an unknown channel gives 404.
  EXPECT_EQ(key_request(outsider.get(), channel, "student01"), 403);
  EXPECT_EQ(key_request(teacher.get(), channel, "student02"), 404);
  EXPECT_EQ(key_request(teacher.get(), channel, "teacher01"), 404);
  EXPECT_EQ(key_request(teacher.get(), channel + 1000, "student01"), 404);
  // None of the four refused requests was passed on to the student.
  EXPECT_EQ(student->Events(ev::kVchatKeyRequest).size(), 1u);

  // Leaving tells the others; the channel then refuses the leaver's frames.
  Json::Value leave;
  leave["channel_id"] = Json::Int64(channel);
  ASSERT_EQ(Op(student.get(), op::kVchatLeave, leave)["code"].asInt(), 200);
  ASSERT_EQ(teacher->Events(ev::kVchatMember).size(), 2u);
  EXPECT_FALSE(teacher->Events(ev::kVchatMember)[1]["joined"].asBool());
  // The teacher keeps the channel alive, so the leaver gets 403 as an outsider and not the 404 of
  // a channel that is gone.
  EXPECT_EQ(SendFrame(student.get(), channel, 64, 48, kPacketBytes)["code"].asInt(), 403);
}

TEST_F(VchatOpsTest, BlacklistsStopVideoAndAudioSeparately) {
  auto teacher = SignInMedia("teacher01");
  auto student = SignInMedia("student01");
  auto other = SignInMedia("student02");
  const int64_t channel = Room(teacher.get(), op::kVchatCreateRoom, "10001")["channel_id"].asInt64();
  for (FakePeer* p : {teacher.get(), student.get(), other.get()}) {
    ASSERT_EQ(Room(p, op::kVchatJoinRoom, "10001")["code"].asInt(), 200);
  }
  const size_t bytes = kPacketBytes;
  EXPECT_EQ(SendFrame(student.get(), channel, 64, 48, bytes)["receivers"].asInt(), 2);
  // Puts the student on the teacher's video list only; the sound list is left alone until further
  // down.
  ASSERT_EQ(Blacklist(teacher.get(), channel, "student01", true, false)["code"].asInt(), 200);
  EXPECT_EQ(SendFrame(student.get(), channel, 64, 48, bytes)["receivers"].asInt(), 1);
  // The teacher stays at one picture while the other student has two, so a list affects its owner
  // and nobody else.
  EXPECT_EQ(teacher->Events(ev::kVchatFrame).size(), 1u);
  EXPECT_EQ(other->Events(ev::kVchatFrame).size(), 2u);

  Json::Value audio;
  audio["channel_id"] = Json::Int64(channel);
  audio["level"] = 900;
  EXPECT_EQ(Op(student.get(), op::kVchatAudio, audio)["receivers"].asInt(), 2);  // sound is listed apart
  ASSERT_EQ(Blacklist(teacher.get(), channel, "student01", true, true)["code"].asInt(), 200);
  // The level is now held back from the teacher too, leaving the other student as the single
  // receiver. The teacher keeps the one level it got before.
  EXPECT_EQ(Op(student.get(), op::kVchatAudio, audio)["receivers"].asInt(), 1);
  ASSERT_EQ(teacher->Events(ev::kVchatAudio).size(), 1u);
  EXPECT_EQ(teacher->Events(ev::kVchatAudio)[0]["level"].asInt(), 900);

  ASSERT_EQ(Blacklist(teacher.get(), channel, "student01", false, false)["code"].asInt(), 200);
  // Taking the entry off brings the teacher back, so pictures reach both again.
  EXPECT_EQ(SendFrame(student.get(), channel, 64, 48, bytes)["receivers"].asInt(), 2);
  // Listing oneself is malformed, while an unknown channel gives 404.
  EXPECT_EQ(Blacklist(teacher.get(), channel, "teacher01", true, false)["code"].asInt(), 414);
  EXPECT_EQ(Blacklist(teacher.get(), channel + 1000, "student01", true, false)["code"].asInt(), 404);
}

// A receiver whose link holds a picture older than the limit misses the
// sender's pictures from then on until a key frame, the first it can decode
// again, and the sender is asked for one; the other receivers miss nothing.
TEST_F(VchatOpsTest, AReceiverBehindGetsNoPicturesUntilAKeyFrameAndItsSenderIsAskedForOne) {
  auto teacher = SignInMedia("teacher01");
  auto slow = SignInMedia("student01");
  auto other = SignInMedia("student02");
  const int64_t channel = ClassRoom(teacher.get(), {slow.get(), other.get()});

  struct Step {
    const char* what;
    int64_t slow_wait_ms;  // how long the oldest picture on the slow link has waited
    bool key;
    bool slow_gets_it;
    size_t key_requests;  // the teacher's, so far
  };
  // The steps run in order and carry state from one to the next: the skip in the third makes the
  // fourth fail although the link has caught up. The limit itself still passes and one millisecond
  // more does not. A key frame helps only when the link is in time; the one sent while behind is
  // skipped as well.
  const Step kSteps[] = {
      {"in time", 0, false, true, 0},
      {"at the limit", VchatOps::kMaxPictureWaitMs, false, true, 0},
      {"behind: skipped, a key frame asked for", VchatOps::kMaxPictureWaitMs + 1, false, false, 1},
      {"caught up, but an inter frame is of no use", 0, false, false, 1},
      {"a key frame while still behind", VchatOps::kMaxPictureWaitMs + 1, true, false, 1},
      {"a key frame in time", 0, true, true, 1},
      {"inter frames again", 0, false, true, 1},
  };
  size_t slow_pictures = 0;
  for (const Step& step : kSteps) {
    slow->picture_wait_ms = step.slow_wait_ms;
    const Json::Value sent = SendPicture(teacher.get(), channel, step.key);
    ASSERT_EQ(sent["code"].asInt(), 200) << step.what;
    // The other student gets every picture, so the count is 2 when the slow one gets it too and 1
    // when it is skipped.
    EXPECT_EQ(sent["receivers"].asInt(), step.slow_gets_it ? 2 : 1) << step.what;
    EXPECT_EQ(sent["skipped"].asInt(), step.slow_gets_it ? 0 : 1) << step.what;
    if (step.slow_gets_it) ++slow_pictures;
    EXPECT_EQ(slow->Events(ev::kVchatFrame).size(), slow_pictures) << step.what;
    // Three pictures are skipped but one request goes out, because the clock stands still in this
    // loop and the later two fall within the first one's window.
    EXPECT_EQ(teacher->Events(ev::kVchatKeyRequest).size(), step.key_requests) << step.what;
  }
  EXPECT_EQ(other->Events(ev::kVchatFrame).size(), std::size(kSteps));
  EXPECT_EQ(teacher->Events(ev::kVchatKeyRequest)[0]["from"].asString(), "student01");
  EXPECT_FALSE(slow->closed);  // it misses pictures, not its link
  for (size_t i = 0; i < slow->kinds.size(); ++i) {
    // kinds and received gain one entry per frame, so the same index means the same frame. Replies
    // have no "ev", hence the default.
    if (slow->received[i].get("ev", "").asString() == ev::kVchatFrame) {
      EXPECT_EQ(slow->kinds[i], MediaKind::kPicture);
    }
  }
  const VchatOps::MediaCounters& counted = hub_->media_counters();
  // Four pictures reached the slow student and seven the other, 11 in all. With the 3 skipped that
  // makes 14, which is seven pictures for two receivers.
  EXPECT_EQ(counted.pictures_relayed, slow_pictures + std::size(kSteps));
  EXPECT_EQ(counted.pictures_skipped, std::size(kSteps) - slow_pictures);
  EXPECT_EQ(counted.key_requests_sent, 1u);
  EXPECT_EQ(counted.key_requests_merged, 2u);  // the skips that followed within the window
}

// However many receivers ask, a sender is asked for a key frame once per
// window; the others are served by that key frame.
TEST_F(VchatOpsTest, KeyFrameRequestsOfManyReceiversReachTheSenderOncePerWindow) {
  auto teacher = SignInMedia("teacher01");
  std::vector<std::unique_ptr<MediaPeer>> students;
  for (const char* name : {"student01", "student02", "student03"}) students.push_back(SignInMedia(name));
  const int64_t channel = ClassRoom(teacher.get(), {students[0].get(), students[1].get(), students[2].get()});

  for (int window = 0; window < 3; ++window) {
    for (const auto& student : students) {
      const Json::Value asked = KeyRequest(student.get(), channel, "teacher01");
      ASSERT_EQ(asked["code"].asInt(), 200);
      // Only the first student's request is passed on in a window. The others are still answered
      // with 200 and learn from "forwarded" that theirs was merged.
      EXPECT_EQ(asked["forwarded"].asBool(), student == students.front()) << window;
    }
    EXPECT_EQ(teacher->Events(ev::kVchatKeyRequest).size(), size_t(window + 1));
    // One millisecond before the window ends a request is still merged. The last millisecond is
    // added afterwards, so the next round starts exactly when a new request may go out. That
    // merged request does not prolong the window.
    now_ms_ += VchatOps::kKeyRequestIntervalMs - 1;
    EXPECT_FALSE(KeyRequest(students[1].get(), channel, "teacher01")["forwarded"].asBool());
    now_ms_ += 1;
  }
  // A sender's window is its own.
  EXPECT_TRUE(KeyRequest(teacher.get(), channel, "student01")["forwarded"].asBool());
  EXPECT_EQ(students[0]->Events(ev::kVchatKeyRequest).size(), 1u);
  // Three windows and the request to student01 make 4 sent. Each window merged two other students
  // and the late one, so 3 * 3 = 9.
  EXPECT_EQ(hub_->media_counters().key_requests_sent, 4u);
  EXPECT_EQ(hub_->media_counters().key_requests_merged, 9u);
}

// A member that floods the room with media is refused beyond its allowance
// (and counted); the allowance comes back as time passes, and the others'
// are their own.
TEST_F(VchatOpsTest, AMemberFloodingMediaIsRefusedBeyondItsAllowance) {
  auto teacher = SignInMedia("teacher01");
  auto flooder = SignInMedia("student01");
  auto other = SignInMedia("student02");
  const int64_t channel = ClassRoom(teacher.get(), {flooder.get(), other.get()});

  const int burst = static_cast<int>(VchatOps::kMediaRequestsBurst);
  int accepted = 0;
  // The clock does not move in this loop, so nothing is given back meanwhile and the 100 requests
  // beyond the burst must all be refused.
  for (int i = 0; i < burst + 100; ++i) {
    // Packets of 80 bytes are small enough that the number of requests runs out before the bytes
    // do.
    const int code = SendVoice(flooder.get(), channel, 80)["code"].asInt();
    ASSERT_TRUE(code == 200 || code == 416) << code;
    if (code == 200) ++accepted;
  }
  EXPECT_EQ(accepted, burst);
  EXPECT_EQ(hub_->media_counters().refused, 100u);
  // Refused packets are dropped before the relay, so the teacher holds exactly the accepted ones.
  EXPECT_EQ(teacher->Events(ev::kVchatVoice).size(), size_t(burst));
  EXPECT_EQ(SendPicture(flooder.get(), channel, true)["code"].asInt(), 416);  // pictures count too
  // Each member has its own allowance, so the flood does not silence the other student.
  EXPECT_EQ(SendVoice(other.get(), channel, 80)["code"].asInt(), 200);

  // A second later there is room again for a second's worth (a real member
  // sends 50 sound packets a second).
  now_ms_ += 1000;
  // The allowance was empty, so one second gives back exactly kMediaRequestsPerSecond requests,
  // and the one after them is refused again.
  for (int i = 0; i < static_cast<int>(VchatOps::kMediaRequestsPerSecond); ++i) {
    ASSERT_EQ(SendVoice(flooder.get(), channel, 80)["code"].asInt(), 200) << i;
  }
  EXPECT_EQ(SendVoice(flooder.get(), channel, 80)["code"].asInt(), 416);

  // Bytes count as well: large pictures run out before the number of requests does.
  now_ms_ += 60 * 1000;
  const size_t big = VideoPacket::kMaxBytes;
  // Each request is counted with 128 bytes on top of its packet, and the division rounds down. If
  // the burst held 10.6 such requests, 10 would pass and the 11th would be refused.
  const int fits = static_cast<int>(VchatOps::kMediaBytesBurst / (big + 128));
  for (int i = 0; i < fits; ++i) {
    ASSERT_EQ(SendFrame(flooder.get(), channel, 64, 48, big, FrameKind::kJsonWithBlob, "vp8", 1)["code"].asInt(), 200)
        << i;
  }
  EXPECT_EQ(SendFrame(flooder.get(), channel, 64, 48, big, FrameKind::kJsonWithBlob, "vp8", 1)["code"].asInt(), 416);
}

TEST_F(VchatOpsTest, VoicePacketsAreCheckedAndRelayedToMembersWhoListen) {
  auto teacher = SignInMedia("teacher01");
  auto student = SignInMedia("student01");
  auto other = SignInMedia("student02");
  const int64_t channel = Room(teacher.get(), op::kVchatCreateRoom, "10001")["channel_id"].asInt64();
  // student02 is signed in but stays out of the room for now, to serve as the outsider in the
  // cases below.
  for (FakePeer* p : {teacher.get(), student.get()}) ASSERT_EQ(Room(p, op::kVchatJoinRoom, "10001")["code"].asInt(), 200);

  EXPECT_EQ(SendVoice(student.get(), channel, 80)["receivers"].asInt(), 1);
  ASSERT_EQ(teacher->Events(ev::kVchatVoice).size(), 1u);
  const Json::Value relayed = teacher->Events(ev::kVchatVoice)[0];
  EXPECT_EQ(relayed["account"].asString(), "student01");
  AudioPacket packet;
  // The size of the blob is passed along, so the relayed description has to fit the bytes that
  // arrived.
  ASSERT_TRUE(ReadAudioPacket(relayed, teacher->blobs.back().size(), &packet, nullptr));
  EXPECT_EQ(teacher->blobs.back().size(), 80u);
  EXPECT_EQ(teacher->kinds.back(), MediaKind::kSound);  // ahead of what waits on the link
  EXPECT_TRUE(student->Events(ev::kVchatVoice).empty());  // not echoed to the sender

  struct Case {
    const char* what;
    FakePeer* from;
    int64_t channel;
    size_t bytes;
    FrameKind kind;
    const char* codec;
    int code;
  };
  // The oversized case is a single byte past the limit. The case without data fills its blob like
  // the others but is marked kJson, so the frame kind is what fails it.
  const Case kCases[] = {
      {"no bytes", student.get(), channel, 0, FrameKind::kJsonWithBlob, "opus", 414},
      {"oversized", student.get(), channel, AudioPacket::kMaxBytes + 1, FrameKind::kJsonWithBlob, "opus", 414},
      {"without data", student.get(), channel, 80, FrameKind::kJson, "opus", 414},
      {"unknown codec", student.get(), channel, 80, FrameKind::kJsonWithBlob, "pcm", 414},
      {"not a member", other.get(), channel, 80, FrameKind::kJsonWithBlob, "opus", 403},
      {"no such room", student.get(), channel + 1000, 80, FrameKind::kJsonWithBlob, "opus", 404},
  };
  for (const Case& c : kCases) EXPECT_EQ(SendVoice(c.from, c.channel, c.bytes, c.kind, c.codec)["code"].asInt(), c.code) << c.what;
  // The count has not moved, so the refused packets were not relayed.
  EXPECT_EQ(teacher->Events(ev::kVchatVoice).size(), 1u);

  // Muting the student's sound stops its packets to the teacher only.
  ASSERT_EQ(Room(other.get(), op::kVchatJoinRoom, "10001")["code"].asInt(), 200);
  ASSERT_EQ(Blacklist(teacher.get(), channel, "student01", true, true)["code"].asInt(), 200);
  // The room now has two listeners, and only the one who did not list the student still gets its
  // sound.
  EXPECT_EQ(SendVoice(student.get(), channel, 80)["receivers"].asInt(), 1);
  EXPECT_EQ(teacher->Events(ev::kVchatVoice).size(), 1u);
  EXPECT_EQ(other->Events(ev::kVchatVoice).size(), 1u);
  ASSERT_EQ(Blacklist(teacher.get(), channel, "student01", false, true)["code"].asInt(), 200);
  EXPECT_EQ(SendVoice(student.get(), channel, 80)["receivers"].asInt(), 2);
}

TEST_F(VchatOpsTest, CallInvitationAnswerControlAndHangUp) {
  auto caller = SignInMedia("teacher01");
  auto callee = SignInMedia("student01");
  auto stranger = SignInMedia("student02");
  Json::Value start;
  // The mode is carried through to the callee's invitation unchanged, as checked below.
  start["mode"] = 2;
  start["uid"] = "student01";
  start["custom_info"] = "hello";
  const Json::Value started = Op(caller.get(), op::kVchatStart, start);
  ASSERT_EQ(started["code"].asInt(), 200);
  // The call gets its channel at once, before any answer, and the invitation carries the same id.
  const int64_t channel = started["channel_id"].asInt64();
  const auto invites = callee->Events(ev::kVchatInvite);
  ASSERT_EQ(invites.size(), 1u);
  EXPECT_EQ(invites[0]["channel_id"].asInt64(), channel);
  EXPECT_EQ(invites[0]["from"].asString(), "teacher01");
  EXPECT_EQ(invites[0]["mode"].asInt(), 2);

  Json::Value control;
  control["channel_id"] = Json::Int64(channel);
  control["type"] = 12;
  ASSERT_EQ(Op(callee.get(), op::kVchatControl, control)["code"].asInt(), 200);  // before answering, too
  // A control message goes to the other party of the call, here from callee to caller.
  ASSERT_EQ(caller->Events(ev::kVchatControl).size(), 1u);
  EXPECT_EQ(caller->Events(ev::kVchatControl)[0]["type"].asInt(), 12);
  EXPECT_EQ(Op(stranger.get(), op::kVchatControl, control)["code"].asInt(), 403);

  Json::Value ack;
  ack["channel_id"] = Json::Int64(channel);
  ack["accept"] = true;
  // An account outside the call cannot answer it, and its attempt leaves the call open for the
  // callee on the next line.
  EXPECT_EQ(Op(stranger.get(), op::kVchatAck, ack)["code"].asInt(), 403);
  ASSERT_EQ(Op(callee.get(), op::kVchatAck, ack)["code"].asInt(), 200);
  ASSERT_EQ(caller->Events(ev::kVchatAnswer).size(), 1u);
  EXPECT_TRUE(caller->Events(ev::kVchatAnswer)[0]["accept"].asBool());
  // Neither side sends a join request: accepting is enough to let the callee's pictures through to
  // the caller.
  EXPECT_EQ(SendFrame(callee.get(), channel, 64, 48, kPacketBytes)["receivers"].asInt(), 1);
  EXPECT_EQ(SendFrame(stranger.get(), channel, 64, 48, kPacketBytes)["code"].asInt(), 403);

  Json::Value leave;
  leave["channel_id"] = Json::Int64(channel);
  // Leaving uses the same operation as in a room, but in a call the other side gets a hang-up
  // event and the channel ends for both.
  ASSERT_EQ(Op(caller.get(), op::kVchatLeave, leave)["code"].asInt(), 200);
  ASSERT_EQ(callee->Events(ev::kVchatHangup).size(), 1u);
  EXPECT_EQ(callee->Events(ev::kVchatHangup)[0]["from"].asString(), "teacher01");
  // 404 and not 403: the callee did not leave, the channel itself is gone.
  EXPECT_EQ(SendFrame(callee.get(), channel, 64, 48, kPacketBytes)["code"].asInt(), 404);

  // A refusal ends the call at once.
  const int64_t second = Op(caller.get(), op::kVchatStart, start)["channel_id"].asInt64();
  ack["channel_id"] = Json::Int64(second);
  ack["accept"] = false;
  ASSERT_EQ(Op(callee.get(), op::kVchatAck, ack)["code"].asInt(), 200);
  // The first answer belongs to the earlier call, so the refusal is the second entry.
  ASSERT_EQ(caller->Events(ev::kVchatAnswer).size(), 2u);
  EXPECT_FALSE(caller->Events(ev::kVchatAnswer)[1]["accept"].asBool());
  // The refused call no longer exists, so answering it again finds no channel.
  EXPECT_EQ(Op(callee.get(), op::kVchatAck, ack)["code"].asInt(), 404);

  start["uid"] = "teacher01";
  EXPECT_EQ(Op(caller.get(), op::kVchatStart, start)["code"].asInt(), 414);  // oneself
  start["uid"] = "nobody";
  EXPECT_EQ(Op(caller.get(), op::kVchatStart, start)["code"].asInt(), 404);
}

TEST_F(VchatOpsTest, AClosedLinkLeavesItsRoomAndAnIdleRoomIsForgotten) {
  auto teacher = SignInMedia("teacher01");
  auto student = SignInMedia("student01");
  ASSERT_EQ(Room(teacher.get(), op::kVchatCreateRoom, "10001")["code"].asInt(), 200);
  ASSERT_EQ(Room(teacher.get(), op::kVchatJoinRoom, "10001")["code"].asInt(), 200);
  ASSERT_EQ(Room(student.get(), op::kVchatJoinRoom, "10001")["code"].asInt(), 200);
  // Reports the link as closed without a leave request, as when a connection drops. The teacher
  // must be told just as if the student had left.
  hub_->OnClosed(student.get());
  ASSERT_EQ(teacher->Events(ev::kVchatMember).size(), 2u);
  EXPECT_EQ(teacher->Events(ev::kVchatMember)[1]["uid"].asString(), "student01");
  EXPECT_FALSE(teacher->Events(ev::kVchatMember)[1]["joined"].asBool());

  // The teacher was the last one inside, so the room is empty from here on. The clock has not
  // moved yet, which makes this the start of the idle time.
  Op(teacher.get(), op::kLogout);  // signing out leaves too
  auto again = SignInMedia("teacher01");
  // One millisecond short of the limit, the empty room can still be joined.
  now_ms_ += VchatOps::kRoomIdleMs - 1;
  EXPECT_EQ(Room(again.get(), op::kVchatJoinRoom, "10001")["code"].asInt(), 200);
  Json::Value leave;
  // Joining again while already inside is accepted and returns the channel id, which the leave
  // request needs.
  leave["channel_id"] = Json::Int64(Room(again.get(), op::kVchatJoinRoom, "10001")["channel_id"].asInt64());
  ASSERT_EQ(Op(again.get(), op::kVchatLeave, leave)["code"].asInt(), 200);
  // The room is empty again, and this time the full limit passes, so the name is unknown to the
  // join below.
  now_ms_ += VchatOps::kRoomIdleMs;
  EXPECT_EQ(Room(again.get(), op::kVchatJoinRoom, "10001")["code"].asInt(), 404);
  // The forgotten name is free: creating it gives 200, where a room still there would have given
  // 417.
  EXPECT_EQ(Room(again.get(), op::kVchatCreateRoom, "10001")["code"].asInt(), 200);
}

}  // namespace
}  // namespace localcloud::testing
