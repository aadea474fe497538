// A hub over a store in a temporary folder, fake links that record what the
// service pushes, and shortcuts for the usual steps of a test (lesson login,
// sign-in, room entry).
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/service/hub.h"
#include "localcloud/service/seed.h"
#include "localcloud/service/store.h"
#include "localcloud/service/web_api.h"

namespace localcloud::testing {

// Acknowledges the batches of offline delivery as the libraries do, unless
// told not to (auto_ack false), once the hub is done with the current frame.
// A link that goes away while its service runs is closed there, as the link
// server does; one that outlived a restart of the service is not.
class FakePeer : public Peer {
 public:
  FakePeer() { All().insert(this); }
  ~FakePeer() override {
    if (LinkCloser() && !outlived_its_service) LinkCloser()(this);
    All().erase(this);
  }
  FakePeer(const FakePeer&) = delete;
  FakePeer& operator=(const FakePeer&) = delete;
  static std::set<FakePeer*>& All() {
    static std::set<FakePeer*> peers;
    return peers;
  }
  // What the running service does when a link closes; empty while none runs.
  static std::function<void(FakePeer*)>& LinkCloser() {
    static std::function<void(FakePeer*)> closer;
    return closer;
  }

  void Send(std::shared_ptr<const std::string> frame) override {
    largest_frame = std::max(largest_frame, frame->size());
    protocol::FrameReader reader;
    reader.Feed(frame->data(), frame->size());
    protocol::Frame f;
    EXPECT_EQ(reader.Next(&f), protocol::FrameReader::Result::kFrame);
    received.push_back(f.json);
    if (f.json.isMember("ack")) pending_acks.push_back(f.json["ack"].asInt64());
  }
  void Close() override { closed = true; }
  std::string Address() const override { return address; }

  // Pushed events with this name, in order.
  std::vector<Json::Value> Events(const std::string& name) const {
    std::vector<Json::Value> out;
    for (const auto& v : received) {
      if (v.isMember("ev") && v["ev"].asString() == name) out.push_back(v);
    }
    return out;
  }
  std::vector<int> NoticeIds() const {
    std::vector<int> ids;
    for (const auto& ev : Events(protocol::ev::kChatroomNotification)) {
      Json::Value n;
      protocol::ParseJson(ev["msg"]["msg_attach"].asString(), &n);
      ids.push_back(n["id"].asInt());
    }
    return ids;
  }

  std::vector<Json::Value> received;
  bool closed = false;
  std::string address;  // what the hub sees as the far end
  size_t largest_frame = 0;  // in bytes, as encoded
  bool auto_ack = true;
  std::vector<int64_t> pending_acks;
  bool outlived_its_service = false;
};

// Work that other threads post to the hub's thread (HubConfig::post_to_hub),
// kept until the test runs it.
class PostedWork {
 public:
  std::function<void(std::function<void()>)> Poster() {
    return [this](std::function<void()> task) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
      }
      cv_.notify_all();
    };
  }
  // Runs the next piece, waiting up to a minute for it; false when none came.
  bool RunNext() {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!cv_.wait_for(lock, std::chrono::seconds(60), [this] { return !tasks_.empty(); })) return false;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
};

// The JSON body of a web API reply.
inline Json::Value Body(const HttpReply& reply) {
  Json::Value v;
  EXPECT_TRUE(protocol::ParseJson(reply.body, &v)) << reply.body;
  return v;
}

class HubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("localcloud-test-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    Open();
  }
  void TearDown() override {
    Close();
    std::filesystem::remove_all(dir_);
  }

  // Opens (or re-opens, as after a restart) the service's state.
  void Open() {
    store_ = std::make_unique<Store>((dir_ / "db.sqlite").string());
    const SeedResult seed = ApplySeedFile(VELCLOUD_DEFAULT_SEED, store_.get());
    app_key_ = seed.app_key;
    HubConfig config{app_key_, "127.0.0.1:1", [this] { return now_ms_; }};
    config.app_secret = seed.app_secret;
    hub_ = std::make_unique<Hub>(store_.get(), config);
    api_ = std::make_unique<WebApi>(hub_.get());
    FakePeer::LinkCloser() = [this](FakePeer* peer) {
      if (hub_) hub_->OnClosed(peer);
    };
  }
  void Close() {
    FakePeer::LinkCloser() = nullptr;
    for (FakePeer* peer : FakePeer::All()) peer->outlived_its_service = true;
    api_.reset();
    hub_.reset();
    store_.reset();
  }

  // A request with just its operation, for a test to fill in.
  static Json::Value Req(const char* op) {
    Json::Value v;
    v["op"] = op;
    return v;
  }

  // Sends `req` as operation `op` from `peer`; the reply.
  Json::Value Op(FakePeer* peer, const char* op, Json::Value req = Json::Value(Json::objectValue)) {
    req["op"] = op;
    return Call(peer, req);
  }

  Json::Value Call(FakePeer* peer, Json::Value req) {
    const int64_t sn = ++sn_;
    req["sn"] = sn;
    protocol::Frame frame;
    frame.json = req;
    hub_->OnFrame(peer, frame);
    DrainAcks();
    for (auto it = peer->received.rbegin(); it != peer->received.rend(); ++it) {
      if (it->isMember("re") && (*it)["re"].asInt64() == sn) return *it;
    }
    ADD_FAILURE() << "no reply";
    return Json::Value();
  }

  // Acknowledges what the links that do so were sent, until nothing more comes.
  void DrainAcks() {
    for (bool again = true; again;) {
      again = false;
      for (FakePeer* peer : FakePeer::All()) {
        if (!peer->auto_ack || peer->closed || peer->pending_acks.empty()) continue;
        protocol::Frame ack;
        ack.json["op"] = protocol::op::kAck;
        ack.json["sn"] = ++sn_;
        ack.json["ack"] = Json::Int64(peer->pending_acks.front());
        peer->pending_acks.erase(peer->pending_acks.begin());
        hub_->OnFrame(peer, ack);
        again = true;
        break;
      }
    }
  }

  Json::Value LessonLogin(const std::string& user, const std::string& password, const std::string& lesson) {
    Json::Value body;
    body["class_lesson_id"] = lesson;
    body["creator"] = "";
    body["password"] = password;
    body["username"] = user;
    Json::Value reply;
    protocol::ParseJson(api_->LessonLogin(app_key_, protocol::ToCompactJson(body), false).body, &reply);
    if (reply["RST"].asBool()) tokens_[reply["ACCID"].asString()] = reply["TOKEN"].asString();
    return reply;
  }

  // The Authorization header of the web requests an account signs with: its
  // newest lesson login's token (a lesson login of its own when it has none).
  std::string Bearer(const std::string& accid, const std::string& lesson = "1001") {
    if (!tokens_.count(accid)) LessonLogin(accid, "velmora01", lesson);
    return "Bearer " + tokens_[accid];
  }

  // Lesson login and sign-in of a client link.
  std::unique_ptr<FakePeer> SignIn(const std::string& user, const std::string& lesson = "1001") {
    const Json::Value login = LessonLogin(user, "velmora01", lesson);
    EXPECT_TRUE(login["RST"].asBool()) << user;
    auto peer = std::make_unique<FakePeer>();
    Json::Value req;
    req["op"] = protocol::op::kLogin;
    req["app_key"] = app_key_;
    req["accid"] = login["ACCID"];
    req["token"] = login["TOKEN"];
    EXPECT_EQ(Call(peer.get(), req)["code"].asInt(), 200);
    return peer;
  }

  // Asks for entry data on a client link and enters with a new room link.
  std::unique_ptr<FakePeer> EnterRoom(FakePeer* client, int64_t room_id, int expected = 200) {
    Json::Value req;
    req["op"] = protocol::op::kChatroomRequestEnter;
    req["room_id"] = Json::Int64(room_id);
    const Json::Value entry = Call(client, req);
    EXPECT_EQ(entry["code"].asInt(), 200);
    auto member = std::make_unique<FakePeer>();
    Json::Value enter;
    enter["op"] = protocol::op::kChatroomEnter;
    enter["room_id"] = Json::Int64(room_id);
    enter["entry"] = entry["entry"];
    EXPECT_EQ(Call(member.get(), enter)["code"].asInt(), expected);
    return member;
  }

  Json::Value SendText(FakePeer* member, const std::string& text) {
    Json::Value req;
    req["op"] = protocol::op::kChatroomSend;
    req["msg"]["msg_type"] = 0;
    req["msg"]["msg_attach"] = text;
    req["msg"]["client_msg_id"] = "id-" + std::to_string(++msg_counter_);
    return Call(member, req);
  }

  std::filesystem::path dir_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Hub> hub_;
  std::unique_ptr<WebApi> api_;
  std::string app_key_;
  std::map<std::string, std::string> tokens_;  // each account's newest lesson token
  int64_t now_ms_ = 1700000000000;
  int64_t sn_ = 0;
  int msg_counter_ = 0;
};

}  // namespace localcloud::testing
