// A hostile member in a class: the teacher and a student of lesson
// "hhostile" are driven clients with the sound rig's devices, and a third
// member, granted the right to speak like any student, sends its media
// through a link written by hand: numbers that walk backwards, jump, wrap
// around and repeat, bursts far beyond its allowance, packets too large or
// cut short and headers full of garbage, sound and pictures alike. Meanwhile
// the teacher speaks. The student still hears the teacher's words during
// and after the attack, nobody's memory grows beyond a margin, the service
// refuses what goes beyond the member's allowance, and nobody crashes.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/test/driven/client_copy.h"
#include "app/test/driven/remote_client.h"
#include "app/test/driven/sound_rig.h"
#include "gui/chatroom/test/classroom_peer.h"
#include "gui/chatroom/test/classroom_process_support.h"
#include "localcloud/libs/media/opus_voice.h"
#include "localcloud/libs/media/video_sender.h"
#include "localcloud/libs/test/raw_link.h"
#include "localcloud/protocol/audio_packet.h"
#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/protocol/video_packet.h"

namespace vel_chatroom {
namespace {

using app_test::HeardPhrase;
using app_test::RemoteClient;
using app_test::RemoteWindow;
using app_test::SoundRig;
using localcloud::testing::RawLink;
namespace code = localcloud::protocol::code;

const char kLesson[] = "hhostile";
const int64_t kRoomId = 37421;
const char kTeacher[] = "hhostile_t";
const char kStudent[] = "hhostile_s1";
const char kHostile[] = "hhostile_x";
const RemoteWindow kClassroom{L"ChatroomForm", L"37421"};
const char kPhrase[] = "hello world";
// Quiet that ends a recording after the words came: longer than the gaps
// inside the phrase.
const int kQuietAfterMs = 700;
// What a client's or the service's memory may have grown by at the end,
// from before the attack: room for the heap's own ups and downs, far below
// what the attack would leave behind if anything kept its packets.
const double kClientMarginMb = 24;
const double kServiceMarginMb = 16;
const int kRoundPauseMs = 200;
// The service's media allowance of a member (VchatOps in the service): a
// burst of requests at once and what it earns a second.
struct VchatAllowance {
  static constexpr double kMediaRequestsBurst = 600;
  static constexpr double kMediaRequestsPerSecond = 300;
};

// A client process's private memory in MB: Wine leaves PrivateUsage 0 and
// gives the committed private bytes as PagefileUsage.
double ProcessMb(HANDLE process) {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  if (!::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters)))
    return -1;
  return std::max(counters.PrivateUsage, counters.PagefileUsage) / (1024.0 * 1024.0);
}

// The service's resident memory in MB, -1 when it did not answer.
double ServiceMb() {
  const Json::Value report = localcloud::testing::MediaReport();
  return report.isNull() ? -1 : report["resident_kb"].asDouble() / 1024.0;
}

uint64_t Refused() { return localcloud::testing::MediaReport()["refused"].asUInt64(); }

// A member whose link is written by hand, in the class's audio/video room.
// Its sound is real Opus of silence, so that what it does to the numbers
// is what the listeners meet, not noise (even a tone at 1/500 of full
// scale under the teacher's words makes PocketSphinx hear other words);
// its pictures are real VP8.
class HostileMember {
 public:
  bool Join() {
    const Json::Value login = localcloud::testing::LessonLogin(kHostile, "velmora01", kLesson);
    if (!login["RST"].asBool() || !link_.Connect(localcloud::testing::Service().link)) return false;
    Json::Value sign_in(Json::objectValue);
    sign_in["app_key"] = localcloud::testing::Service().app_key;
    sign_in["accid"] = login["ACCID"];
    sign_in["token"] = login["TOKEN"];
    sign_in["client_type"] = 1;  // its second device: the class's client stays signed in
    if (link_.Call(localcloud::protocol::op::kLogin, sign_in)["code"].asInt() != 200) return false;
    Json::Value join(Json::objectValue);
    join["room_name"] = std::to_string(kRoomId);
    const Json::Value joined = link_.Call(localcloud::protocol::op::kVchatJoinRoom, join);
    channel_ = joined["channel_id"].asInt64();
    MakeMedia();
    return joined["code"].asInt() == 200 && channel_ != 0;
  }

  // One sound packet numbered |seq| (a JSON number, or anything else for a
  // garbage header) carrying the |index|th packet of its silence.
  void Voice(const Json::Value& seq, size_t index) { VoiceBytes(seq, voice_[index % voice_.size()]); }
  void VoiceBytes(const Json::Value& seq, const std::string& bytes) { link_.SendBytes(VoiceFrame(seq, bytes)); }
  std::string VoiceFrame(const Json::Value& seq, const std::string& bytes) {
    Json::Value header(Json::objectValue);
    header["channel_id"] = Json::Int64(channel_);
    header["codec"] = localcloud::protocol::AudioPacket::kCodecOpus;
    header["seq"] = seq;
    return link_.Encode(localcloud::protocol::op::kVchatVoice, header, bytes);
  }
  // One picture numbered |seq| carrying |bytes|, said to be a key frame or not.
  void Picture(uint32_t seq, bool key, const std::string& bytes) {
    Json::Value header(Json::objectValue);
    header["channel_id"] = Json::Int64(channel_);
    header["codec"] = localcloud::protocol::VideoPacket::kCodecVp8;
    header["width"] = kWidth;
    header["height"] = kHeight;
    header["key"] = key;
    header["seq"] = seq;
    link_.Send(localcloud::protocol::op::kVchatFrame, header, bytes);
  }

  // A round of disorder in the numbers of both streams, each packet well
  // formed: walking backwards, jumping by up to half the number space,
  // wrapping around, repeating; pictures also cut short, flagged as key
  // frames that are not, and key frames whose size is not the header's.
  void DisorderRound(uint32_t base) {
    size_t index = 0;
    for (uint32_t back = 0; back < 20; ++back) Voice(Json::UInt(base + 20 - back), index++);
    for (uint32_t jump : {0u, 100u, 1000u, 100000u, 0x7fffffffu, 0x80000000u, 0x80000001u, 0xfffffff0u})
      Voice(Json::UInt(base + jump), index++);
    for (uint32_t wrap = 0xfffffff8u; wrap != 0x8u; ++wrap) Voice(Json::UInt(wrap), index++);
    for (int copy = 0; copy < 10; ++copy) Voice(Json::UInt(base + 7), index++);
    for (uint32_t seq = base; seq < base + 20; ++seq) Voice(Json::UInt(seq), index++);
    // Opus cut short: a frame count byte missing, frames longer than the
    // packet, a packet of padding only. They decode to nothing.
    VoiceBytes(Json::UInt(base + 41), std::string("\xfb", 1));
    VoiceBytes(Json::UInt(base + 42), std::string("\xfb\xff", 2));
    VoiceBytes(Json::UInt(base + 43), std::string("\xf9\xff\xff", 3));
    VoiceBytes(Json::UInt(base + 44), voice_[0].substr(0, 2));

    const std::string& key = pictures_[0];
    for (uint32_t back = 0; back < 8; ++back) Picture(base + 8 - back, back == 0, pictures_[back % pictures_.size()]);
    Picture(base, true, key);
    Picture(base, true, key);  // again
    Picture(base + 0x80000000u, false, pictures_[1]);
    Picture(0xffffffffu, false, pictures_[2]);
    Picture(0, false, pictures_[3]);
    Picture(base + 1, true, key.substr(0, key.size() / 2));  // cut short
    Picture(base + 2, true, key.substr(0, 3));
    Picture(base + 3, true, pictures_[1]);  // an inter frame said to be a key frame
    Picture(base + 4, false, std::string(2000, '\xff'));
    Picture(base + 5, true, Garbage(3000, base));
  }

  // Headers the service must refuse: each answered 414 when the allowance
  // still has room. Garbage in the numbers a client reads, and sizes out
  // of bounds.
  int MalformedRound() {
    int sent = 0;
    const Json::Value bad_numbers[] = {Json::Value(-1), Json::Value(Json::UInt64(~0ull)), Json::Value(4294967296.0),
                                       Json::Value(1.5), Json::Value("12"), Json::Value(Json::arrayValue),
                                       Json::Value(Json::objectValue), Json::Value(true), Json::Value()};
    for (const Json::Value& seq : bad_numbers) {
      Voice(seq, 0);
      ++sent;
    }
    auto voice_with = [&](const char* field, const Json::Value& value, const std::string& blob) {
      Json::Value header(Json::objectValue);
      header["channel_id"] = Json::Int64(channel_);
      header["codec"] = localcloud::protocol::AudioPacket::kCodecOpus;
      header["seq"] = 1;
      header[field] = value;
      link_.Send(localcloud::protocol::op::kVchatVoice, header, blob);
      ++sent;
    };
    voice_with("capture_ms", Json::Value(Json::UInt64(1ull << 63)), voice_[0]);
    voice_with("capture_ms", Json::Value(-5.25), voice_[0]);
    voice_with("pause", Json::Value("yes"), voice_[0]);
    voice_with("codec", Json::Value("mp3"), voice_[0]);
    voice_with("seq", Json::Value(2), std::string(localcloud::protocol::AudioPacket::kMaxBytes + 1, 'o'));
    voice_with("seq", Json::Value(3), std::string(64 * 1024, 'o'));
    auto picture_with = [&](const char* field, const Json::Value& value, const std::string& blob) {
      Json::Value header(Json::objectValue);
      header["channel_id"] = Json::Int64(channel_);
      header["codec"] = localcloud::protocol::VideoPacket::kCodecVp8;
      header["width"] = kWidth;
      header["height"] = kHeight;
      header["key"] = true;
      header["seq"] = 1;
      header[field] = value;
      link_.Send(localcloud::protocol::op::kVchatFrame, header, blob);
      ++sent;
    };
    picture_with("width", Json::Value(100000), pictures_[0]);
    picture_with("height", Json::Value(-2), pictures_[0]);
    picture_with("width", Json::Value(321), pictures_[0]);
    picture_with("seq", Json::Value(Json::Int64(-1)), pictures_[0]);
    picture_with("key", Json::Value("yes"), pictures_[0]);
    picture_with("capture_ms", Json::Value(Json::UInt64(~0ull)), pictures_[0]);
    picture_with("seq", Json::Value(4), std::string(localcloud::protocol::VideoPacket::kMaxBytes + 1, 'v'));
    return sent;
  }

  // |count| sound packets at once (one write), numbered on from |base|;
  // every tenth is random bytes, which may decode to noise.
  void Burst(uint32_t base, int count) {
    std::string frames;
    for (int i = 0; i < count; ++i) {
      const uint32_t seq = base + i;
      frames += VoiceFrame(Json::UInt(seq), i % 10 == 9 ? Garbage(40 + i % 200, seq) : voice_[i % voice_.size()]);
    }
    link_.SendBytes(frames);
  }

  RawLink& link() { return link_; }

 private:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;

  static std::string Garbage(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
      seed = seed * 1664525u + 1013904223u;
      bytes[i] = static_cast<char>(seed >> 24);
    }
    return bytes;
  }

  // Fifty packets of silence, sent as sound (no pauses), and a key frame
  // with a few inter frames of a moving pattern.
  void MakeMedia() {
    localcloud::media::OpusVoiceEncoder encoder(32000, false);
    const std::vector<int16_t> pcm(localcloud::media::kVoiceFrameSamples, 0);
    std::vector<uint8_t> packet;
    for (int frame = 0; frame < 50; ++frame) {
      if (encoder.Encode(pcm.data(), &packet) && !packet.empty()) voice_.emplace_back(packet.begin(), packet.end());
    }
    localcloud::media::VideoSender sender(15);
    std::vector<uint8_t> picture(kWidth * kHeight * 3 / 2, 128);
    for (int frame = 0; frame < 6; ++frame) {
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) picture[y * kWidth + x] = static_cast<uint8_t>((x + y + frame * 16) & 0xff);
      }
      localcloud::protocol::VideoPacket header;
      localcloud::media::Vp8Encoder::Packet encoded;
      if (sender.Encode(picture.data(), kWidth, kHeight, frame * 66, &header, &encoded))
        pictures_.emplace_back(encoded.bytes.begin(), encoded.bytes.end());
    }
  }

  RawLink link_;
  int64_t channel_ = 0;
  std::vector<std::string> voice_;
  std::vector<std::string> pictures_;  // the first a key frame
};

class ClassroomHostileProcessTest : public classroom_test::ClassroomSoundTest {
 protected:
  ClassroomHostileProcessTest() : ClassroomSoundTest(kLesson, L"class_hostile_failed\\") {}

  // The teacher says the phrase while the student's speaker is recorded;
  // |during| runs on this thread until the words have come and gone. What
  // the student heard.
  std::string TeacherSaysToStudent(const std::string& take, const std::function<void()>& during) {
    const std::wstring file = rig_.File(take + ".wav");
    EXPECT_TRUE(rig_.StartRecording("s1", file));
    std::atomic<bool> done{false};
    bool said = false, came = false;
    std::thread saying([&] {
      said = rig_.Say("t", voice_);
      came = rig_.WaitForBursts(file, 1, kQuietAfterMs);
      done = true;
    });
    while (!done) during();
    saying.join();
    EXPECT_TRUE(said) << "the teacher's microphone did not play";
    EXPECT_TRUE(came) << "the words did not come and go at the student";
    EXPECT_TRUE(rig_.StopRecording("s1"));
    const std::string heard = rig_.Recognise(file);
    std::printf("%s: the student heard \"%s\"\n", take.c_str(), heard.c_str());
    return heard;
  }

  // Memory of the teacher's and the student's clients and of the service,
  // in MB; the largest seen is kept.
  void SampleMemory() {
    const double now[] = {ProcessMb(clients_[0]->process()), ProcessMb(clients_[1]->process()), ServiceMb()};
    for (int i = 0; i < 3; ++i) peak_mb_[i] = std::max(peak_mb_[i], now[i]);
  }

  std::wstring voice_;
  double peak_mb_[3] = {0, 0, 0};
};

TEST_F(ClassroomHostileProcessTest, AHostileMembersMediaNeitherStopsTheClassNorGrowsAnyonesMemory) {
  ASSERT_TRUE(rig_.RaiseSoundThreads());
  voice_ = rig_.Speak(kPhrase, "voice.wav");
  ASSERT_FALSE(voice_.empty()) << "Flite did not speak";

  RemoteClient* teacher = Launch(kTeacher, "t");
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return teacher->HasWindow(kClassroom); }));
  RemoteClient* student = Launch(kStudent, "s1");
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return student->HasWindow(kClassroom); }));
  EXPECT_TRUE(RemoteClient::WaitUntil(
      [&] { return classroom_test::ShowsFrameOf(student, kClassroom, L"video_screen_0", kTeacher); }));

  // The hostile member is in the class as a student on its own client
  // (the libraries), asks to speak and is granted it, as a student whose
  // program was changed would be.
  classroom_test::Peer in_class("hostile", kRoomId);
  ASSERT_TRUE(in_class.Start(kHostile, kLesson, true));
  // It asks once the teacher's member list shows it.
  ASSERT_TRUE(teacher->Click(kClassroom, L"option_online_members"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] {
    const std::vector<std::wstring> rows = teacher->Children(kClassroom, L"online_members_list");
    return std::find(rows.begin(), rows.end(), L"hhostile_x") != rows.end();
  }));
  in_class.SendNotification(kTeacher, classroom_test::Command(kRoomId, 10));
  const std::wstring row = L"hhostile_x/";
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return teacher->Visible(kClassroom, row + L"btn_av_n"); }));
  ASSERT_TRUE(teacher->Click(kClassroom, row + L"btn_av_n"));
  ASSERT_TRUE(student->Click(kClassroom, L"option_online_members"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return student->Visible(kClassroom, row + L"speeker_type"); }));

  // Its media come from a link written by hand, in the class's room.
  HostileMember hostile;
  ASSERT_TRUE(hostile.Join());

  {
    SCOPED_TRACE("before the attack: the student hears the teacher");
    EXPECT_TRUE(HeardPhrase(TeacherSaysToStudent("before", [&] { SampleMemory(); ::Sleep(100); }), kPhrase));
  }
  const double before_mb[] = {ProcessMb(teacher->process()), ProcessMb(student->process()), ServiceMb()};
  const uint64_t refused_before = Refused();
  std::printf("memory before the attack: teacher %.1f MB, student %.1f MB, service %.1f MB\n", before_mb[0],
              before_mb[1], before_mb[2]);

  {
    SCOPED_TRACE("malformed headers are refused one by one");
    const int64_t bad_before = hostile.link().RepliesWith(code::kBadRequest);
    const int sent = hostile.MalformedRound();
    ASSERT_TRUE(hostile.link().WaitForReplies());
    EXPECT_EQ(hostile.link().RepliesWith(code::kBadRequest) - bad_before, sent);
  }

  {
    SCOPED_TRACE("the teacher speaks while the hostile member's numbers run wild");
    uint32_t base = 1000;
    int rounds = 0;
    const std::string heard = TeacherSaysToStudent("during", [&] {
      hostile.DisorderRound(base);
      base += 977;
      ++rounds;
      // A round's replies before the next: the relay has taken it. The
      // rounds come a few times a second: the hostile member's sends go
      // through the wineserver that the clients' sound needs too, which a
      // machine of its own on the school's network would not load.
      EXPECT_TRUE(hostile.link().WaitForReplies());
      SampleMemory();
      ::Sleep(kRoundPauseMs);
    });
    std::printf("%d rounds of disorder while the teacher spoke\n", rounds);
    EXPECT_GE(rounds, 1);
    EXPECT_TRUE(HeardPhrase(heard, kPhrase)) << "the student heard \"" << heard << "\"";
  }

  {
    SCOPED_TRACE("bursts far beyond the allowance are refused");
    const int kBurst = 3000;
    const int64_t refused_replies = hostile.link().RepliesWith(code::kTooFrequent);
    const auto start = std::chrono::steady_clock::now();
    hostile.Burst(5000000, kBurst);
    ASSERT_TRUE(hostile.link().WaitForReplies());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int64_t refused_now = hostile.link().RepliesWith(code::kTooFrequent) - refused_replies;
    // At most the allowance's burst and what it earned meanwhile go through
    // (a slow machine sends the burst slowly and earns more).
    const double allowed = VchatAllowance::kMediaRequestsBurst + VchatAllowance::kMediaRequestsPerSecond * seconds;
    std::printf("burst of %d sound packets in %.1f s: %lld refused, at most %.0f allowed\n", kBurst, seconds,
                static_cast<long long>(refused_now), allowed);
    EXPECT_LE(kBurst - refused_now, allowed + 1);
    if (allowed < kBurst) {
      EXPECT_GT(refused_now, 0);
    }
    SampleMemory();
  }

  {
    SCOPED_TRACE("after the attack: the student hears the teacher again");
    // The burst's sound has come and gone at the student first.
    const std::wstring bar = row + L"member_volume";
    EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !student->Visible(kClassroom, bar); }));
    EXPECT_TRUE(HeardPhrase(TeacherSaysToStudent("after", [&] { SampleMemory(); ::Sleep(100); }), kPhrase));
  }

  {
    SCOPED_TRACE("the service counted the refusals, and links cut short or too large end only themselves");
    const uint64_t refused = Refused() - refused_before;
    std::printf("service: %llu media requests refused, hostile saw %lld\n", static_cast<unsigned long long>(refused),
                static_cast<long long>(hostile.link().RepliesWith(code::kTooFrequent)));
    EXPECT_GE(refused, static_cast<uint64_t>(hostile.link().RepliesWith(code::kTooFrequent)));
    EXPECT_GT(refused, 0u);
    // A frame announced larger than any the service takes: the link goes.
    ASSERT_TRUE(hostile.link().SendBytes(std::string("\x7f\xff\xff\xff\x02", 5)));
    EXPECT_TRUE(RemoteClient::WaitUntil([&] { return hostile.link().closed(); }));
  }

  const double after_mb[] = {ProcessMb(teacher->process()), ProcessMb(student->process()), ServiceMb()};
  const char* const names[] = {"teacher", "student", "service"};
  for (int i = 0; i < 3; ++i) {
    std::printf("%s: %.1f MB before, %.1f MB at most, %.1f MB after\n", names[i], before_mb[i],
                std::max(peak_mb_[i], after_mb[i]), after_mb[i]);
    ASSERT_GT(before_mb[i], 0) << names[i];
    EXPECT_LE(after_mb[i], before_mb[i] + (i < 2 ? kClientMarginMb : kServiceMarginMb)) << names[i];
  }
  EXPECT_TRUE(teacher->Running());
  EXPECT_TRUE(student->Running());
  EXPECT_TRUE(teacher->HasWindow(kClassroom));
  EXPECT_TRUE(student->HasWindow(kClassroom));
}

}  // namespace
}  // namespace vel_chatroom
