// Mouth to ear in a class on loopback: the teacher and a student of lesson
// "hvbench" are driven clients of their own, each with a virtual
// microphone and speaker of the sound rig (tools/audio/) as its machine's
// devices, against the local service of the test fixture. The teacher's
// microphone says a word again and again; one FFmpeg run records what the
// microphone is fed and what the student's speaker plays, on one clock, and
// each onset of speech at the microphone is paired with the onset it
// causes at the speaker (tools/audio/onset-delays.py). The delay takes in
// the teacher's capture, Opus, the service, the student's jitter buffer
// and mixer, and its playback. Prints the median and percentiles against
// the goals (median below 150 ms, p99 below 300 ms).
//
// Needs the local service: `ctest -R voice_mouth_to_ear_benchmark -V`
// starts it as the fixture of the Windows tests does.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/driven/client_copy.h"
#include "app/test/driven/remote_client.h"
#include "app/test/driven/sound_rig.h"
#include "benchmarks/latency_spread.h"

namespace {

using app_test::RemoteClient;
using app_test::RemoteWindow;
using app_test::SoundRig;

const char kLesson[] = "hvbench";
const char kTeacher[] = "hvbench_t";
const char kStudent[] = "hvbench_s";
const RemoteWindow kClassroom{L"ChatroomForm", L"37403"};
const int kWarmUpWords = 3;
const int kWords = 40;
const double kMedianGoalMs = 150;
const double kP99GoalMs = 300;

bool JoinedTheRoom(RemoteClient* client, const std::string& account) {
  const std::wstring log = client->UserDataFolder(account) + L"log.txt";
  return RemoteClient::WaitUntil(
      [&] { return app_test::ReadTextFile(log).find("connect vchat res :200") != std::string::npos; }, 120000);
}

// The quoted Linux path of a rig file.
std::string Linux(SoundRig* rig, const std::string& name) { return "'" + SoundRig::LinuxPath(rig->File(name)) + "'"; }

int Run() {
  SoundRig rig;
  if (!rig.AddDevices("t") || !rig.AddDevices("s")) {
    printf("the sound server did not take the devices\n");
    return 1;
  }
  const std::wstring word = rig.Speak("hello", "hello.wav");
  if (word.empty()) {
    printf("Flite did not speak\n");
    return 1;
  }
  app_test::ClientCopy copy;
  RemoteClient teacher, student;
  teacher.SetLinuxEnvironment(rig.EnvironmentOf("t"));
  student.SetLinuxEnvironment(rig.EnvironmentOf("s"));
  if (!teacher.LaunchLesson(&copy, kTeacher, "velmora01", kLesson, false) ||
      !RemoteClient::WaitUntil([&] { return teacher.HasWindow(kClassroom); }) ||
      !student.LaunchLesson(&copy, kStudent, "velmora01", kLesson, false) || !JoinedTheRoom(&teacher, kTeacher) ||
      !JoinedTheRoom(&student, kStudent)) {
    printf("the class did not start\n");
    return 1;
  }
  // The first words warm the codecs and buffers: not counted.
  for (int i = 0; i < kWarmUpWords; ++i) rig.Say("t", word);

  // Both monitors in one FFmpeg run, its capture times kept; it records
  // once both of its streams are attached.
  const std::string mouth = Linux(&rig, "mouth.nut"), ear = Linux(&rig, "ear.nut");
  std::ostringstream start;
  const std::string input = " -f pulse -sample_rate 16000 -channels 1 -fragment_size 640 -i ";
  start << "PULSE_SERVER=\"$VEL_SOUND_SERVER\" ffmpeg -nostdin -y -v error" << input
        << rig.EnvironmentOf("t")[2].second << input << rig.EnvironmentOf("s")[1].second
        << ".monitor -copyts -map 0 -c:a pcm_s16le " << mouth
        << " -map 1 -c:a pcm_s16le " << ear << " </dev/null >/dev/null 2>&1 &\n"
        << "pid=$! attached=\n"
        << "for i in $(seq 600); do\n"
        << "  if [ \"$(vel_pactl list source-outputs | grep -c \"application.process.id = \\\"$pid\\\"\")\" -ge 2 ]; "
           "then attached=1; break; fi\n"
        << "  kill -0 $pid 2>/dev/null || break; sleep 0.05\n"
        << "done\n"
        << "if [ -n \"$attached\" ]; then echo $pid; else kill $pid 2>/dev/null; fi";
  const std::string recorder = rig.Run(start.str());
  const int pid = std::atoi(recorder.c_str());
  if (pid <= 0) {
    printf("FFmpeg did not record\n");
    return 1;
  }
  for (int i = 0; i < kWords; ++i) {
    if (!rig.Say("t", word)) {
      printf("the microphone did not play\n");
      return 1;
    }
  }
  rig.Run("kill -INT " + std::to_string(pid) + "; while kill -0 " + std::to_string(pid) +
          " 2>/dev/null; do sleep 0.02; done");
  std::istringstream lines(
      rig.Run(SoundRig::Tool("onset-delays.py") + " " + mouth + " " + ear));
  std::vector<double> delays;
  for (double ms = 0; lines >> ms;) delays.push_back(ms);
  if (delays.size() < kWords / 2) {
    printf("only %zu of %d words were heard\n", delays.size(), kWords);
    rig.Keep(app_test::ProgramFolder() + L"mouth_to_ear_failed\\");
    return 1;
  }
  const benchmark_util::Spread spread = benchmark_util::SpreadOf(delays);
  printf("mouth to ear in a class on loopback, teacher to student, two client processes (%zu of %d words):\n",
         delays.size(), kWords);
  benchmark_util::PrintSpread("microphone -> speaker", spread);
  printf("median / %.0f ms goal: %.2f; p99 / %.0f ms goal: %.2f (at most 1 meets each)\n", kMedianGoalMs,
         spread.median / kMedianGoalMs, kP99GoalMs, spread.p99 / kP99GoalMs);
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
