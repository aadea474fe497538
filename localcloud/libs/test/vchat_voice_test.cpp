// Sound through vel.dll against the local service: the teacher's file
// microphone says "hello world" into a room, the student's speaker plays it
// (as loud and as long as what was sent), the volume events rise
// with the speech and fall to zero in the silence after it; muting the
// teacher, the teacher's viewer mode and either side's volume at zero each
// stop the sound, and taking the mute back brings it again. With the
// system's devices, the student's speaker plays into PulseAudio and the
// student's system microphone hears it there. The microphone
// and speaker lists hold the system's devices (PulseAudio's here) and the
// named test ones. A system microphone and speaker taken away while in use
// end with their "ended" reports, and the session goes on.
#include <winsock2.h>
#include <windows.h>

#include <mmsystem.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "localcloud/libs/include/localcloud/vel_vchat_api.h"
#include "localcloud/libs/test/standin_harness.h"

namespace localcloud::testing {
namespace {

constexpr const char* kFileMicrophone = "velmora://audio-in/file";
constexpr const char* kTestSpeaker = "velmora://audio-out/0";
// Frames the microphone gives per round: the spoken words and a silence.
constexpr size_t kRoundFrames = 150;
// More frames than the jitter buffer can hold: after that many played
// frames, everything that had arrived has been played.
constexpr size_t kDrainFrames = 60;
constexpr int kLoudPeak = 1000;
// What a codec's rounding leaves in the silence after speech.
constexpr int kFaintPeak = 64;

std::atomic<int64_t> g_sequence{0};

Json::Value SoundRecord(const char* kind, const char* data, uint32_t size) {
  const auto* pcm = reinterpret_cast<const int16_t*>(data);
  const size_t count = size / 2;
  double sum = 0;
  int peak = 0;
  for (size_t i = 0; i < count; ++i) {
    sum += static_cast<double>(pcm[i]) * pcm[i];
    peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
  }
  Json::Value r(Json::objectValue);
  r["kind"] = kind;
  r["seq"] = Json::Int64(++g_sequence);
  r["rms"] = count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
  r["peak"] = peak;
  return r;
}
void VEL_CALL OnCaptured(uint64_t, const char* data, uint32_t size, uint32_t, uint32_t, const char*, const void* ud) {
  InboxOf(ud)->Add(SoundRecord("captured", data, size));
}
void VEL_CALL OnPlayed(uint64_t, const char* data, uint32_t size, uint32_t, uint32_t, const char*, const void* ud) {
  InboxOf(ud)->Add(SoundRecord("played", data, size));
}
void VEL_CALL OnEvent(int type, int64_t channel_id, int code, const char* json, const void* ud) {
  Json::Value r(Json::objectValue);
  r["kind"] = "event";
  r["seq"] = Json::Int64(++g_sequence);
  r["type"] = type;
  r["channel_id"] = Json::Int64(channel_id);
  r["code"] = code;
  r["json"] = ParseText(json);
  InboxOf(ud)->Add(r);
}
void VEL_CALL OnRoom(int code, int64_t channel_id, const char*, const void* ud) {
  Json::Value r(Json::objectValue);
  r["kind"] = "room_result";
  r["code"] = code;
  r["channel_id"] = Json::Int64(channel_id);
  InboxOf(ud)->Add(r);
}
void VEL_CALL OnOpt(bool ok, int code, const char*, const void* ud) {
  Json::Value r(Json::objectValue);
  r["kind"] = "opt_result";
  r["ok"] = ok;
  r["code"] = code;
  InboxOf(ud)->Add(r);
}
void VEL_CALL OnStatus(int type, uint32_t status, const char*, const char*, const void* ud) {
  Json::Value r(Json::objectValue);
  r["kind"] = "device_status";
  r["type"] = type;
  r["status"] = status;
  InboxOf(ud)->Add(r);
}
void VEL_CALL OnStarted(int type, bool ok, const char*, const void* ud) {
  Json::Value r(Json::objectValue);
  r["kind"] = "device_started";
  r["type"] = type;
  r["ok"] = ok;
  InboxOf(ud)->Add(r);
}

// Makes ("add") or takes away ("remove") the microphone NAME.mic and the
// speaker NAME.out on the run's sound server; true once done.
bool LossDevices(const std::string& action, const std::string& name) {
  const std::string done = "/tmp/" + name + "." + action + ".done";
  const std::wstring done_here = L"Z:" + std::wstring(done.begin(), done.end());
  ::DeleteFileW(done_here.c_str());
  std::wstring line = L"Z:\\bin\\bash \"" + std::wstring(std::begin(VEL_LOSS_DEVICES_SCRIPT),
                                                          std::end(VEL_LOSS_DEVICES_SCRIPT) - 1) +
                      L"\" " + std::wstring(action.begin(), action.end()) + L" " +
                      std::wstring(name.begin(), name.end()) + L" " + std::wstring(done.begin(), done.end());
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // Wine gives no wait on a Linux program: its last act is writing the file.
  for (int i = 0; i < 3000 && ::GetFileAttributesW(done_here.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) ::Sleep(20);
  HANDLE file = ::CreateFileW(done_here.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char status[4] = {};
  DWORD read = 0;
  ::ReadFile(file, status, 1, &read, nullptr);
  ::CloseHandle(file);
  ::DeleteFileW(done_here.c_str());
  return read == 1 && status[0] == '0';
}

// The path of the listed device named |name|; empty when none is.
std::string PathNamed(const Json::Value& list, const std::string& name) {
  for (const auto& device : list) {
    if (device["name"].asString() == name) return device["path"].asString();
  }
  return std::string();
}

// The device list of a type, as the library gives it inside the call.
Json::Value DeviceList(Standin& standin, int type) {
  Json::Value list;
  standin.Vel<decltype(&vel_vchat_enum_device_devpath)>("vel_vchat_enum_device_devpath")(
      type, "",
      [](bool, int, const char* json, const void* ud) {
        *static_cast<Json::Value*>(const_cast<void*>(ud)) = ParseText(json);
      },
      &list);
  return list;
}

class VoiceClient {
 public:
  // Signed in unless |lesson| is empty (devices need no account).
  VoiceClient(const std::string& user, const std::string& lesson) : standin(user) {
    ok = standin.Init(Service().link) && (lesson.empty() || standin.SignIn(user, lesson) == 200);
    if (!ok) return;
    Fn<decltype(&vel_vchat_init)>("vel_vchat_init")("");
    Fn<decltype(&vel_vchat_set_cb_func)>("vel_vchat_set_cb_func")(OnEvent, &inbox());
    auto set_audio = Fn<decltype(&vel_vchat_set_audio_data_cb)>("vel_vchat_set_audio_data_cb");
    set_audio(true, "", OnCaptured, &inbox());
    set_audio(false, "", OnPlayed, &inbox());
  }
  ~VoiceClient() {
    if (ok) Fn<decltype(&vel_vchat_cleanup)>("vel_vchat_cleanup")("");
  }
  template <typename F>
  F Fn(const char* name) {
    return standin.Vel<F>(name);
  }
  Inbox& inbox() { return standin.inbox; }
  const std::string& account() { return standin.account; }

  bool Start(int type, const char* path) {
    const size_t mark = inbox().Size();
    Fn<decltype(&vel_vchat_start_device)>("vel_vchat_start_device")(type, path, 50, "", OnStarted, &inbox());
    return inbox().WaitForKind("device_started", kEventWaitMs, mark)["ok"].asBool();
  }
  // Joins the lesson's room (made first when no earlier run made it).
  int64_t JoinRoom(const std::string& room) {
    const size_t mark = inbox().Size();
    Fn<decltype(&vel_vchat_create_room)>("vel_vchat_create_room")(room.c_str(), "", "", OnRoom, &inbox());
    inbox().WaitForKind("room_result", kEventWaitMs, mark);
    const size_t joining = inbox().Size();
    if (!Fn<decltype(&vel_vchat_join_room)>("vel_vchat_join_room")(2, room.c_str(), "", OnRoom, &inbox())) return 0;
    const Json::Value joined = inbox().WaitForKind("room_result", kEventWaitMs, joining);
    return joined["code"].asInt() == 200 ? joined["channel_id"].asInt64() : 0;
  }
  size_t Count(const char* kind) { return inbox().All(kind).size(); }
  // Waits until the `count`th record of a kind has come.
  bool WaitCount(const char* kind, size_t count) { return inbox().WaitForCount(kind, count).size() >= count; }
  // A volume event after record `from` and numbered above `after` whose
  // level for `uid` (empty: this side's own) passes `accept`.
  Json::Value WaitVolume(const std::string& uid, const std::function<bool(int)>& accept, size_t from,
                         int64_t after = 0) {
    return inbox().WaitFor([&](const Json::Value& r) {
      if (r["kind"] != "event" || r["type"] != kVelVchatEventVolume || r["seq"].asInt64() <= after) return false;
      const Json::Value& volume = r["json"]["audio_volume"];
      if (uid.empty()) return accept(volume["self"]["status"].asInt());
      for (const auto& m : volume["receiver"]) {
        if (m["uid"] == uid) return accept(m["status"].asInt());
      }
      return false;
    }, kEventWaitMs, from);
  }

  Standin standin;
  bool ok = false;
};

// The energy of the records' sound from index `from` on, and how many of
// their frames were loud.
void Loudness(const std::vector<Json::Value>& records, size_t from, size_t to, double* energy, size_t* loud) {
  *energy = 0;
  *loud = 0;
  for (size_t i = from; i < to && i < records.size(); ++i) {
    const double rms = records[i]["rms"].asDouble();
    *energy += rms * rms;
    if (records[i]["peak"].asInt() > kLoudPeak) ++*loud;
  }
}

class VelVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Service().ok) << "the local service fixture is not running"; }
};

TEST_F(VelVoiceTest, TheListsHoldTheSystemsDevicesAndTheTestOnes) {
  VoiceClient me("vchatlist", "");
  ASSERT_TRUE(me.ok);
  ::SetEnvironmentVariableW(L"VEL_TEST_MICROPHONE_WAV", nullptr);
  const Json::Value microphones = DeviceList(me.standin, kVelVchatDeviceAudioIn);
  ASSERT_EQ(microphones.size(), waveInGetNumDevs() + 1);
  for (UINT i = 0; i < waveInGetNumDevs(); ++i) {
    WAVEINCAPSW caps = {};
    ASSERT_EQ(waveInGetDevCapsW(i, &caps, sizeof(caps)), MMSYSERR_NOERROR);
    EXPECT_EQ(microphones[i]["path"].asString().rfind("wavein:", 0), 0u) << i;
  }
  EXPECT_EQ(microphones[microphones.size() - 1]["path"].asString(), "velmora://audio-in/0");
  EXPECT_EQ(microphones[microphones.size() - 1]["name"].asString(), "Velmora test microphone");
  const Json::Value speakers = DeviceList(me.standin, kVelVchatDeviceAudioOut);
  ASSERT_EQ(speakers.size(), waveOutGetNumDevs() + 1);
  EXPECT_EQ(speakers[speakers.size() - 1]["path"].asString(), kTestSpeaker);
  EXPECT_EQ(DeviceList(me.standin, kVelVchatDeviceAudioOutChat).size(), 0u);
  // A system speaker starts and ends; a system microphone gives its sound
  // every 20 ms; a name no device has does not start.
  if (waveOutGetNumDevs() > 0) {
    EXPECT_TRUE(me.Start(kVelVchatDeviceAudioOutChat, speakers[0]["path"].asCString()));
    me.Fn<decltype(&vel_vchat_end_device)>("vel_vchat_end_device")(kVelVchatDeviceAudioOutChat, "");
  }
  if (waveInGetNumDevs() > 0) {
    ASSERT_TRUE(me.Start(kVelVchatDeviceAudioIn, microphones[0]["path"].asCString()));
    EXPECT_TRUE(me.WaitCount("captured", 10));
    me.Fn<decltype(&vel_vchat_end_device)>("vel_vchat_end_device")(kVelVchatDeviceAudioIn, "");
  }
  EXPECT_FALSE(me.Start(kVelVchatDeviceAudioIn, "wavein:no such microphone"));
  EXPECT_FALSE(me.Start(kVelVchatDeviceAudioIn, kFileMicrophone));  // no file named

  wchar_t program[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring voice(program);
  voice = voice.substr(0, voice.find_last_of(L"\\/") + 1) + L"test_voice_hello_world.wav";
  ::SetEnvironmentVariableW(L"VEL_TEST_MICROPHONE_WAV", voice.c_str());
  const Json::Value with_file = DeviceList(me.standin, kVelVchatDeviceAudioIn);
  ASSERT_EQ(with_file.size(), microphones.size() + 1);
  EXPECT_EQ(with_file[with_file.size() - 1]["name"].asString(), "Velmora file microphone");
  EXPECT_TRUE(me.Start(kVelVchatDeviceAudioIn, kFileMicrophone));
  ::SetEnvironmentVariableW(L"VEL_TEST_MICROPHONE_WAV", nullptr);
}

TEST_F(VelVoiceTest, TheTeachersWordsArePlayedAtTheStudentUntilMutedOrSilenced) {
  wchar_t program[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring voice(program);
  voice = voice.substr(0, voice.find_last_of(L"\\/") + 1) + L"test_voice_hello_world.wav";
  ::SetEnvironmentVariableW(L"VEL_TEST_MICROPHONE_WAV", voice.c_str());

  const TestLesson lesson = LessonOf("vchatvoice");
  VoiceClient teacher(lesson.teacher, lesson.id);
  VoiceClient student(lesson.student, lesson.id);
  ASSERT_TRUE(teacher.ok && student.ok);
  const std::string room = std::to_string(lesson.room_id);
  const int64_t channel = teacher.JoinRoom(room);
  ASSERT_NE(channel, 0);
  const size_t before_student = teacher.inbox().Size();
  ASSERT_EQ(student.JoinRoom(room), channel);
  ASSERT_FALSE(teacher.inbox().WaitFor([](const Json::Value& r) {
    return r["kind"] == "event" && r["type"] == kVelVchatEventMember && r["code"] == 0;
  }, kEventWaitMs, before_student).isNull());
  // The system's first speaker where there is one, else the test speaker.
  const Json::Value speakers = DeviceList(student.standin, kVelVchatDeviceAudioOut);
  ASSERT_FALSE(speakers.empty());
  ASSERT_TRUE(student.Start(kVelVchatDeviceAudioOutChat, speakers[0]["path"].asCString()));
  // With a system speaker, the student's system microphone (PulseAudio's
  // listens to what its sink plays) hears what the speaker played.
  const Json::Value microphones = DeviceList(student.standin, kVelVchatDeviceAudioIn);
  const bool system_sound = speakers[0]["path"].asString().rfind("waveout:", 0) == 0 && !microphones.empty() &&
                            microphones[0]["path"].asString().rfind("wavein:", 0) == 0;
  if (system_sound) {
    ASSERT_TRUE(student.Start(kVelVchatDeviceAudioIn, microphones[0]["path"].asCString()));
    // Started is not yet listening: the words come once it gives sound.
    ASSERT_TRUE(student.WaitCount("captured", 1));
  }

  auto control = teacher.Fn<decltype(&vel_vchat_control)>("vel_vchat_control");
  auto blacklist = student.Fn<decltype(&vel_vchat_set_member_in_blacklist)>("vel_vchat_set_member_in_blacklist");
  auto set_volume = [](VoiceClient& c, unsigned char volume, bool capture) {
    c.Fn<decltype(&vel_vchat_set_audio_volumn)>("vel_vchat_set_audio_volumn")(volume, capture);
  };
  auto set_blacklist = [&](bool add) {
    const size_t mark = student.inbox().Size();
    blacklist(teacher.account().c_str(), add, true, "", OnOpt, &student.inbox());
    ASSERT_TRUE(student.inbox().WaitForKind("opt_result", kEventWaitMs, mark)["ok"].asBool());
  };
  auto viewer = [&](bool on) { teacher.Fn<decltype(&vel_vchat_set_viewer_mode)>("vel_vchat_set_viewer_mode")(on); };

  struct Round {
    const char* what;
    std::function<void()> before;
    bool heard;
  };
  const Round kRounds[] = {
      {"spoken", [] {}, true},
      {"the student muted the teacher", [&] { set_blacklist(true); }, false},
      {"the mute taken back", [&] { set_blacklist(false); }, true},
      {"the teacher only watches", [&] { viewer(true); }, false},
      {"the teacher's microphone at zero", [&] { viewer(false); set_volume(teacher, 0, true); }, false},
      {"the student's speaker at zero", [&] { set_volume(teacher, 255, true); set_volume(student, 0, false); }, false},
  };
  for (const Round& round : kRounds) {
    SCOPED_TRACE(round.what);
    round.before();
    const size_t captured_from = teacher.Count("captured");
    const size_t played_from = student.Count("played");
    const size_t teacher_mark = teacher.inbox().Size();
    const size_t student_mark = student.inbox().Size();
    const size_t heard_back_from = student.Count("captured");
    // The file microphone says its words from the start each time it starts.
    teacher.Fn<decltype(&vel_vchat_end_device)>("vel_vchat_end_device")(kVelVchatDeviceAudioIn, "");
    ASSERT_TRUE(teacher.Start(kVelVchatDeviceAudioIn, kFileMicrophone));
    ASSERT_TRUE(teacher.WaitCount("captured", captured_from + kRoundFrames));
    // The control follows the sound on the teacher's link; once it is here
    // and the jitter buffer has played out, all the sound sent has been played.
    ASSERT_TRUE(control(channel, 1, "", nullptr));
    ASSERT_FALSE(student.inbox().WaitFor([](const Json::Value& r) {
      return r["kind"] == "event" && r["type"] == kVelVchatEventControl;
    }, kEventWaitMs, student_mark).isNull());
    ASSERT_TRUE(student.WaitCount("played", student.Count("played") + kDrainFrames));

    const std::vector<Json::Value> captured = teacher.inbox().All("captured");
    const std::vector<Json::Value> played = student.inbox().All("played");
    int loudest = 0;
    for (size_t i = played_from; i < played.size(); ++i) loudest = std::max(loudest, played[i]["peak"].asInt());
    if (!round.heard) {
      EXPECT_LT(loudest, kFaintPeak);
      continue;
    }
    EXPECT_GT(loudest, kLoudPeak);
    // As much sound is heard as was sent, for as long: the jitter buffer
    // may spread it out on a busy machine, but loses none of it.
    double sent_energy, heard_energy;
    size_t sent_loud, heard_loud;
    Loudness(captured, captured_from, captured_from + kRoundFrames, &sent_energy, &sent_loud);
    Loudness(played, played_from, played.size(), &heard_energy, &heard_loud);
    EXPECT_GT(sent_loud, 20u);
    EXPECT_GT(heard_energy, 0.5 * sent_energy);
    EXPECT_LT(heard_energy, 2.0 * sent_energy);
    EXPECT_GE(heard_loud * 5, sent_loud * 4);
    EXPECT_LE(heard_loud * 4, sent_loud * 5);
    // Both sides' volume events rose with the words and fell to zero after.
    auto loud = [](int v) { return v > kLoudPeak; };
    auto silent = [](int v) { return v == 0; };
    const Json::Value rose = student.WaitVolume(teacher.account(), loud, student_mark);
    ASSERT_FALSE(rose.isNull());
    EXPECT_FALSE(student.WaitVolume(teacher.account(), silent, student_mark, rose["seq"].asInt64()).isNull());
    if (system_sound) {
      const bool came_back = !student.inbox().WaitFor([](const Json::Value& r) {
        return r["kind"] == "captured" && r["peak"].asInt() > kLoudPeak;
      }, kEventWaitMs, student_mark).isNull();
      // Whether the microphone gave nothing or only faint sound tells a
      // stalled capture from sound that went elsewhere.
      const std::vector<Json::Value> heard_back = student.inbox().All("captured");
      int loudest_back = 0;
      for (size_t i = heard_back_from; i < heard_back.size(); ++i)
        loudest_back = std::max(loudest_back, heard_back[i]["peak"].asInt());
      EXPECT_TRUE(came_back) << "the system speaker's sound came back through its microphone: "
                             << heard_back.size() - heard_back_from << " frames captured since the words, "
                             << "the loudest peaking at " << loudest_back;
    }
    const Json::Value spoke = teacher.WaitVolume("", loud, teacher_mark);
    ASSERT_FALSE(spoke.isNull());
    EXPECT_FALSE(teacher.WaitVolume("", silent, teacher_mark, spoke["seq"].asInt64()).isNull());
  }
  ::SetEnvironmentVariableW(L"VEL_TEST_MICROPHONE_WAV", nullptr);
}

// A system microphone and the call's speaker taken away while in use (their
// PulseAudio devices unloaded under the running client) each end with the
// device report "ended"; the call goes on: the other member's sound still
// comes through the test speaker started in their place.
TEST_F(VelVoiceTest, AMicrophoneAndSpeakerTakenAwayEndWithTheirReports) {
  // Made before anything of this program asks Windows for its devices.
  const std::string name = "vel-loss-" + std::to_string(::GetCurrentProcessId());
  ASSERT_TRUE(LossDevices("add", name)) << "no sound server to make the devices on";
  const TestLesson lesson = LessonOf("vchatloss");
  VoiceClient teacher(lesson.teacher, lesson.id);
  VoiceClient student(lesson.student, lesson.id);
  ASSERT_TRUE(teacher.ok && student.ok);
  const std::string room = std::to_string(lesson.room_id);
  const int64_t channel = teacher.JoinRoom(room);
  ASSERT_NE(channel, 0);
  ASSERT_EQ(student.JoinRoom(room), channel);
  const std::string microphone = PathNamed(DeviceList(student.standin, kVelVchatDeviceAudioIn), name + ".mic");
  const std::string speaker = PathNamed(DeviceList(student.standin, kVelVchatDeviceAudioOut), name + ".out");
  ASSERT_FALSE(microphone.empty());
  ASSERT_FALSE(speaker.empty());
  auto add_status = student.Fn<decltype(&vel_vchat_add_device_status_cb)>("vel_vchat_add_device_status_cb");
  for (int type : {kVelVchatDeviceAudioIn, kVelVchatDeviceAudioOutChat}) add_status(type, OnStatus, &student.inbox());
  ASSERT_TRUE(student.Start(kVelVchatDeviceAudioIn, microphone.c_str()));
  ASSERT_TRUE(student.Start(kVelVchatDeviceAudioOutChat, speaker.c_str()));
  ASSERT_TRUE(student.WaitCount("captured", 10));
  ASSERT_TRUE(student.WaitCount("played", 10));

  const size_t taken = student.inbox().Size();
  ASSERT_TRUE(LossDevices("remove", name));
  for (int type : {kVelVchatDeviceAudioIn, kVelVchatDeviceAudioOutChat}) {
    const Json::Value ended = student.inbox().WaitForDeviceStatus(type, kVelVchatDeviceEnded, taken);
    EXPECT_FALSE(ended.isNull()) << "device " << type;
  }
  // The session goes on: the teacher's tone plays on a speaker started anew.
  ASSERT_TRUE(teacher.Start(kVelVchatDeviceAudioIn, "velmora://audio-in/0"));
  ASSERT_TRUE(student.Start(kVelVchatDeviceAudioOutChat, kTestSpeaker));
  const Json::Value heard = student.inbox().WaitFor(
      [](const Json::Value& r) { return r["kind"] == "played" && r["peak"].asInt() > kLoudPeak; }, kEventWaitMs,
      student.inbox().Size());
  EXPECT_FALSE(heard.isNull());
}

}  // namespace
}  // namespace localcloud::testing
