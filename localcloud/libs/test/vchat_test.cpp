// Audio and video through vel.dll against the local service: the synthetic
// devices, a room whose two members see each other's camera (the pattern on
// the receiving side names the sender and numbers the frames), the
// blacklist, the viewer mode, shared frames instead of the camera, the
// quality's size limit, the stream's bytes at each quality and bit rate,
// a one-to-one call from invitation to hang-up, and a member whose uplink
// stalls: its microphone and camera keep their pace and end on request
// while its sends wait.
#include <winsock2.h>
#include <windows.h>

#include <mmsystem.h>

#include <gtest/gtest.h>
#include <libyuv/scale.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "localcloud/libs/include/localcloud/vel_vchat_api.h"
#include "localcloud/libs/media/i420_frame.h"
#include "localcloud/libs/test/standin_harness.h"
#include "localcloud/libs/test/tcp_relay.h"
#include "localcloud/libs/vel/vchat_pattern.h"
#include "localcloud/protocol/frame.h"

namespace localcloud::testing {
namespace {

namespace pattern = vchat_pattern;

// Every record made here carries a rising number, so tests can tell what came
// between two records of one link.
std::atomic<int64_t> g_sequence{0};
Json::Value NewRecord(const char* kind) {
  Json::Value r(Json::objectValue);
  r["kind"] = kind;
  r["seq"] = Json::Int64(++g_sequence);
  return r;
}

void VEL_CALL OnEvent(int type, int64_t channel_id, int code, const char* json, const void* ud) {
  Json::Value r = NewRecord("event");
  r["type"] = type;
  r["channel_id"] = Json::Int64(channel_id);
  r["code"] = code;
  r["json"] = ParseText(json);
  InboxOf(ud)->Add(r);
}

// The size the senders draw their camera at, when a test compares the
// pictures received with it (0: no comparison).
std::atomic<int> g_drawn_width{0}, g_drawn_height{0};

Json::Value FrameRecord(const char* kind, const char* data, uint32_t size, uint32_t width, uint32_t height,
                        const char* json) {
  Json::Value r = NewRecord(kind);
  const Json::Value about = ParseText(json);
  r["account"] = about["account"];
  r["bytes"] = about["bytes"];  // a received picture's packet
  r["at_ms"] = Json::Int64(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
  r["width"] = width;
  r["height"] = height;
  uint32_t sender = 0, counter = 0;
  const bool ok = pattern::Decode(reinterpret_cast<const uint8_t*>(data), size, static_cast<int>(width),
                                  static_cast<int>(height), &sender, &counter);
  r["decoded"] = ok;
  r["sender"] = Json::UInt(sender);
  r["counter"] = Json::UInt(counter);
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  const int drawn_w = g_drawn_width.load(), drawn_h = g_drawn_height.load();
  if (ok && size >= pattern::I420Size(w, h) && drawn_w > 0 && drawn_h > 0) {
    // Against the frame its sender drew, drawn again and scaled as sent.
    thread_local std::vector<uint8_t> drawn, scaled;
    drawn.resize(pattern::I420Size(drawn_w, drawn_h));
    scaled.resize(pattern::I420Size(w, h));
    pattern::Draw(drawn.data(), drawn_w, drawn_h, sender, counter);
    const uint8_t* du = drawn.data() + drawn_w * drawn_h;
    const uint8_t* dv = du + (drawn_w / 2) * (drawn_h / 2);
    uint8_t* su = scaled.data() + w * h;
    uint8_t* sv = su + (w / 2) * (h / 2);
    libyuv::I420Scale(drawn.data(), drawn_w, du, drawn_w / 2, dv, drawn_w / 2, drawn_w, drawn_h, scaled.data(), w,
                      su, w / 2, sv, w / 2, w, h, libyuv::kFilterBox);
    r["psnr"] = media::I420Psnr(reinterpret_cast<const uint8_t*>(data), scaled.data(), w, h);
  }
  return r;
}
void VEL_CALL OnLocalFrame(uint64_t, const char* data, uint32_t size, uint32_t width, uint32_t height,
                           const char* json, const void* ud) {
  InboxOf(ud)->Add(FrameRecord("local_frame", data, size, width, height, json));
}
void VEL_CALL OnRemoteFrame(uint64_t, const char* data, uint32_t size, uint32_t width, uint32_t height,
                            const char* json, const void* ud) {
  InboxOf(ud)->Add(FrameRecord("remote_frame", data, size, width, height, json));
}
void VEL_CALL OnStarted(int type, bool ok, const char*, const void* ud) {
  Json::Value r = NewRecord("device_started");
  r["type"] = type;
  r["ok"] = ok;
  InboxOf(ud)->Add(r);
}
void VEL_CALL OnStatus(int type, uint32_t status, const char* path, const char*, const void* ud) {
  Json::Value r = NewRecord("device_status");
  r["type"] = type;
  r["status"] = status;
  r["path"] = path ? path : "";
  InboxOf(ud)->Add(r);
}
void VEL_CALL OnCaptured(uint64_t, const char*, uint32_t, uint32_t, uint32_t, const char*, const void* ud) {
  InboxOf(ud)->Add(NewRecord("captured"));
}
void VEL_CALL OnRoom(int code, int64_t channel_id, const char*, const void* ud) {
  Json::Value r = NewRecord("room_result");
  r["code"] = code;
  r["channel_id"] = Json::Int64(channel_id);
  InboxOf(ud)->Add(r);
}
void VEL_CALL OnOpt(bool ok, int code, const char*, const void* ud) {
  Json::Value r = NewRecord("opt_result");
  r["ok"] = ok;
  r["code"] = code;
  InboxOf(ud)->Add(r);
}
void VEL_CALL OnRecord(bool ok, int code, const char* file, int64_t, const char*, const void* ud) {
  Json::Value r = NewRecord("record_result");
  r["ok"] = ok;
  r["code"] = code;
  r["file"] = file ? file : "";
  InboxOf(ud)->Add(r);
}

// One signed-in client with its audio/video callbacks registered.
class AvClient {
 public:
  // Through |link| when given (a relay), else straight to the service.
  AvClient(const std::string& user, const std::string& lesson, const std::string& link = std::string())
      : standin(user) {
    ok = standin.Init(link.empty() ? Service().link : link) && standin.SignIn(user, lesson) == 200;
    if (!ok) return;
    Fn<decltype(&vel_vchat_init)>("vel_vchat_init")("");
    Fn<decltype(&vel_vchat_set_cb_func)>("vel_vchat_set_cb_func")(OnEvent, &inbox());
    auto set_data = Fn<decltype(&vel_vchat_set_video_data_cb)>("vel_vchat_set_video_data_cb");
    set_data(true, "{\"subtype\":2}", OnLocalFrame, &inbox());
    set_data(false, "{\"subtype\":2}", OnRemoteFrame, &inbox());
  }
  ~AvClient() {
    if (ok) Fn<decltype(&vel_vchat_cleanup)>("vel_vchat_cleanup")("");
  }
  template <typename F>
  F Fn(const char* name) {
    return standin.Vel<F>(name);
  }
  Inbox& inbox() { return standin.inbox; }
  const std::string& account() { return standin.account; }
  uint32_t id() { return pattern::SenderId(standin.account); }

  void StartCamera(int width, int height) {
    const std::string ext = "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}";
    Fn<decltype(&vel_vchat_start_device)>("vel_vchat_start_device")(kVelVchatDeviceVideo, "", 50, ext.c_str(),
                                                                    OnStarted, &inbox());
  }
  // The talking tone, and the speaker that plays nowhere (the other
  // members' levels come from the sound played).
  void StartMicrophone() {
    auto start = Fn<decltype(&vel_vchat_start_device)>("vel_vchat_start_device");
    start(kVelVchatDeviceAudioIn, "velmora://audio-in/0", 50, "", OnStarted, &inbox());
    start(kVelVchatDeviceAudioOutChat, "velmora://audio-out/0", 50, "", OnStarted, &inbox());
  }
  // Creates the room unless an earlier run did, and joins it; its channel
  // (0 when the join failed).
  int64_t JoinRoom(const std::string& room) {
    size_t mark = inbox().Size();
    Fn<decltype(&vel_vchat_create_room)>("vel_vchat_create_room")(room.c_str(), "", "", OnRoom, &inbox());
    inbox().WaitForKind("room_result", kEventWaitMs, mark);
    mark = inbox().Size();
    if (!Fn<decltype(&vel_vchat_join_room)>("vel_vchat_join_room")(2, room.c_str(), "", OnRoom, &inbox())) return 0;
    const Json::Value joined = inbox().WaitForKind("room_result", kEventWaitMs, mark);
    return joined["code"].asInt() == 200 ? joined["channel_id"].asInt64() : 0;
  }
  Json::Value WaitEvent(int type, size_t from = 0) {
    return inbox().WaitFor([type](const Json::Value& r) { return r["kind"] == "event" && r["type"] == type; },
                           20000, from);
  }
  // The next remote frame from `account` numbered above `after`.
  Json::Value WaitRemoteFrame(const std::string& account, int64_t after,
                              std::function<bool(const Json::Value&)> also = nullptr) {
    return inbox().WaitFor(
        [&](const Json::Value& r) {
          return r["kind"] == "remote_frame" && r["account"] == account && r["seq"].asInt64() > after &&
                 (!also || also(r));
        },
        20000);
  }
  // The number of the first record of a kind after index `from` (-1 when none came).
  int64_t SeqOfNext(const std::string& kind, size_t from) {
    const Json::Value r = inbox().WaitForKind(kind, kEventWaitMs, from);
    return r.isNull() ? -1 : r["seq"].asInt64();
  }

  Standin standin;
  bool ok = false;
};

// Records of a kind numbered strictly between two numbers.
std::vector<Json::Value> Between(AvClient& c, const std::string& kind, int64_t after, int64_t before) {
  std::vector<Json::Value> out;
  for (const auto& r : c.inbox().All(kind)) {
    if (r["seq"].asInt64() > after && r["seq"].asInt64() < before) out.push_back(r);
  }
  return out;
}

class VelVchatTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Service().ok) << "the local service fixture is not running"; }
};

TEST_F(VelVchatTest, DevicesAreListedAtOnceAndTheCameraDrawsTheSendersPattern) {
  AvClient me("vchatdev_t", "vchatdev");
  ASSERT_TRUE(me.ok);
  struct Listing {
    int type;
    bool ok;
    size_t devices;
  } listings[] = {{kVelVchatDeviceAudioIn, true, waveInGetNumDevs() + 1u},
                  {kVelVchatDeviceAudioOut, true, waveOutGetNumDevs() + 1u},
                  {kVelVchatDeviceAudioOutChat, true, 0}, {kVelVchatDeviceVideo, true, 0}, {9, false, 0}};
  for (const auto& l : listings) {
    struct Got {
      bool called = false, ok = false;
      Json::Value list;
    } got;
    me.Fn<decltype(&vel_vchat_enum_device_devpath)>("vel_vchat_enum_device_devpath")(
        l.type, "",
        [](bool ok, int, const char* json, const void* ud) {
          auto* g = static_cast<Got*>(const_cast<void*>(ud));
          g->called = true;
          g->ok = ok;
          g->list = ParseText(json);
        },
        &got);
    ASSERT_TRUE(got.called) << "type " << l.type << " must be answered inside the call";
    EXPECT_EQ(got.ok, l.ok) << l.type;
    if (l.type == kVelVchatDeviceVideo) {
      // The system's cameras (none under Wine), then the synthetic one.
      ASSERT_GE(got.list.size(), 1u);
      EXPECT_EQ(got.list[got.list.size() - 1]["path"].asString(), "velmora://video-in/0");
      continue;
    }
    EXPECT_EQ(got.list.size(), l.devices) << l.type;
    if (l.devices) {
      EXPECT_FALSE(got.list[0]["path"].asString().empty());
    }
  }

  const size_t mark = me.inbox().Size();
  me.StartCamera(320, 240);
  me.Fn<decltype(&vel_vchat_add_device_status_cb)>("vel_vchat_add_device_status_cb")(kVelVchatDeviceVideo, OnStatus,
                                                                                    &me.inbox());
  EXPECT_TRUE(me.inbox().WaitForKind("device_started", kEventWaitMs, mark)["ok"].asBool());
  EXPECT_EQ(me.inbox().WaitForKind("device_status", kEventWaitMs, mark)["status"].asInt(), kVelVchatDeviceStarted);
  const auto frames = me.inbox().WaitForCount("local_frame", 5, kEventWaitMs);
  ASSERT_GE(frames.size(), 5u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i]["width"].asInt(), 320);
    EXPECT_EQ(frames[i]["height"].asInt(), 240);
    ASSERT_TRUE(frames[i]["decoded"].asBool());
    EXPECT_EQ(frames[i]["sender"].asUInt(), me.id());
    if (i > 0) {
      EXPECT_GT(frames[i]["counter"].asUInt(), frames[i - 1]["counter"].asUInt());
    }
  }

  const size_t before_end = me.inbox().Size();
  me.Fn<decltype(&vel_vchat_end_device)>("vel_vchat_end_device")(kVelVchatDeviceVideo, "");
  EXPECT_EQ(me.inbox().WaitForKind("device_status", kEventWaitMs, before_end)["status"].asInt(), kVelVchatDeviceEnded);

  // A device that does not exist fails to start; without a call there is
  // nothing to record.
  const size_t before_bad = me.inbox().Size();
  me.Fn<decltype(&vel_vchat_start_device)>("vel_vchat_start_device")(kVelVchatDeviceVideo, "no-such-camera", 15, "",
                                                                    OnStarted, &me.inbox());
  const Json::Value bad = me.inbox().WaitForKind("device_started", kEventWaitMs, before_bad);
  ASSERT_FALSE(bad.isNull());
  EXPECT_FALSE(bad["ok"].asBool());
  me.Fn<decltype(&vel_vchat_start_record)>("vel_vchat_start_record")("C:\\call.mp4", "", OnRecord, &me.inbox());
  const Json::Value record = me.inbox().WaitForKind("record_result");
  EXPECT_FALSE(record["ok"].asBool());
  EXPECT_EQ(record["code"].asInt(), 404);
  EXPECT_EQ(record["file"].asString(), "C:\\call.mp4");
}

TEST_F(VelVchatTest, TwoMembersOfARoomReceiveEachOthersCameraInOrder) {
  const TestLesson lesson = LessonOf("vchatroom");
  AvClient teacher(lesson.teacher, lesson.id);
  AvClient student(lesson.student, lesson.id);
  ASSERT_TRUE(teacher.ok && student.ok);
  const std::string room = std::to_string(lesson.room_id);
  auto create = teacher.Fn<decltype(&vel_vchat_create_room)>("vel_vchat_create_room");
  create(room.c_str(), "", "", OnRoom, &teacher.inbox());
  // 417 when an earlier run against the same service made the room already.
  const int created = teacher.inbox().WaitForKind("room_result")["code"].asInt();
  ASSERT_TRUE(created == 200 || created == 417) << created;
  size_t mark = teacher.inbox().Size();
  create(room.c_str(), "", "", OnRoom, &teacher.inbox());
  EXPECT_EQ(teacher.inbox().WaitForKind("room_result", kEventWaitMs, mark)["code"].asInt(), 417);

  mark = teacher.inbox().Size();
  ASSERT_TRUE(teacher.Fn<decltype(&vel_vchat_join_room)>("vel_vchat_join_room")(2, room.c_str(), "", OnRoom,
                                                                                &teacher.inbox()));
  const Json::Value joined = teacher.inbox().WaitForKind("room_result", kEventWaitMs, mark);
  ASSERT_EQ(joined["code"].asInt(), 200);
  const int64_t channel = joined["channel_id"].asInt64();
  EXPECT_EQ(teacher.WaitEvent(kVelVchatEventConnect, mark)["code"].asInt(), 200);
  // One session at a time.
  EXPECT_FALSE(teacher.Fn<decltype(&vel_vchat_join_room)>("vel_vchat_join_room")(2, room.c_str(), "", OnRoom,
                                                                                 &teacher.inbox()));
  ASSERT_TRUE(student.Fn<decltype(&vel_vchat_join_room)>("vel_vchat_join_room")(2, room.c_str(), "", OnRoom,
                                                                                &student.inbox()));
  EXPECT_EQ(student.inbox().WaitForKind("room_result")["channel_id"].asInt64(), channel);
  const Json::Value teacher_present = student.WaitEvent(kVelVchatEventMember);
  EXPECT_EQ(teacher_present["code"].asInt(), 0);
  EXPECT_EQ(teacher_present["json"]["uid"].asString(), teacher.account());
  const Json::Value student_came = teacher.WaitEvent(kVelVchatEventMember, mark);
  EXPECT_EQ(student_came["code"].asInt(), 0);
  EXPECT_EQ(student_came["json"]["uid"].asString(), student.account());

  for (AvClient* c : {&teacher, &student}) {
    c->StartCamera(320, 240);
    c->StartMicrophone();
  }
  // Each side decodes the other's pattern: the sender, and rising numbers.
  for (auto [receiver, sender] : {std::pair{&teacher, &student}, std::pair{&student, &teacher}}) {
    std::vector<Json::Value> got;
    int64_t after = 0;
    for (int i = 0; i < 5; ++i) {
      const Json::Value f = receiver->WaitRemoteFrame(sender->account(), after);
      ASSERT_FALSE(f.isNull()) << "frame " << i << " from " << sender->account();
      got.push_back(f);
      after = f["seq"].asInt64();
    }
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_TRUE(got[i]["decoded"].asBool());
      EXPECT_EQ(got[i]["sender"].asUInt(), sender->id());
      EXPECT_EQ(got[i]["width"].asInt(), 320);
      if (i > 0) {
        EXPECT_GT(got[i]["counter"].asUInt(), got[i - 1]["counter"].asUInt());
      }
    }
  }
  // The other member's microphone shows in the volume events.
  const Json::Value volume = teacher.inbox().WaitFor([&](const Json::Value& r) {
    if (r["kind"] != "event" || r["type"] != kVelVchatEventVolume) return false;
    for (const auto& m : r["json"]["audio_volume"]["receiver"]) {
      if (m["uid"] == student.account() && m["status"].asInt() > 0) return true;
    }
    return false;
  }, kEventWaitMs);
  EXPECT_FALSE(volume.isNull());

  // Between the blacklist's result and its removal's result no frame of the
  // student reaches the teacher, although the student keeps sending.
  auto blacklist = teacher.Fn<decltype(&vel_vchat_set_member_in_blacklist)>("vel_vchat_set_member_in_blacklist");
  auto captured_beyond = [&](uint32_t count) {
    const uint32_t now = student.inbox().All("local_frame").back()["counter"].asUInt();
    return !student.inbox().WaitFor([&](const Json::Value& r) {
      return r["kind"] == "local_frame" && r["counter"].asUInt() >= now + count;
    }, kEventWaitMs).isNull();
  };
  mark = teacher.inbox().Size();
  blacklist(student.account().c_str(), true, false, "", OnOpt, &teacher.inbox());
  const int64_t added = teacher.SeqOfNext("opt_result", mark);
  ASSERT_GE(added, 0);
  ASSERT_TRUE(captured_beyond(10));
  mark = teacher.inbox().Size();
  blacklist(student.account().c_str(), false, false, "", OnOpt, &teacher.inbox());
  const int64_t removed = teacher.SeqOfNext("opt_result", mark);
  ASSERT_GT(removed, added);
  EXPECT_TRUE(Between(teacher, "remote_frame", added, removed).empty());
  EXPECT_FALSE(teacher.WaitRemoteFrame(student.account(), removed).isNull());

  // Shared frames replace the camera: once the first arrives, no camera frame follows.
  teacher.Fn<decltype(&vel_vchat_set_custom_data)>("vel_vchat_set_custom_data")(false, true, "", nullptr, nullptr);
  auto custom = teacher.Fn<decltype(&vel_vchat_custom_video_data)>("vel_vchat_custom_video_data");
  const uint32_t shared_id = 0xC0FFEEu;
  std::vector<uint8_t> shared(pattern::I420Size(640, 360));
  auto shared_frames = [&] {
    std::vector<Json::Value> out;
    for (const auto& r : student.inbox().All("remote_frame")) {
      if (r["sender"].asUInt() == shared_id) out.push_back(r);
    }
    return out;
  };
  for (uint32_t n = 0; n < 400 && shared_frames().size() < 8; ++n) {
    pattern::Draw(shared.data(), 640, 360, shared_id, n);
    EXPECT_TRUE(custom(0, reinterpret_cast<const char*>(shared.data()), static_cast<uint32_t>(shared.size()), 640,
                       360, nullptr));
    // Paces the sender like a capture timer.
    student.inbox().WaitFor([](const Json::Value&) { return false; }, 50);
  }
  const auto shared_seen = shared_frames();
  ASSERT_GE(shared_seen.size(), 8u);
  const int64_t first_shared = shared_seen.front()["seq"].asInt64();
  for (const auto& f : Between(student, "remote_frame", first_shared - 1, INT64_MAX)) {
    if (f["account"] != teacher.account()) continue;
    EXPECT_EQ(f["sender"].asUInt(), shared_id);
    EXPECT_EQ(f["width"].asInt(), 640);
  }
  teacher.Fn<decltype(&vel_vchat_set_custom_data)>("vel_vchat_set_custom_data")(false, false, "", nullptr, nullptr);
  EXPECT_FALSE(custom(0, reinterpret_cast<const char*>(shared.data()), static_cast<uint32_t>(shared.size()), 640, 360,
                      nullptr));

  // The quality caps the size sent; the pattern still reads after scaling.
  student.Fn<decltype(&vel_vchat_set_video_quality)>("vel_vchat_set_video_quality")(1, "", nullptr, nullptr);
  const Json::Value small =
      teacher.WaitRemoteFrame(student.account(), 0, [](const Json::Value& r) { return r["width"].asInt() == 176; });
  ASSERT_FALSE(small.isNull());
  EXPECT_EQ(small["height"].asInt(), 132);
  EXPECT_TRUE(small["decoded"].asBool());
  EXPECT_EQ(small["sender"].asUInt(), student.id());

  // A viewer sends nothing: between two controls of the student (which keep
  // their order with its frames) no frame of it arrives that it took after
  // it became a viewer. (Pictures sent before may still show there: each
  // waits for the sound taken with it to play.)
  student.Fn<decltype(&vel_vchat_set_viewer_mode)>("vel_vchat_set_viewer_mode")(true);
  // Every frame it sent was given to its own frame callback by now.
  const uint32_t last_sent = student.inbox().All("local_frame").back()["counter"].asUInt();
  auto control = student.Fn<decltype(&vel_vchat_control)>("vel_vchat_control");
  mark = teacher.inbox().Size();
  ASSERT_TRUE(control(channel, 1, "", nullptr));
  const Json::Value first_control = teacher.WaitEvent(kVelVchatEventControl, mark);
  ASSERT_FALSE(first_control.isNull());
  ASSERT_TRUE(captured_beyond(10));
  mark = teacher.inbox().Size();
  ASSERT_TRUE(control(channel, 2, "", nullptr));
  const Json::Value second_control = teacher.WaitEvent(kVelVchatEventControl, mark);
  ASSERT_FALSE(second_control.isNull());
  EXPECT_EQ(second_control["json"]["type"].asInt(), 2);
  for (const auto& f :
       Between(teacher, "remote_frame", first_control["seq"].asInt64(), second_control["seq"].asInt64())) {
    EXPECT_LE(f["counter"].asUInt(), last_sent);
  }

  // Leaving is announced.
  mark = teacher.inbox().Size();
  student.Fn<decltype(&vel_vchat_end)>("vel_vchat_end")("{\"session_id\":\"room\"}");
  const Json::Value left = teacher.inbox().WaitFor([&](const Json::Value& r) {
    return r["kind"] == "event" && r["type"] == kVelVchatEventMember && r["code"] == 1;
  }, kEventWaitMs, mark);
  EXPECT_EQ(left["json"]["uid"].asString(), student.account());
}

// The teacher makes the lesson's room (or finds it made by an earlier run)
// and both join it; the channel id, 0 when a step failed.
int64_t MeetInRoom(AvClient& teacher, AvClient& student, const std::string& room) {
  teacher.Fn<decltype(&vel_vchat_create_room)>("vel_vchat_create_room")(room.c_str(), "", "", OnRoom,
                                                                        &teacher.inbox());
  const int created = teacher.inbox().WaitForKind("room_result")["code"].asInt();
  if (created != 200 && created != 417) return 0;
  int64_t channel = 0;
  for (AvClient* c : {&teacher, &student}) {
    const size_t mark = c->inbox().Size();
    if (!c->Fn<decltype(&vel_vchat_join_room)>("vel_vchat_join_room")(2, room.c_str(), "", OnRoom, &c->inbox()))
      return 0;
    const Json::Value joined = c->inbox().WaitForKind("room_result", kEventWaitMs, mark);
    if (joined["code"].asInt() != 200) return 0;
    channel = joined["channel_id"].asInt64();
  }
  // The teacher knows the student as a member once it heard of it.
  return teacher.WaitEvent(kVelVchatEventMember)["json"]["uid"] == student.account() ? channel : 0;
}

// What the quality and the bit rate make of a 640x480 camera, counted from
// the packets the receiver gets: the size it decodes, and the bytes per
// frame as kbit/s at the camera's 15 frames a second. Each lower setting
// sends less, no setting much more than its target, and every picture reads.
TEST_F(VelVchatTest, LowerQualityOrBitrateSendsFewerBytesThatStillDecode) {
  const TestLesson lesson = LessonOf("vchatrate");
  AvClient teacher(lesson.teacher, lesson.id);
  AvClient student(lesson.student, lesson.id);
  ASSERT_TRUE(teacher.ok && student.ok);
  ASSERT_NE(MeetInRoom(teacher, student, std::to_string(lesson.room_id)), 0);
  teacher.StartCamera(640, 480);
  g_drawn_width = 640;
  g_drawn_height = 480;

  struct Setting {
    const char* name;
    int quality;
    int bitrate;  // 0: the size's own
    int width, height;
    double target_kbps;
  } settings[] = {
      {"quality 4 (the class's), own rate", 4, 0, 640, 480, 461},
      {"quality 4 at 150 kbit/s", 4, 150000, 640, 480, 150},
      {"quality 2, own rate", 2, 0, 352, 264, 139},
      {"quality 1, own rate", 1, 0, 176, 132, 50},
  };
  // Frames let pass after a change (the encoder's rate settles within its
  // one-second buffer), then frames counted. The rate is over the time they
  // took: a busy machine's camera draws fewer than 15 a second, and the
  // encoder gives each of them more of its budget.
  const int kSettle = 15, kCounted = 30;
  std::map<std::string, double> kbps;
  for (const Setting& setting : settings) {
    teacher.Fn<decltype(&vel_vchat_set_video_quality)>("vel_vchat_set_video_quality")(setting.quality, "", nullptr,
                                                                                     nullptr);
    teacher.Fn<decltype(&vel_vchat_set_video_bitrate)>("vel_vchat_set_video_bitrate")(setting.bitrate, "", nullptr,
                                                                                     nullptr);
    int64_t after = g_sequence.load();  // frames from now on
    auto of_size = [&](const Json::Value& r) {
      return r["width"].asInt() == setting.width && r["height"].asInt() == setting.height;
    };
    uint64_t bytes = 0;
    double psnr = 0;
    int64_t counted_from_ms = 0, counted_to_ms = 0;
    for (int i = 0; i < kSettle + kCounted; ++i) {
      const Json::Value f = student.WaitRemoteFrame(teacher.account(), after, of_size);
      ASSERT_FALSE(f.isNull()) << setting.name << ": frame " << i;
      ASSERT_TRUE(f["decoded"].asBool()) << setting.name;
      EXPECT_EQ(f["sender"].asUInt(), teacher.id());
      after = f["seq"].asInt64();
      if (i == kSettle - 1) counted_from_ms = f["at_ms"].asInt64();
      if (i >= kSettle) {
        bytes += f["bytes"].asUInt64();
        psnr += f["psnr"].asDouble() / kCounted;
        counted_to_ms = f["at_ms"].asInt64();
      }
    }
    // Never above the frames' own rate: frames that came in a burst after a
    // stall took no less time to send than 15 a second gives them.
    const double seconds = std::max<int64_t>(counted_to_ms - counted_from_ms, kCounted * 1000 / 15) / 1000.0;
    kbps[setting.name] = bytes * 8.0 / seconds / 1000;
    std::printf("%s: %dx%d, %.0f kbit/s at 15 fps (target %.0f), PSNR against the pattern drawn and scaled as sent "
                "%.1f dB\n",
                setting.name, setting.width, setting.height, kbps[setting.name], setting.target_kbps, psnr);
    EXPECT_LE(kbps[setting.name], setting.target_kbps * 1.3) << setting.name;
    EXPECT_GE(psnr, 32.0) << setting.name;
  }
  EXPECT_LT(kbps[settings[1].name], kbps[settings[0].name]);
  EXPECT_LT(kbps[settings[2].name], kbps[settings[0].name]);
  EXPECT_LT(kbps[settings[3].name], kbps[settings[2].name]);
  g_drawn_width = g_drawn_height = 0;
}

TEST_F(VelVchatTest, OneToOneCallFromInvitationToHangUp) {
  const TestLesson lesson = LessonOf("vchatcall");
  AvClient caller(lesson.teacher, lesson.id);
  AvClient callee(lesson.student, lesson.id);
  ASSERT_TRUE(caller.ok && callee.ok);
  auto start = caller.Fn<decltype(&vel_vchat_start)>("vel_vchat_start");
  const std::string ext = "{\"session_id\":\"" + callee.account() + "\",\"uids\":[\"" + callee.account() + "\"]}";
  ASSERT_TRUE(start(2, "", "", ext.c_str(), nullptr));
  EXPECT_FALSE(start(2, "", "", ext.c_str(), nullptr));  // one session at a time
  const Json::Value started = caller.WaitEvent(kVelVchatEventStartResult);
  ASSERT_EQ(started["code"].asInt(), 200);
  const int64_t channel = started["channel_id"].asInt64();
  const Json::Value invite = callee.WaitEvent(kVelVchatEventInvite);
  ASSERT_EQ(invite["channel_id"].asInt64(), channel);
  EXPECT_EQ(invite["json"]["uid"].asString(), caller.account());
  EXPECT_EQ(invite["json"]["type"].asInt(), 2);

  ASSERT_TRUE(callee.Fn<decltype(&vel_vchat_control)>("vel_vchat_control")(channel, 12, "", nullptr));
  EXPECT_EQ(caller.WaitEvent(kVelVchatEventControl)["json"]["type"].asInt(), 12);
  ASSERT_TRUE(callee.Fn<decltype(&vel_vchat_callee_ack)>("vel_vchat_callee_ack")(channel, true, "", nullptr));
  const Json::Value acked = callee.WaitEvent(kVelVchatEventAckResult);
  EXPECT_EQ(acked["code"].asInt(), 200);
  EXPECT_EQ(acked["json"]["accept"].asInt(), 1);
  EXPECT_EQ(callee.WaitEvent(kVelVchatEventConnect)["code"].asInt(), 200);
  EXPECT_EQ(callee.WaitEvent(kVelVchatEventMember)["json"]["uid"].asString(), caller.account());
  EXPECT_EQ(caller.WaitEvent(kVelVchatEventPeerAnswer)["json"]["accept"].asInt(), 1);
  EXPECT_EQ(caller.WaitEvent(kVelVchatEventConnect)["code"].asInt(), 200);
  EXPECT_EQ(caller.WaitEvent(kVelVchatEventMember)["json"]["uid"].asString(), callee.account());

  caller.StartCamera(160, 120);
  callee.StartCamera(160, 120);
  const Json::Value to_callee = callee.WaitRemoteFrame(caller.account(), 0);
  ASSERT_FALSE(to_callee.isNull());
  EXPECT_EQ(to_callee["sender"].asUInt(), caller.id());
  EXPECT_EQ(caller.WaitRemoteFrame(callee.account(), 0)["sender"].asUInt(), callee.id());

  // The caller records; a second start is refused; ending the call ends
  // the recording, reported with the time recorded.
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring file = std::wstring(temp) + L"vchatcall " + std::to_wstring(::GetCurrentProcessId()) + L".mp4";
  std::string file_utf8(file.size() * 3, '\0');
  file_utf8.resize(::WideCharToMultiByte(CP_UTF8, 0, file.c_str(), static_cast<int>(file.size()), &file_utf8[0],
                                         static_cast<int>(file_utf8.size()), nullptr, nullptr));
  auto start_record = caller.Fn<decltype(&vel_vchat_start_record)>("vel_vchat_start_record");
  const size_t before_record = caller.inbox().Size();
  start_record(file_utf8.c_str(), "", OnRecord, &caller.inbox());
  const Json::Value recording = caller.inbox().WaitForKind("record_result", kEventWaitMs, before_record);
  EXPECT_TRUE(recording["ok"].asBool());
  EXPECT_EQ(recording["file"].asString(), file_utf8);
  const Json::Value record_started = caller.WaitEvent(kVelVchatEventRecord, before_record);
  EXPECT_EQ(record_started["json"]["mp4_start"]["mp4_file"].asString(), file_utf8);
  const size_t before_second = caller.inbox().Size();
  start_record(file_utf8.c_str(), "", OnRecord, &caller.inbox());
  EXPECT_EQ(caller.inbox().WaitForKind("record_result", kEventWaitMs, before_second)["code"].asInt(), 417);
  ::Sleep(1500);
  const size_t before_end = caller.inbox().Size();
  caller.Fn<decltype(&vel_vchat_end)>("vel_vchat_end")("");
  const Json::Value closed = caller.WaitEvent(kVelVchatEventRecord, before_end)["json"]["mp4_close"];
  EXPECT_EQ(closed["mp4_file"].asString(), file_utf8);
  EXPECT_EQ(closed["status"].asInt(), 0);
  EXPECT_GE(closed["time"].asInt64(), 1400);
  WIN32_FILE_ATTRIBUTE_DATA attributes = {};
  ASSERT_TRUE(::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &attributes));
  EXPECT_GT(attributes.nFileSizeLow, 4096u);
  ::DeleteFileW(file.c_str());
  const size_t before_stop = caller.inbox().Size();
  caller.Fn<decltype(&vel_vchat_stop_record)>("vel_vchat_stop_record")("", OnRecord, &caller.inbox());
  EXPECT_EQ(caller.inbox().WaitForKind("record_result", kEventWaitMs, before_stop)["code"].asInt(), 404);

  const Json::Value hung_up = callee.WaitEvent(kVelVchatEventHangup);
  EXPECT_EQ(hung_up["channel_id"].asInt64(), channel);
  EXPECT_EQ(hung_up["json"]["uid"].asString(), caller.account());

  // A refused call ends with the refusal at the caller.
  const size_t mark = caller.inbox().Size();
  const size_t callee_mark = callee.inbox().Size();
  ASSERT_TRUE(start(1, "", "", ext.c_str(), nullptr));
  const int64_t second = callee.WaitEvent(kVelVchatEventInvite, callee_mark)["channel_id"].asInt64();
  ASSERT_TRUE(callee.Fn<decltype(&vel_vchat_callee_ack)>("vel_vchat_callee_ack")(second, false, "", nullptr));
  const Json::Value refused = caller.WaitEvent(kVelVchatEventPeerAnswer, mark);
  EXPECT_EQ(refused["channel_id"].asInt64(), second);
  EXPECT_EQ(refused["json"]["accept"].asInt(), 0);
  EXPECT_TRUE(start(2, "", "", ext.c_str(), nullptr));  // the refusal ended the session
}

// A member whose uplink stalls (the relay holds what it sends): its
// microphone keeps handing on its 20 ms frames and its camera its pictures,
// because only the send queue's thread waits for the link; ending both
// while a send waits ends them at once; and once the link moves again the
// other member gets its pictures again.
TEST_F(VelVchatTest, AStalledUplinkHoldsNeitherTheCaptureNorTheEndingOfDevices) {
  const TestLesson lesson = LessonOf("vchatslow");
  TcpRelay relay(Service().link);
  AvClient teacher(lesson.teacher, lesson.id, relay.address());
  AvClient student(lesson.student, lesson.id);
  ASSERT_TRUE(teacher.ok && student.ok);
  const std::string room = std::to_string(lesson.room_id);
  const int64_t channel = teacher.JoinRoom(room);
  ASSERT_NE(channel, 0);
  ASSERT_EQ(student.JoinRoom(room), channel);
  ASSERT_FALSE(teacher.WaitEvent(kVelVchatEventMember).isNull());
  teacher.Fn<decltype(&vel_vchat_set_audio_data_cb)>("vel_vchat_set_audio_data_cb")(true, "", OnCaptured,
                                                                                    &teacher.inbox());
  auto add_status = teacher.Fn<decltype(&vel_vchat_add_device_status_cb)>("vel_vchat_add_device_status_cb");
  for (int type : {kVelVchatDeviceAudioIn, kVelVchatDeviceVideo}) add_status(type, OnStatus, &teacher.inbox());
  // Large pictures: a key frame alone fills what the held relay takes in.
  teacher.StartCamera(640, 480);
  teacher.StartMicrophone();
  ASSERT_FALSE(student.WaitRemoteFrame(teacher.account(), 0).isNull());

  relay.HoldUplink();
  const size_t captured = teacher.inbox().All("captured").size();
  const size_t pictures = teacher.inbox().All("local_frame").size();
  // Five seconds of sound and two of pictures, far beyond what the send
  // queue and the link hold: a capture thread that waited on the link would
  // stop short of them.
  EXPECT_GE(teacher.inbox().WaitForCount("captured", captured + 250).size(), captured + 250);
  EXPECT_GE(teacher.inbox().WaitForCount("local_frame", pictures + 30).size(), pictures + 30);
  const size_t ending = teacher.inbox().Size();
  auto end_device = teacher.Fn<decltype(&vel_vchat_end_device)>("vel_vchat_end_device");
  end_device(kVelVchatDeviceAudioIn, "");
  end_device(kVelVchatDeviceVideo, "");
  for (int type : {kVelVchatDeviceAudioIn, kVelVchatDeviceVideo}) {
    const Json::Value ended = teacher.inbox().WaitForDeviceStatus(type, kVelVchatDeviceEnded, ending);
    EXPECT_FALSE(ended.isNull()) << "device " << type;
  }

  relay.ReleaseUplink();
  const int64_t released = NewRecord("released")["seq"].asInt64();
  teacher.StartCamera(640, 480);
  EXPECT_FALSE(student.WaitRemoteFrame(teacher.account(), released).isNull());
}

}  // namespace
}  // namespace localcloud::testing
