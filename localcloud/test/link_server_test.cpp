// The link server over real sockets with the hub on its io thread: a member
// whose link stops reading is dropped once too much waits for it, and the
// hub hears of that only after the request whose relay filled the link, so
// the room goes on without it; a member of a class that stops reading for a
// while hears only recent sound when it reads again, sound before the
// pictures that waited, and no pictures it cannot decode.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <asio.hpp>
#include <gtest/gtest.h>

#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/audio_packet.h"
#include "localcloud/protocol/video_packet.h"
#include "localcloud/service/hub.h"
#include "localcloud/service/link_server.h"
#include "localcloud/service/outgoing_queue.h"
#include "localcloud/service/vchat_ops.h"
#include "localcloud/service/seed.h"
#include "localcloud/service/store.h"
#include "localcloud/service/web_api.h"
#include "localcloud/test/link_client.h"

namespace localcloud {
namespace {

namespace fs = std::filesystem;
using testing::LinkClient;

constexpr int64_t kRoomId = 10001;
constexpr size_t kQueueLimit = 64 * 1024;

class LinkServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("localcloud-link-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    store_ = std::make_unique<Store>((dir_ / "db.sqlite").string());
    app_key_ = ApplySeedFile(VELCLOUD_DEFAULT_SEED, store_.get()).app_key;
    hub_ = std::make_unique<Hub>(store_.get(), HubConfig{app_key_, "127.0.0.1:1", nullptr});
    // Tokens are issued before the hub's thread runs: the hub is used from one thread at a time.
    WebApi api(hub_.get());
    for (const char* accid : {"teacher01", "student01", "student02"}) {
      Json::Value body;
      body["class_lesson_id"] = "1001";
      body["password"] = "velmora01";
      body["username"] = accid;
      Json::Value reply;
      ASSERT_TRUE(protocol::ParseJson(api.LessonLogin(app_key_, protocol::ToCompactJson(body), false).body, &reply));
      tokens_[accid] = reply["TOKEN"].asString();
    }
    server_ = std::make_unique<LinkServer>(&io_, hub_.get(), 0, queue_limit_);
    server_->SetClock([this] { return link_now_ms_.load(); });
    thread_ = std::thread([this] { io_.run(); });
  }
  void TearDown() override {
    work_.reset();
    io_.stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    hub_.reset();
    store_.reset();
    fs::remove_all(dir_);
  }

  // A client link of the account, signed in.
  std::unique_ptr<LinkClient> SignIn(const std::string& accid, int receive_buffer = 0) {
    auto client = std::make_unique<LinkClient>(server_->port(), receive_buffer);
    Json::Value login;
    login["app_key"] = app_key_;
    login["accid"] = accid;
    login["token"] = tokens_[accid];
    EXPECT_EQ(client->Call(protocol::op::kLogin, login)["code"].asInt(), 200);
    return client;
  }

  // Signs the account in on a client link and enters the lesson's room on a
  // room link of its own.
  std::unique_ptr<LinkClient> EnterRoom(const std::string& accid, int receive_buffer = 0) {
    clients_.push_back(SignIn(accid));
    LinkClient& client = *clients_.back();
    Json::Value request;
    request["room_id"] = Json::Int64(kRoomId);
    const Json::Value entry = client.Call(protocol::op::kChatroomRequestEnter, request);
    auto member = std::make_unique<LinkClient>(server_->port(), receive_buffer);
    Json::Value enter;
    enter["room_id"] = Json::Int64(kRoomId);
    enter["entry"] = entry["entry"];
    EXPECT_EQ(member->Call(protocol::op::kChatroomEnter, enter)["code"].asInt(), 200);
    return member;
  }

  static bool IsLeftNotice(const Json::Value& event, const std::string& accid) {
    if (protocol::GetString(event, "ev") != protocol::ev::kChatroomNotification) return false;
    Json::Value notice;
    if (!protocol::ParseJson(event["msg"]["msg_attach"].asString(), &notice)) return false;
    return notice["id"].asInt() == protocol::notice::kMemberLeft && notice["data"]["target"][0].asString() == accid;
  }

  fs::path dir_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Hub> hub_;
  std::string app_key_;
  std::map<std::string, std::string> tokens_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::unique_ptr<LinkServer> server_;
  std::thread thread_;
  std::vector<std::unique_ptr<LinkClient>> clients_;
  size_t queue_limit_ = kQueueLimit;
  std::atomic<int64_t> link_now_ms_{0};  // the links' clock
};

TEST_F(LinkServerTest, AMemberThatStopsReadingIsDroppedAfterTheRelayThatFilledItsLink) {
  auto teacher = EnterRoom("teacher01");
  auto stalled = EnterRoom("student01", 1024);  // never read from here on
  auto student = EnterRoom("student02");

  const std::string text(16 * 1024, 'x');
  bool dropped = false;
  for (int i = 0; i < 150 && !dropped; ++i) {
    Json::Value req;
    req["msg"]["msg_type"] = 0;
    req["msg"]["msg_attach"] = text;
    req["msg"]["client_msg_id"] = "flood-" + std::to_string(i);
    ASSERT_EQ(teacher->Call(protocol::op::kChatroomSend, req)["code"].asInt(), 200) << i;
    // No notice of the drop arrives between a request and its reply.
    for (const Json::Value& ev : teacher->events) ASSERT_FALSE(IsLeftNotice(ev, "student01")) << "during message " << i;
    teacher->events.clear();
    ASSERT_EQ(teacher->Call(protocol::op::kPing)["code"].asInt(), 200);
    for (const Json::Value& ev : teacher->events) dropped = dropped || IsLeftNotice(ev, "student01");
    teacher->events.clear();
  }
  ASSERT_TRUE(dropped);

  // The room goes on: the others still send and receive.
  Json::Value req;
  req["msg"]["msg_type"] = 0;
  req["msg"]["msg_attach"] = "still here";
  req["msg"]["client_msg_id"] = "after";
  EXPECT_EQ(teacher->Call(protocol::op::kChatroomSend, req)["code"].asInt(), 200);
  bool received = false;
  for (int i = 0; i < 200 && !received; ++i) {
    const Json::Value ev = student->Receive();
    ASSERT_FALSE(ev.isNull());
    received = protocol::GetString(ev, "ev") == protocol::ev::kChatroomMsg && ev["msg"]["msg_attach"].asString() == "still here";
  }
  EXPECT_TRUE(received);
  Json::Value members;
  members["type"] = 0;
  members["limit"] = 10;
  const Json::Value list = student->Call(protocol::op::kChatroomMembers, members);
  ASSERT_EQ(list["code"].asInt(), 200);
  for (const Json::Value& m : list["members"]) EXPECT_NE(m["account_id"].asString(), "student01");
}


// Out of file descriptors, the server pauses before it accepts again rather
// than trying at once in a loop, and takes the link that waited once there
// are descriptors again.
TEST_F(LinkServerTest, OutOfDescriptorsTheAcceptPausesAndThenResumes) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);  // made while descriptors remain
  ASSERT_GE(fd, 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowest_free = dup(fd);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  rlimit none = saved;
  none.rlim_cur = static_cast<rlim_t>(lowest_free);  // no new descriptor for anybody in the process
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(server_->port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  // Paused, tried again, paused again: each try after a pause, not at once.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // only a hung test
  while (server_->accept_pauses() < 2 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const int pauses = server_->accept_pauses();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(connected);
  EXPECT_GE(pauses, 2);

  Json::Value ping;
  ping["op"] = protocol::op::kPing;
  ping["sn"] = 1;
  const std::string frame = protocol::EncodeFrame(ping);
  ASSERT_EQ(send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
  timeval tv{30, 0};  // only ends a hung test
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  protocol::FrameReader reader;
  protocol::Frame reply;
  char buf[4096];
  ssize_t n = 0;
  while (reader.Next(&reply) != protocol::FrameReader::Result::kFrame && (n = recv(fd, buf, sizeof(buf), 0)) > 0) {
    reader.Feed(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(reply.json["re"].asInt(), 1);
  EXPECT_EQ(reply.json["code"].asInt(), 200);
  close(fd);
}

// Class media over real links: room for a megabyte picture on a link.
class LinkMediaTest : public LinkServerTest {
 protected:
  LinkMediaTest() { queue_limit_ = 8 * 1024 * 1024; }

  Json::Value SendPicture(LinkClient* from, int64_t channel, uint32_t seq, bool key, size_t bytes) {
    Json::Value req;
    req["channel_id"] = Json::Int64(channel);
    protocol::VideoPacket packet;
    packet.width = 640;
    packet.height = 480;
    packet.key = key;
    packet.seq = seq;
    protocol::WriteVideoPacket(packet, &req);
    return from->Call(protocol::op::kVchatFrame, req, std::string(bytes, 'v'));
  }
  Json::Value SendSound(LinkClient* from, int64_t channel, uint32_t seq) {
    Json::Value req;
    req["channel_id"] = Json::Int64(channel);
    protocol::AudioPacket packet;
    packet.seq = seq;
    protocol::WriteAudioPacket(packet, &req);
    return from->Call(protocol::op::kVchatVoice, req, std::string(80, 's'));
  }
  // The next sound packet or picture on the link, as "sound N" or "picture N".
  static std::string NextMedia(LinkClient* link) {
    for (;;) {
      const Json::Value ev = link->Receive();
      if (ev.isNull()) return "closed";
      const std::string name = protocol::GetString(ev, "ev");
      if (name == protocol::ev::kVchatVoice) return "sound " + std::to_string(ev["seq"].asUInt());
      if (name == protocol::ev::kVchatFrame) return "picture " + std::to_string(ev["seq"].asUInt());
    }
  }
};

TEST_F(LinkMediaTest, AReceiverThatStopsReadingHearsOnlyRecentSoundAndSeesNoPictureItCannotDecode) {
  auto teacher = SignIn("teacher01");
  auto stalled = SignIn("student01", 1024);  // reads nothing until told below
  Json::Value room;
  room["room_name"] = "10001";
  const int64_t channel = teacher->Call(protocol::op::kVchatCreateRoom, room)["channel_id"].asInt64();
  ASSERT_EQ(teacher->Call(protocol::op::kVchatJoinRoom, room)["code"].asInt(), 200);
  ASSERT_EQ(stalled->Call(protocol::op::kVchatJoinRoom, room)["code"].asInt(), 200);

  // A megabyte key frame is more than the system buffers of a link that
  // reads nothing: its write is still going on while what follows waits.
  ASSERT_EQ(SendPicture(teacher.get(), channel, 1, true, protocol::VideoPacket::kMaxBytes)["receivers"].asInt(), 1);
  ASSERT_EQ(SendPicture(teacher.get(), channel, 2, false, 100)["receivers"].asInt(), 1);
  // A second of sound, a packet every 100 ms.
  for (uint32_t seq = 0; seq <= 10; ++seq) {
    link_now_ms_ = seq * 100;
    ASSERT_EQ(SendSound(teacher.get(), channel, seq)["receivers"].asInt(), 1);
  }
  // The picture that waits (since 0) is over the limit now: the stalled
  // member misses this one and the sender is asked for a key frame.
  link_now_ms_ = VchatOps::kMaxPictureWaitMs + 1;
  const Json::Value skipped = SendPicture(teacher.get(), channel, 3, false, 100);
  EXPECT_EQ(skipped["receivers"].asInt(), 0);
  EXPECT_EQ(skipped["skipped"].asInt(), 1);
  bool asked = false;
  for (const Json::Value& ev : teacher->events) asked = asked || protocol::GetString(ev, "ev") == protocol::ev::kVchatKeyRequest;
  EXPECT_TRUE(asked);

  // Reading again: the sound of the last 300 ms goes between the pieces of
  // the picture being written, so it comes before that picture is whole,
  // and both ahead of the picture that waited longer.
  const int64_t read_at = link_now_ms_;
  std::vector<std::string> expected;
  for (uint32_t seq = 0; seq <= 10; ++seq) {
    if (read_at - int64_t(seq) * 100 <= OutgoingQueue::kMaxSoundWaitMs) expected.push_back("sound " + std::to_string(seq));
  }
  ASSERT_GE(expected.size(), 1u);
  expected.push_back("picture 1");
  expected.push_back("picture 2");
  std::vector<std::string> got;
  stalled->WidenReceiveBuffer();
  for (size_t i = 0; i < expected.size(); ++i) got.push_back(NextMedia(stalled.get()));
  EXPECT_EQ(got, expected);

  // Caught up, it still gets no picture that depends on the one it missed,
  // until the next key frame.
  EXPECT_EQ(SendPicture(teacher.get(), channel, 4, false, 100)["receivers"].asInt(), 0);
  EXPECT_EQ(SendPicture(teacher.get(), channel, 5, true, 100)["receivers"].asInt(), 1);
  EXPECT_EQ(SendPicture(teacher.get(), channel, 6, false, 100)["receivers"].asInt(), 1);
  EXPECT_EQ(NextMedia(stalled.get()), "picture 5");
  EXPECT_EQ(NextMedia(stalled.get()), "picture 6");
}

}  // namespace
}  // namespace localcloud
