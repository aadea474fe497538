// The sound rig of tools/audio/ for test programs under Wine: each client
// gets a virtual microphone that says what the test asks and a virtual
// speaker whose output the test records, on the run's own PulseAudio
// server, as its default devices (a machine of its own); PocketSphinx
// tells the words it hears in a recording. The rig is driven by Linux
// commands, which Wine runs for the test program.
#ifndef APP_TEST_DRIVEN_SOUND_RIG_H_
#define APP_TEST_DRIVEN_SOUND_RIG_H_

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "app/test/app_test_support.h"

namespace app_test {

class SoundRig {
 public:
  SoundRig();
  ~SoundRig();  // stops its recordings and removes its devices
  SoundRig(const SoundRig&) = delete;
  SoundRig& operator=(const SoundRig&) = delete;

  // A microphone and a speaker for the member |member| (a short word); false
  // when the sound server did not take them.
  bool AddDevices(const std::string& member);
  // An echoing room for |member| (after AddDevices): what its speaker plays
  // comes back into its microphone |gain_db| louder (negative: quieter), as
  // a machine's loudspeakers are heard by its microphone without headphones.
  bool AddEcho(const std::string& member, int gain_db);
  // From now on the sound threads of the programs that get the rig's
  // devices run at the priority Windows gives sound, which Wine 8 cannot
  // (vel_sound_priority_watch in tools/audio/sound-devices.sh); false when
  // that did not start. It makes the sound hold better on a busy machine
  // but lengthens mouth to ear by 10 to 25 ms, so it is not the default.
  bool RaiseSoundThreads();
  // The Linux environment that makes them a program's defaults
  // (RemoteClient::SetLinuxEnvironment).
  std::vector<std::pair<std::string, std::string>> EnvironmentOf(const std::string& member) const;

  // Flite's voice saying |text|, as a WAV file of the rig's folder; empty
  // when it could not be made.
  std::wstring Speak(const std::string& text, const std::string& file_name);
  // Plays |wav| into the member's microphone; returns once all is played.
  bool Say(const std::string& member, const std::wstring& wav);
  // Records the member's speaker into |wav| (16 kHz mono) from the moment
  // this returns true until StopRecording, which returns once the file is
  // complete.
  bool StartRecording(const std::string& member, const std::wstring& wav);
  bool StopRecording(const std::string& member);
  // Waits until the member's speaker recording has taken |bursts| bursts of
  // sound and been quiet for |quiet_ms| since (the words came and went);
  // false when that did not happen within |timeout_ms|.
  bool WaitForBursts(const std::wstring& wav, int bursts, int quiet_ms, int timeout_ms = 60000);
  // The bursts of sound a recording holds, -1 when it cannot be read.
  int Bursts(const std::wstring& wav);
  // Each burst's first and last loud moment, in milliseconds from the
  // recording's start.
  std::vector<std::pair<int, int>> BurstSpans(const std::wstring& wav);
  // The words PocketSphinx hears in a sound file (any that FFmpeg reads).
  std::string Recognise(const std::wstring& file);
  // The words heard in each burst of sound of a file, each burst on its
  // own: a recording of several sayings.
  std::vector<std::string> RecogniseEachBurst(const std::wstring& file);
  // Records what |mouth|'s microphone is fed and what the speakers of
  // |ears| play in one FFmpeg run, on one clock (their capture times kept),
  // into ClockedFile(take, member) each; true once it records, until
  // StopClockedRecording (one such recording at a time).
  bool StartClockedRecording(const std::string& mouth, const std::vector<std::string>& ears,
                             const std::string& take);
  bool StopClockedRecording();
  std::wstring ClockedFile(const std::string& take, const std::string& member) const {
    return File(take + "-" + member + ".nut");
  }
  // Each onset of speech in a clocked recording of a microphone with the
  // delay (ms) to the onset it caused in one of a speaker within a second,
  // or a negative delay when none came that soon; in order.
  struct Onset {
    double said_s = 0;  // on the recording's clock
    double delay_ms = -1;
  };
  std::vector<Onset> OnsetDelays(const std::wstring& mouth, const std::wstring& ear);
  // The loudest sample of a sound file, 0 (silence) to 1 (full scale); -1
  // when it cannot be read.
  double Peak(const std::wstring& file);
  // The loudness (RMS, 0 to 1) of the first |seconds| of a sound file; -1
  // when it cannot be read.
  double Loudness(const std::wstring& file, double seconds);
  // Runs |script| in bash with the rig's shell functions; its standard
  // output, or "" when it did not complete within |timeout_s| seconds.
  std::string Run(const std::string& script, int timeout_s = 120);

  // Copies the rig's sounds into |folder| (made when missing), for a listen
  // after a failure.
  void Keep(const std::wstring& folder);
  // A file of the rig's folder, for recordings.
  std::wstring File(const std::string& name) const;
  // The Linux path of a script of the rig (tools/audio/), quoted for bash.
  static std::string Tool(const std::string& name);
  // The Linux path Wine gives a Windows path.
  static std::string LinuxPath(const std::wstring& path);

 private:
  std::string Device(const std::string& member) const { return prefix_ + member; }
  // A figure of SoX's statistics of |file| (its line starting |label|),
  // after |effects|; -1 when it cannot be read.
  double SoxStat(const std::wstring& file, const std::string& effects, const std::string& label);

  TempFolder folder_;
  std::string prefix_;
  std::vector<std::string> modules_;
  std::vector<std::string> recording_;  // members whose speakers are recorded
  std::string priority_watch_;          // the process id of the rig's priority watch
  std::string clocked_recorder_;        // the process id of the clocked recording's FFmpeg
  std::atomic<int> runs_{0};  // Run may be called from several threads at once
};

// True when |words| hold |phrase| as whole words.
bool HeardPhrase(const std::string& words, const std::string& phrase);

}  // namespace app_test

#endif  // APP_TEST_DRIVEN_SOUND_RIG_H_
