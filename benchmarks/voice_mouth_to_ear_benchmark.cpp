// Mouth to ear in a class on loopback, at a student on a direct link and at
// one on a slow one: the teacher and two students of lesson "hvbench" are
// driven clients of their own, each with a virtual microphone and speaker
// of the sound rig (tools/audio/) as its machine's devices, against the
// local service of the test fixture. The second student's link goes through
// a relay of this program that passes 300 kbit/s from the service to it
// and stalls now and then, as a poor school network does, while the teacher's
// camera sends more than that. The teacher's microphone says a word again
// and again; one FFmpeg run records what the microphone is fed and what the
// students' speakers play, on one clock, and each onset of speech at the
// microphone is paired with the onset it causes at each speaker
// (tools/audio/onset-delays.py). The delay takes in the teacher's capture,
// Opus, the service, the student's jitter buffer and mixer, and its
// playback. Prints the median and percentiles against the goals: at the
// direct student median below 150 ms and p99 below 300 ms, at the slow one
// median below 400 ms (a word not heard within a second counts as a second).
//
// Needs the local service: `ctest -R voice_mouth_to_ear_benchmark -V`
// starts it as the fixture of the Windows tests does.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/driven/client_copy.h"
#include "app/test/driven/remote_client.h"
#include "app/test/driven/sound_rig.h"
#include "benchmarks/latency_spread.h"
#include "localcloud/libs/test/tcp_relay.h"

namespace {

using app_test::RemoteClient;
using app_test::RemoteWindow;
using app_test::SoundRig;

const char kLesson[] = "hvbench";
const char kTeacher[] = "hvbench_t";
const char kStudent[] = "hvbench_s";
const char kSlowStudent[] = "hvbench_s2";
const RemoteWindow kClassroom{L"ChatroomForm", L"37403"};
const int kWarmUpWords = 3;
const int kWords = 40;
const double kMedianGoalMs = 150;
const double kP99GoalMs = 300;
const double kSlowMedianGoalMs = 400;
const int64_t kSlowBytesPerSecond = 300 * 1000 / 8;
// Every so many words the slow link stalls for a while, the words going on.
const int kWordsBetweenStalls = 10;
const int kStallMs = 1500;
// What onset-delays.py pairs within.
const double kUnheardMs = 1000;

bool JoinedTheRoom(RemoteClient* client, const std::string& account) {
  const std::wstring log = client->UserDataFolder(account) + L"log.txt";
  return RemoteClient::WaitUntil(
      [&] { return app_test::ReadTextFile(log).find("connect vchat res :200") != std::string::npos; }, 120000);
}

// The delays of one student's speaker; a word not heard within a second
// counts as a second.
std::vector<double> DelaysAt(SoundRig* rig, const std::string& member, int* unheard) {
  std::vector<double> delays;
  *unheard = 0;
  for (const SoundRig::Onset& onset : rig->OnsetDelays(rig->ClockedFile("m2e", "t"), rig->ClockedFile("m2e", member))) {
    if (onset.delay_ms < 0) ++*unheard;
    delays.push_back(onset.delay_ms < 0 ? kUnheardMs : onset.delay_ms);
  }
  return delays;
}

int Run() {
  SoundRig rig;
  if (!rig.AddDevices("t") || !rig.AddDevices("s") || !rig.AddDevices("slow")) {
    printf("the sound server did not take the devices\n");
    return 1;
  }
  const std::wstring word = rig.Speak("hello", "hello.wav");
  if (word.empty()) {
    printf("Flite did not speak\n");
    return 1;
  }
  localcloud::testing::TcpRelay relay(localcloud::testing::Service().link);
  relay.SetDownlinkRate(kSlowBytesPerSecond);
  localcloud::testing::ServiceInfo through_relay = localcloud::testing::Service();
  through_relay.link = relay.address();
  app_test::ClientCopy copy, slow_copy(through_relay, "kVELLinkTransport=\"plain\"");
  RemoteClient teacher, student, slow_student;
  teacher.SetLinuxEnvironment(rig.EnvironmentOf("t"));
  student.SetLinuxEnvironment(rig.EnvironmentOf("s"));
  slow_student.SetLinuxEnvironment(rig.EnvironmentOf("slow"));
  if (!teacher.LaunchLesson(&copy, kTeacher, "velmora01", kLesson, false) ||
      !RemoteClient::WaitUntil([&] { return teacher.HasWindow(kClassroom); }) ||
      !student.LaunchLesson(&copy, kStudent, "velmora01", kLesson, false) ||
      !slow_student.LaunchLesson(&slow_copy, kSlowStudent, "velmora01", kLesson, false) ||
      !JoinedTheRoom(&teacher, kTeacher) || !JoinedTheRoom(&student, kStudent) ||
      !JoinedTheRoom(&slow_student, kSlowStudent)) {
    printf("the class did not start\n");
    return 1;
  }
  // The first words warm the codecs and buffers: not counted.
  for (int i = 0; i < kWarmUpWords; ++i) rig.Say("t", word);

  if (!rig.StartClockedRecording("t", {"s", "slow"}, "m2e")) {
    printf("FFmpeg did not record\n");
    return 1;
  }
  for (int i = 0; i < kWords; ++i) {
    if (i % kWordsBetweenStalls == kWordsBetweenStalls / 2) relay.Stall(kStallMs);
    if (!rig.Say("t", word)) {
      printf("the microphone did not play\n");
      return 1;
    }
  }
  rig.StopClockedRecording();
  int unheard = 0, slow_unheard = 0;
  const std::vector<double> delays = DelaysAt(&rig, "s", &unheard);
  const std::vector<double> slow_delays = DelaysAt(&rig, "slow", &slow_unheard);
  if (delays.size() < kWords / 2 || unheard > kWords / 2) {
    printf("only %zu of %d words were heard\n", delays.size() - unheard, kWords);
    rig.Keep(app_test::ProgramFolder() + L"mouth_to_ear_failed\\");
    return 1;
  }
  const benchmark_util::Spread spread = benchmark_util::SpreadOf(delays);
  const benchmark_util::Spread slow = benchmark_util::SpreadOf(slow_delays);
  printf("mouth to ear in a class on loopback, teacher to students, three client processes (%zu words said):\n",
         delays.size());
  benchmark_util::PrintSpread("direct link", spread);
  printf("  (%d not heard within a second)\n", unheard);
  benchmark_util::PrintSpread("300 kbit/s, 1.5 s stall per 10 words", slow);
  printf("  (%d not heard within a second, counted as one)\n", slow_unheard);
  printf("direct: median / %.0f ms goal: %.2f; p99 / %.0f ms goal: %.2f (at most 1 meets each)\n", kMedianGoalMs,
         spread.median / kMedianGoalMs, kP99GoalMs, spread.p99 / kP99GoalMs);
  printf("slow: median / %.0f ms goal: %.2f (at most 1 meets it)\n", kSlowMedianGoalMs,
         slow.median / kSlowMedianGoalMs);
  return 0;
}

}  // namespace

int main() {
  if (!localcloud::testing::Service().ok) {
    printf("the local service is not running (ctest -R voice_mouth_to_ear_benchmark starts it)\n");
    return 1;
  }
  return Run();
}
