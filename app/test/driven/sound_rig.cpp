/*
 * Gives clients under test sound devices of their own on a PulseAudio server, plays speech into
 * the microphones, records what the speakers get and measures the recordings. The work goes
 * through Run, which has Wine start a bash script and returns the text it printed; the other
 * methods build a script and parse that reply, so a failed run reaches them as an empty string.
 * Module ids and recorder pids are kept as they are gained, for the stop methods and the
 * destructor to undo. AddDevices must come before Say or a recording for the same member, as these
 * find the devices by name.
 */
#include "app/test/driven/sound_rig.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "base/util/unicode_conversion.h"

namespace app_test {
namespace {

// Empty when the variable is unset, empty or too long: for a value that does not fit, the call
// returns the size needed, which is 1024 or more.
std::string Variable(const wchar_t* name) {
  wchar_t value[1024] = {};
  const DWORD n = ::GetEnvironmentVariableW(name, value, 1024);
  return n > 0 && n < 1024 ? vbase::UTF16ToUTF8(std::wstring(value, n)) : std::string();
}

// Makes one literal shell word; the text goes in unescaped, so it must hold no single quote.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

SoundRig::SoundRig() : prefix_("v" + std::to_string(::GetCurrentProcessId()) + "-") {}

SoundRig::~SoundRig() {
  // A copy, because StopRecording erases from recording_. Recorders end before the modules they
  // record from are removed.
  const std::vector<std::string> recording = recording_;
  for (const std::string& member : recording) StopRecording(member);
  if (!clocked_recorder_.empty()) StopClockedRecording();
  if (!priority_watch_.empty()) Run("kill " + priority_watch_);
  if (!modules_.empty()) {
    std::string ids;
    for (const std::string& id : modules_) ids += " " + id;
    Run("vel_sound_remove" + ids);
  }
}

std::string SoundRig::LinuxPath(const std::wstring& path) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  // An export that only Wine's kernel32 has; elsewhere the lookup gives null and every path comes
  // back empty.
  static const auto to_unix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!to_unix) return std::string();
  char* unix_path = to_unix(path.c_str());
  if (!unix_path) return std::string();
  std::string result(unix_path);
  ::HeapFree(::GetProcessHeap(), 0, unix_path);
  return result;
}

// Already quoted, so callers put it into a script as it is.
std::string SoundRig::Tool(const std::string& name) {
  return Quoted(std::string(VEL_SOUND_RIG_FOLDER) + "/" + name);
}

std::wstring SoundRig::File(const std::string& name) const { return folder_.path() + vbase::UTF8ToUTF16(name); }

// Returns what the script printed, or an empty string when it could not be written or started or
// took longer than the timeout. The script runs in the braces of the same shell, so it must not
// call exit: the mv after it would be skipped and the wait would last the whole timeout.
std::string SoundRig::Run(const std::string& script, int timeout_s) {
  // A number per run keeps an earlier run's output from being taken for this one's.
  const std::string number = std::to_string(++runs_);
  const std::wstring out = File("run" + number + ".out");
  const std::wstring script_file = File("run" + number + ".sh");
  const std::string out_linux = LinuxPath(out);
  std::ostringstream body;
  // Output gathers under another name and is renamed when complete, so a reader never sees half of
  // it. The mv follows a failed command too, which then returns what it had printed.
  body << "source " << Tool("sound-devices.sh") << "\n"
       << "{\n" << script << "\n} > " << Quoted(out_linux + ".part") << " 2> " << Quoted(out_linux + ".err") << "\n"
       << "mv " << Quoted(out_linux + ".part") << " " << Quoted(out_linux) << "\n";
  if (!WriteTextFile(script_file, body.str())) return std::string();
  // Wine hands a Linux program no pipe of ours and its process handle may
  // signal before it ends: the output file shows up once it is complete.
  std::wstring line = L"Z:\\bin\\bash \"" + vbase::UTF8ToUTF16(LinuxPath(script_file)) + L"\"";
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return std::string();
  if (process.hThread) ::CloseHandle(process.hThread);
  if (process.hProcess) ::CloseHandle(process.hProcess);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  while (::GetFileAttributesW(out.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // Only the wait ends here; nothing stops the script.
    if (std::chrono::steady_clock::now() > deadline) return std::string();
    ::Sleep(20);
  }
  return ReadTextFile(out);
}

bool SoundRig::RaiseSoundThreads() {
  if (priority_watch_.empty()) {
    // The watch stays in the background with its streams redirected, so the reply holds just its
    // pid from $!.
    priority_watch_ =
        Trimmed(Run("vel_sound_priority_watch " + Quoted(prefix_) + " </dev/null >/dev/null 2>&1 & echo $!"));
  }
  return !priority_watch_.empty();
}

bool SoundRig::AddDevices(const std::string& member) {
  const std::string name = Device(member);
  std::istringstream ids(Run("vel_microphone_add " + Quoted(name + ".mic") + " && vel_speaker_add " +
                             Quoted(name + ".out")));
  std::string id;
  int added = 0;
  while (ids >> id) {
    // Kept before the count is checked, so the destructor also removes the devices of an
    // incomplete set.
    modules_.push_back(id);
    ++added;
  }
  return added == 3;
}

bool SoundRig::AddEcho(const std::string& member, int gain_db) {
  const std::string id = Trimmed(Run("vel_echo_add " + Quoted(Device(member)) + " " + std::to_string(gain_db)));
  if (id.empty()) return false;
  modules_.push_back(id);
  return true;
}

std::vector<std::pair<std::string, std::string>> SoundRig::EnvironmentOf(const std::string& member) const {
  return {{"PULSE_SERVER", Variable(L"VEL_SOUND_SERVER")},
          {"PULSE_SINK", Device(member) + ".out"},
          {"PULSE_SOURCE", Device(member) + ".mic"}};
}

std::wstring SoundRig::Speak(const std::string& text, const std::string& file_name) {
  const std::wstring wav = File(file_name);
  Run("vel_speak " + Quoted(text) + " " + Quoted(LinuxPath(wav)));
  return ::GetFileAttributesW(wav.c_str()) == INVALID_FILE_ATTRIBUTES ? std::wstring() : wav;
}

bool SoundRig::Say(const std::string& member, const std::wstring& wav) {
  return Trimmed(Run("vel_microphone_say " + Quoted(Device(member) + ".mic") + " " + Quoted(LinuxPath(wav)) +
                     " && echo said")) == "said";
}

bool SoundRig::StartRecording(const std::string& member, const std::wstring& wav) {
  const std::string pid = Trimmed(Run("vel_speaker_record " + Quoted(Device(member) + ".out") + " " +
                                      Quoted(LinuxPath(wav))));
  // The pid waits in a file named after the member, where StopRecording reads it.
  if (pid.empty() || !WriteTextFile(File(member + ".recorder"), pid)) return false;
  recording_.push_back(member);
  return true;
}

bool SoundRig::StopRecording(const std::string& member) {
  for (auto it = recording_.begin(); it != recording_.end(); ++it) {
    if (*it != member) continue;
    // Erased first, so the destructor does not stop it again; the iterator is invalid from here,
    // and the loop is left by the return below.
    recording_.erase(it);
    const std::string pid = Trimmed(ReadTextFile(File(member + ".recorder")));
    // Not a child of this shell: its end is watched rather than waited for.
    return Trimmed(Run("kill -INT " + pid + "; while kill -0 " + pid +
                       " 2>/dev/null; do sleep 0.02; done; echo stopped")) == "stopped";
  }
  return false;
}

// Measures the growing file again and again, at least once even with no time left. With bursts 2
// and quiet_ms 500, a reply of "2 300" goes on and "2 640" succeeds. The pace is that of Run,
// whose own timeout can outlast this one.
bool SoundRig::WaitForBursts(const std::wstring& wav, int bursts, int quiet_ms, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::istringstream reply(Run(Tool("sound-bursts.py") + " " + Quoted(LinuxPath(wav))));
    int found = -1, quiet = 0;
    if (reply >> found >> quiet && found >= bursts && quiet >= quiet_ms) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
}

int SoundRig::Bursts(const std::wstring& wav) {
  std::istringstream reply(Run(Tool("sound-bursts.py") + " " + Quoted(LinuxPath(wav))));
  int found = -1;
  // The stream's state decides, since a failed parse can store 0 in found, which would pass for
  // silence.
  return reply >> found ? found : -1;
}

std::vector<std::pair<int, int>> SoundRig::BurstSpans(const std::wstring& wav) {
  std::istringstream reply(Run(Tool("sound-bursts.py") + " --spans " + Quoted(LinuxPath(wav))));
  std::vector<std::pair<int, int>> spans;
  int start = 0, end = 0;
  while (reply >> start >> end) spans.emplace_back(start, end);
  return spans;
}

std::string SoundRig::Recognise(const std::wstring& file) {
  return Trimmed(Run(Tool("recognise.sh") + " " + Quoted(LinuxPath(file))));
}

std::vector<std::string> SoundRig::RecogniseEachBurst(const std::wstring& file) {
  std::istringstream reply(Run(Tool("recognise.sh") + " --each-burst " + Quoted(LinuxPath(file))));
  std::vector<std::string> heard;
  // An empty line stays as an empty entry, so positions still match the bursts: "one", "", "two"
  // gives three entries.
  for (std::string line; std::getline(reply, line);) heard.push_back(Trimmed(line));
  return heard;
}

bool SoundRig::StartClockedRecording(const std::string& mouth, const std::vector<std::string>& ears,
                                     const std::string& take) {
  if (!clocked_recorder_.empty()) return false;
  // Every stream in one FFmpeg run, its capture times kept; it records once
  // all of its streams are attached.
  const std::string input = " -f pulse -sample_rate 16000 -channels 1 -fragment_size 640 -i ";
  // Input 0 is the mouth and input i + 1 is ears[i], which the -map numbers rely on. A fragment of
  // 640 bytes is 320 samples of 16 bits, or 20 ms at 16000 Hz.
  std::ostringstream inputs, outputs;
  inputs << input << Device(mouth) << ".mic";
  outputs << " -map 0 -c:a pcm_s16le " << Quoted(LinuxPath(ClockedFile(take, mouth)));
  for (size_t i = 0; i < ears.size(); ++i) {
    // PulseAudio gives each sink a monitor source that carries what is played on it.
    inputs << input << Device(ears[i]) << ".out.monitor";
    outputs << " -map " << i + 1 << " -c:a pcm_s16le " << Quoted(LinuxPath(ClockedFile(take, ears[i])));
  }
  std::ostringstream start;
  // Counts the recording streams that belong to FFmpeg's pid: with two ears it waits for three. If
  // FFmpeg ends early or 600 tries pass, nothing is printed, so clocked_recorder_ stays empty and
  // another start is possible.
  start << "PULSE_SERVER=\"$VEL_SOUND_SERVER\" ffmpeg -nostdin -y -v error" << inputs.str() << " -copyts"
        << outputs.str() << " </dev/null >/dev/null 2>&1 &\n"
        << "pid=$! attached=\n"
        << "for i in $(seq 600); do\n"
        << "  if [ \"$(vel_pactl list source-outputs | grep -c \"application.process.id = \\\"$pid\\\"\")\" -ge "
        << ears.size() + 1 << " ]; then attached=1; break; fi\n"
        << "  kill -0 $pid 2>/dev/null || break; sleep 0.05\n"
        << "done\n"
        << "if [ -n \"$attached\" ]; then echo $pid; else kill $pid 2>/dev/null; fi";
  clocked_recorder_ = Trimmed(Run(start.str()));
  return std::atoi(clocked_recorder_.c_str()) > 0;
}

bool SoundRig::StopClockedRecording() {
  const std::string pid = clocked_recorder_;
  clocked_recorder_.clear();
  // A pid of 0 would make kill signal the shell's own process group.
  if (std::atoi(pid.c_str()) <= 0) return false;
  // Not a child of this shell: its end is watched rather than waited for.
  return Trimmed(Run("kill -INT " + pid + "; while kill -0 " + pid + " 2>/dev/null; do sleep 0.02; done; echo stopped")) ==
         "stopped";
}

std::vector<SoundRig::Onset> SoundRig::OnsetDelays(const std::wstring& mouth, const std::wstring& ear) {
  std::istringstream lines(Run(Tool("onset-delays.py") + " --all " + Quoted(LinuxPath(mouth)) + " " +
                               Quoted(LinuxPath(ear))));
  std::vector<Onset> onsets;
  for (Onset onset; lines >> onset.said_s >> onset.delay_ms;) onsets.push_back(onset);
  return onsets;
}

// The stat effect reports on standard error, hence 2>&1. The value is the third field, so a label
// must be two words, spaced as SoX prints them; -1 means no such line.
double SoundRig::SoxStat(const std::wstring& file, const std::string& effects, const std::string& label) {
  const std::string text = Trimmed(Run("sox " + Quoted(LinuxPath(file)) + " -n " + effects +
                                       " stat 2>&1 | awk '/^" + label + "/ {print $3}'"));
  return text.empty() ? -1 : std::atof(text.c_str());
}

double SoundRig::Peak(const std::wstring& file) { return SoxStat(file, "", "Maximum amplitude"); }

double SoundRig::Loudness(const std::wstring& file, double seconds) {
  return SoxStat(file, "trim 0 " + std::to_string(seconds), "RMS     amplitude");
}

void SoundRig::Keep(const std::wstring& folder) {
  // The pattern follows the closing quote so that the shell expands it, and it relies on the
  // folder's path ending in a separator.
  const std::string from = Quoted(LinuxPath(folder_.path())), to = Quoted(LinuxPath(folder));
  Run("mkdir -p " + to + "; for kind in wav mp4 nut; do cp " + from + "*.$kind " + to + " 2>/dev/null; done; true");
}

// The added spaces make whole words match, also at either end: "cat" is in "the cat" but not in
// "concatenate".
bool HeardPhrase(const std::string& words, const std::string& phrase) {
  return (" " + words + " ").find(" " + phrase + " ") != std::string::npos;
}

}  // namespace app_test
