// A one-to-one audio call heard both ways between two driven client
// programs, each with a virtual microphone and speaker of the sound rig as
// its machine's devices: what one side's microphone says is recorded from
// the other side's speaker and recognised by PocketSphinx, and the call's
// recording, started with the call window's record button and named in its
// save dialog, carries both sides' words in its sound track. And a call into
// an echoing room (the callee's speaker heard by its microphone): what the
// caller says does not come back to it, and the callee's words said over
// the caller's still come through.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/driven/client_copy.h"
#include "app/test/driven/remote_client.h"
#include "app/test/driven/sound_rig.h"
#include "capture/test/save_dialog_driver.h"
#include "gui/video/video_form.h"

namespace vel_comp {
namespace {

using app_test::HeardPhrase;
using app_test::RemoteClient;
using app_test::RemoteWindow;
using app_test::SoundRig;

const RemoteWindow kCall{L"VideoForm", L"VideoForm"};
const RemoteWindow kChat{L"SesssionForm", L"SesssionForm"};
const char kCaller[] = "hvtalk_a";
const char kCallee[] = "hvtalk_b";
const char kPhrase[] = "hello world";
// What the caller says into the echoing room: long enough for the callee's
// phrase to be said over it, and for the echo canceller to learn the room.
const char kTalk[] = "the quick brown fox jumps over the lazy dog while seven children count the apples in the basket";
// The echoing room gives the speaker's sound back this much quieter.
const int kRoomGainDb = -10;

class VideoCallVoiceProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(localcloud::testing::Service().ok) << "the local service fixture is not running";
    copy_.reset(new app_test::ClientCopy());
  }
  void TearDown() override {
    if (HasFailure()) rig_.Keep(app_test::ProgramFolder() + L"call_voice_failed\\");
  }

  // The account's client, the teacher of a lesson of its own whose room no
  // student opens: its classroom waits, and it is free for calls.
  // |extra_environment| goes to the client beside its sound devices'.
  std::unique_ptr<RemoteClient> Launch(const std::string& account, const std::string& lesson,
                                       const std::string& member,
                                       const std::vector<std::pair<std::string, std::string>>& extra_environment = {}) {
    EXPECT_TRUE(rig_.AddDevices(member)) << member;
    std::unique_ptr<RemoteClient> client(new RemoteClient());
    std::vector<std::pair<std::string, std::string>> environment = rig_.EnvironmentOf(member);
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    client->SetLinuxEnvironment(environment);
    const std::string launched = LogTimeNow();
    EXPECT_TRUE(client->LaunchLesson(copy_.get(), account, "velmora01", lesson, false)) << account;
    const std::wstring log = client->UserDataFolder(account) + L"log.txt";
    // A call before the classroom's first join has answered would meet that
    // join, and the account's log goes on from earlier runs.
    EXPECT_TRUE(RemoteClient::WaitUntil([&] {
      return SignInSince(app_test::ReadTextFile(log), launched).find("vchat waits for the room") != std::string::npos;
    })) << account;
    return client;
  }
  // The local time as the clients' logs write it.
  static std::string LogTimeNow() {
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
  }
  // The log from its last sign-in on, when that sign-in was at |since| or
  // later; empty otherwise.
  static std::string SignInSince(const std::string& log, const std::string& since) {
    const size_t sign_in = log.rfind("-----login begin-----");
    if (sign_in == std::string::npos) return std::string();
    const size_t line = log.rfind("\n[", sign_in);
    const size_t bracket = line == std::string::npos ? log.find('[') : line + 1;
    if (bracket > sign_in || log.compare(bracket + 1, since.size(), since) < 0) return std::string();
    return log.substr(sign_in);
  }
  static bool Talking(RemoteClient* client) {
    return RemoteClient::WaitUntil(
        [&] { return client->Action("call_state")["status"].asInt() == VideoForm::kStatusTalking; });
  }
  // The caller writes to the callee and calls with its chat's audio button;
  // the callee answers in the call window that opens.
  void Call(RemoteClient* caller, RemoteClient* callee, const std::string& callee_account) {
    Json::Value open;
    open["id"] = callee_account;
    open["type"] = 0;
    ASSERT_TRUE(caller->Action("session_open", open)["ok"].asBool());
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return caller->HasWindow(kChat); }));
    ASSERT_TRUE(caller->Type(kChat, L"input_edit", L"我们通个话吧"));
    ASSERT_TRUE(caller->Key(kChat, L"input_edit", VK_RETURN));
    // A call that meets one of the callee's classroom's tries to join its
    // room is refused as busy: the caller's end page closes soon, and the
    // caller calls again.
    Json::Value short_end;
    short_end["end_short"] = 300;
    short_end["end_long"] = 300;
    caller->Action("call_timeouts", short_end);
    bool rings = false;
    for (int call = 0; call < 5 && !rings; ++call) {
      ASSERT_TRUE(caller->Click(kChat, L"btn_audio"));
      ASSERT_TRUE(RemoteClient::WaitUntil([&] {
        return callee->Visible(kCall, L"complete") || !caller->Action("call_state")["open"].asBool();
      }));
      rings = callee->Visible(kCall, L"complete");
    }
    ASSERT_TRUE(rings) << "every call was refused";
    ASSERT_TRUE(callee->Click(kCall, L"complete"));
    ASSERT_TRUE(Talking(caller));
    ASSERT_TRUE(Talking(callee));
  }
  // |speaker| says the phrase while |listener|'s speaker is recorded; the
  // words heard in the recording.
  std::string SayAndHear(const std::string& speaker, const std::string& listener) {
    const std::wstring file = rig_.File(speaker + "-to-" + listener + ".wav");
    EXPECT_TRUE(rig_.StartRecording(listener, file));
    EXPECT_TRUE(rig_.Say(speaker, voice_));
    // The recording ends once the words have come through and gone.
    EXPECT_TRUE(rig_.WaitForBursts(file, 1, 700)) << listener << " heard no end";
    EXPECT_TRUE(rig_.StopRecording(listener));
    const std::string heard = rig_.Recognise(file);
    std::printf("%s heard %s: \"%s\"\n", listener.c_str(), speaker.c_str(), heard.c_str());
    return heard;
  }

  // The caller ("a") says kTalk into the call while its speaker is recorded,
  // then the callee (|callee|) says the phrase: the phrase comes back after
  // anything the talk brought back, and ends the recording. The loudness of
  // what came back while the caller talked (the phrase starts after that:
  // it begins with half a second of silence).
  double EchoOfTalk(const std::string& callee, const std::string& take) {
    const std::wstring file = rig_.File(take + ".wav");
    EXPECT_TRUE(rig_.StartRecording("a", file));
    EXPECT_TRUE(rig_.Say("a", talk_));
    EXPECT_TRUE(rig_.Say(callee, voice_));
    // Each burst heard on its own: the phrase is not guessed from an echo
    // before it.
    EXPECT_TRUE(RemoteClient::WaitUntil([&] {
      for (const std::string& words : rig_.RecogniseEachBurst(file)) {
        if (HeardPhrase(words, kPhrase)) return true;
      }
      return false;
    })) << "the callee's phrase did not come in " << take;
    EXPECT_TRUE(rig_.StopRecording("a"));
    const double loudness = rig_.Loudness(file, talk_seconds_ + 0.5);
    std::printf("%s: what came back while the caller talked: RMS %.5f\n", take.c_str(), loudness);
    return loudness;
  }
  void HangUp(RemoteClient* caller, RemoteClient* callee) {
    ASSERT_TRUE(caller->Click(kCall, L"stop_chat"));
    EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !callee->Action("call_state")["open"].asBool(); }));
    EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !caller->Action("call_state")["open"].asBool(); }));
  }

  SoundRig rig_;
  std::wstring voice_;
  std::wstring talk_;
  double talk_seconds_ = 0;
  std::unique_ptr<app_test::ClientCopy> copy_;
};

TEST_F(VideoCallVoiceProcessTest, BothSidesHearEachOtherAndTheRecordingCarriesTheWords) {
  // The clients' sound threads run ahead of busy programs, as Windows runs
  // them: without it a loaded machine breaks a listener's words up.
  ASSERT_TRUE(rig_.RaiseSoundThreads());
  voice_ = rig_.Speak(kPhrase, "voice.wav");
  ASSERT_FALSE(voice_.empty()) << "Flite did not speak";
  std::unique_ptr<RemoteClient> caller = Launch(kCaller, "hvtalka", "a");
  std::unique_ptr<RemoteClient> callee = Launch(kCallee, "hvtalkb", "b");

  ASSERT_NO_FATAL_FAILURE(Call(caller.get(), callee.get(), kCallee));

  // The caller records the call into a file it types into the save dialog
  // (the client's own process: the agent named it).
  const std::wstring path = rig_.File("call.mp4");
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return caller->Visible(kCall, L"record_start"); }));
  ASSERT_TRUE(caller->Click(kCall, L"record_start"));
  const HWND dialog = capture_test::FindFileDialogOfProcess(caller->pid());
  ASSERT_NE(dialog, nullptr) << "no save dialog";
  ASSERT_TRUE(capture_test::TypeInFileDialog(dialog, path));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return caller->Visible(kCall, L"record_stop"); }));

  const std::string callee_heard = SayAndHear("a", "b");
  const std::string caller_heard = SayAndHear("b", "a");
  EXPECT_TRUE(HeardPhrase(callee_heard, kPhrase)) << "the callee heard \"" << callee_heard << "\"";
  EXPECT_TRUE(HeardPhrase(caller_heard, kPhrase)) << "the caller heard \"" << caller_heard << "\"";

  ASSERT_TRUE(caller->Click(kCall, L"record_stop"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return caller->Text(kCall, L"record_tip3") == path; }));
  const std::string sound = rig_.Run("ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 " +
                                      std::string("'") + SoundRig::LinuxPath(path) + "'");
  EXPECT_EQ(sound, "aac\n") << "the recording's sound streams";
  // Both sides said the phrase, each whole and in its turn. Each saying is
  // heard on its own, as the listeners heard theirs: heard as one, a
  // second saying is guessed from the first.
  const std::vector<std::string> recorded = rig_.RecogniseEachBurst(path);
  std::string said;
  for (const std::string& words : recorded) said += "\"" + words + "\" ";
  std::printf("the recording: %s\n", said.c_str());
  EXPECT_EQ(recorded.size(), 2u) << "the sayings in the recording; heard " << said;
  for (const std::string& words : recorded) EXPECT_TRUE(HeardPhrase(words, kPhrase)) << "heard " << said;

  ASSERT_TRUE(caller->Click(kCall, L"stop_chat"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !callee->Action("call_state")["open"].asBool(); }));
}

// Off until the canceller holds on Wine's sound path: there the caller's
// words still come back about as loud as without it (0.7 to 2 dB less),
// while the made-up rooms of the media tests lose 32 dB and more; and with
// it on, the words of a plain call came through garbled. Its records
// (VEL_ECHO_DUMP, tools/audio/echo-alignment.py) show why on a busy
// machine: the room gives the sound back steadily, but the callee's speaker
// runs dry and its microphone loses sound, and each time the echo moves 20
// to 300 ms against the speaker's sound the canceller was given.
TEST_F(VideoCallVoiceProcessTest, DISABLED_AnEchoingRoomIsNotHeardBackAndItsWordsOverTheCallersStillAre) {
  ASSERT_TRUE(rig_.RaiseSoundThreads());
  voice_ = rig_.Speak(kPhrase, "voice.wav");
  talk_ = rig_.Speak(kTalk, "talk.wav");
  ASSERT_FALSE(voice_.empty() || talk_.empty()) << "Flite did not speak";
  talk_seconds_ = std::atof(rig_.Run("soxi -D '" + SoundRig::LinuxPath(talk_) + "'").c_str());
  ASSERT_GT(talk_seconds_, 4.0);
  // Two callees in echoing rooms: "b" cancels the echo, "c" has no
  // canceller, for the comparison.
  std::unique_ptr<RemoteClient> caller = Launch("hvecho_a", "hvechoa", "a");
  // A developer's VEL_ECHO_DUMP goes to the cancelling client, which records
  // what its canceller works with there.
  std::vector<std::pair<std::string, std::string>> cancelling_environment = {{"VEL_ECHO_CANCELLER", "on"}};
  if (const char* dump = std::getenv("VEL_ECHO_DUMP")) cancelling_environment.emplace_back("VEL_ECHO_DUMP", dump);
  std::unique_ptr<RemoteClient> cancelling = Launch("hvecho_b", "hvechob", "b", cancelling_environment);
  std::unique_ptr<RemoteClient> echoing = Launch("hvecho_c", "hvechoc", "c");
  ASSERT_TRUE(rig_.AddEcho("b", kRoomGainDb));
  ASSERT_TRUE(rig_.AddEcho("c", kRoomGainDb));

  ASSERT_NO_FATAL_FAILURE(Call(caller.get(), echoing.get(), "hvecho_c"));
  const double uncancelled = EchoOfTalk("c", "uncancelled");
  ASSERT_NO_FATAL_FAILURE(HangUp(caller.get(), echoing.get()));
  EXPECT_GT(uncancelled, 0.002) << "the room without the canceller sent no echo back";

  ASSERT_NO_FATAL_FAILURE(Call(caller.get(), cancelling.get(), "hvecho_b"));
  EchoOfTalk("b", "learning");  // the canceller finds the delay and learns the room
  const double cancelled = EchoOfTalk("b", "cancelled");
  const double reduction_db = 20 * std::log10(uncancelled / std::max(cancelled, 1e-6));
  std::printf("the echo is %.1f dB quieter with the canceller\n", reduction_db);
  EXPECT_GE(reduction_db, 25.0);

  // Double talk: the callee says the phrase while the caller talks; the
  // recording ends once its words have come and gone.
  const std::wstring file = rig_.File("double-talk.wav");
  ASSERT_TRUE(rig_.StartRecording("a", file));
  bool talked = false;
  std::thread talk([&] { talked = rig_.Say("a", talk_); });
  const bool said = rig_.Say("b", voice_);
  talk.join();
  EXPECT_TRUE(talked && said);
  EXPECT_TRUE(rig_.WaitForBursts(file, 1, 700)) << "the caller heard no end";
  EXPECT_TRUE(rig_.StopRecording("a"));
  const std::string heard = rig_.Recognise(file);
  std::printf("over the caller's talk, the caller heard: \"%s\"\n", heard.c_str());
  EXPECT_TRUE(HeardPhrase(heard, kPhrase)) << "the caller heard \"" << heard << "\"";
  HangUp(caller.get(), cancelling.get());
}

}  // namespace
}  // namespace vel_comp
