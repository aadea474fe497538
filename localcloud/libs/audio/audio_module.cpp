/*
 * Runs voice recording and playback as commands on one library thread. The public methods check
 * the state under the mutex, queue a command and return, so true means accepted and the outcome
 * comes later through a callback. Run takes the queued commands in order, and while a voice is
 * recorded or played it also wakes every 20 ms for Tick, which feeds the recording and notices the
 * end of playback. Recording and playback exclude each other: each is refused while a recording
 * runs, and a recording also while a voice plays. Init must come before any request; Uninit drops
 * what is still queued and ends the thread.
 */
#include "localcloud/libs/audio/audio_module.h"

#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <vector>

#include "localcloud/libs/audio/tone_source.h"
#include "localcloud/libs/audio/wav_file.h"
#include "localcloud/libs/audio/wave_input.h"
#include "localcloud/libs/audio/wave_output.h"
#include "localcloud/libs/common/library_thread.h"
#include "localcloud/libs/common/text.h"

namespace localcloud {

namespace {

const wchar_t kToneDeviceName[] = L"Velmora test tone";
const double kToneFrequency = 440.0;
// Percent, used when a request gives a volume of zero or less.
const int kDefaultVolume = 30;
// How often a running recording takes its samples and a playback is checked.
const std::chrono::milliseconds kTickInterval(20);
const size_t kMaxNameLength = 64;
const DWORD kUninitWaitMs = 10000;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Creates |folder| and every missing folder above it.
bool EnsureFolder(const std::wstring& folder) {
  // The index runs up to the size itself so that the last part is created too: "C:\a\b" gives "C:"
  // (skipped), "C:\a" and "C:\a\b".
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && !IsSeparator(folder[i])) continue;
    const std::wstring part = folder.substr(0, i);
    if (part.empty() || part.back() == L':' || (part.size() <= 2 && IsSeparator(part[0]))) continue;
    if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  // ERROR_ALREADY_EXISTS also comes back when a plain file has that name, so the result must be
  // checked to be a folder.
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A message id names its recording's file only when it is a plain name:
// ids come from the caller and must not lead the file out of the folder.
std::string FileNameFor(const std::string& message_id, unsigned counter) {
  const bool plain = !message_id.empty() && message_id.size() <= kMaxNameLength &&
                     std::all_of(message_id.begin(), message_id.end(), [](char c) {
                       // Neither a dot nor a separator passes, which rules out "..", a drive and a
                       // subfolder.
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                              c == '-' || c == '_';
                     });
  if (plain) return message_id + ".wav";
  // The process id and the counter keep these names apart between processes and between requests.
  return "recording_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(counter) + ".wav";
}

// The capture device a request names: the system's default for none (the
// tone when the system has no capture device), else the device of that
// name. False when there is no such device.
bool ChooseCaptureDevice(const std::wstring& device, bool* tone, UINT* id) {
  *tone = device == VEL_AUDIO_TONE_DEVICE_ID || (device.empty() && waveInGetNumDevs() == 0);
  *id = WAVE_MAPPER;
  if (*tone || device.empty()) return true;
  // Devices are matched by exact name; of two with the same name the first listed is taken.
  for (const WaveInput::Device& candidate : WaveInput::List()) {
    if (candidate.name != device) continue;
    *id = candidate.id;
    return true;
  }
  return false;
}

// Erasing by iterator removes a single entry. Erasing by value would also drop the entry of
// another request for the same path.
void EraseOne(std::multiset<std::string>* paths, const std::string& path) {
  auto it = paths->find(path);
  if (it != paths->end()) paths->erase(it);
}

// Loads the slot once, so an Uninit that clears it between the check and the call does no harm.
// Callers must not hold the mutex: a callback may call back into the module, and the mutex is not
// recursive.
template <typename Fn, typename... Args>
void Report(const std::atomic<Fn>& slot, Args... args) {
  Fn cb = slot.load();
  if (cb) cb(args...);
}

}  // namespace

// One recording, from either the microphone or the generated tone. Both sources go through
// CatchUp, which appends to the writer and keeps the frame count that limit and duration are
// worked out from.
class Recording {
 public:
  // A limit of 60 seconds becomes 960,000 frames; zero or less means none. The volume shapes only
  // the tone: 0 gives 0.3, 50 gives 0.5 and 250 is capped to 1.0.
  Recording(std::string session_id, std::string message_id, std::string path, AudioModule::Clock::time_point start,
            int max_seconds, int volume)
      : session_id(std::move(session_id)),
        message_id(std::move(message_id)),
        path(std::move(path)),
        start(start),
        max_frames(max_seconds > 0 ? static_cast<int64_t>(max_seconds) * AudioModule::kSampleRate : -1),
        tone(AudioModule::kSampleRate, kToneFrequency, (volume > 0 ? std::min(volume, 100) : kDefaultVolume) / 100.0) {}

  // Takes the samples the microphone has delivered up to |now|; true when
  // the length limit has been reached.
  bool CatchUp(AudioModule::Clock::time_point now) {
    // A microphone sets its own pace, so the time passed in matters only for the tone.
    if (input) return TakeCaptured();
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - start).count();
    // What is due is counted from the start, not from the last tick, so late wake-ups and rounding
    // don't add up: 20 ms after the start 320 samples are due, after 50 ms 800, of which 480 are
    // new.
    int64_t due = elapsed > 0 ? elapsed * AudioModule::kSampleRate / 1000000 : 0;
    if (max_frames >= 0) due = std::min(due, max_frames);
    if (due > frames) {
      std::vector<int16_t> samples(static_cast<size_t>(due - frames));
      tone.Fill(samples.data(), samples.size());
      writer.Append(samples.data(), samples.size());
      frames = due;
    }
    return max_frames >= 0 && frames >= max_frames;
  }

  // A real microphone's samples, as many as it has delivered.
  bool TakeCaptured() {
    std::vector<int16_t> samples;
    input->Take(&samples);
    size_t count = samples.size();
    // Samples beyond the limit are dropped: with a limit of 16,000 frames and 15,900 written, a
    // delivery of 320 adds 100. Once the limit is reached, further calls add nothing.
    if (max_frames >= 0) count = static_cast<size_t>(std::min<int64_t>(count, max_frames - frames));
    writer.Append(samples.data(), count);
    frames += static_cast<int64_t>(count);
    return max_frames >= 0 && frames >= max_frames;
  }

  // Multiplies before dividing, in 64 bits, to keep the milliseconds: 24,000 frames give 1500.
  int32_t DurationMs() const { return static_cast<int32_t>(frames * 1000 / AudioModule::kSampleRate); }

  const std::string session_id;
  const std::string message_id;
  const std::string path;
  const AudioModule::Clock::time_point start;
  const int64_t max_frames;  // -1: no limit
  ToneSource tone;
  std::unique_ptr<WaveInput> input;  // null: the tone
  WavWriter writer;
  // Frames handed to the writer so far; never above max_frames when there is a limit.
  int64_t frames = 0;
};

// A voice being played, with the strings its closing report needs. The clip is declared before the
// output and so is destroyed after it.
class Playback {
 public:
  std::string session_id;
  std::string message_id;
  std::string path;
  WavClip clip;
  WaveOutput output;
};

// The object is never deleted, so no destructor runs at exit while the library's thread may still
// be using its members.
AudioModule& AudioModule::Get() {
  static AudioModule* module = new AudioModule();  // lives as long as the library
  return *module;
}

// When already initialised, returns true and keeps the folder of the first call.
bool AudioModule::Init(const std::string& user_data_path) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (ready_) return true;
  // An Uninit that gave up waiting leaves the event here as well. The check below must not block,
  // because the old thread needs this mutex to finish; until it has, Init fails, so two threads
  // never share the state.
  if (worker_ended_) {
    // Left by an uninitialisation from within a callback.
    if (WaitForSingleObject(worker_ended_, 0) != WAIT_OBJECT_0) return false;
    CloseHandle(worker_ended_);
    worker_ended_ = nullptr;
  }
  std::wstring folder = Utf8ToWide(user_data_path);
  while (!folder.empty() && IsSeparator(folder.back())) folder.pop_back();
  if (folder.empty()) return false;
  folder += L"\\audio\\";
  if (!EnsureFolder(folder.substr(0, folder.size() - 1))) return false;
  // Manual reset: once signalled it stays so, and a later wait still sees that the thread has
  // ended.
  HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ended) return false;
  audio_folder_ = folder;
  quit_ = false;
  worker_ended_ = ended;
  if (!StartLibraryThread([this] { Run(); })) {
    // Without a thread nobody would signal this event, and keeping it would make every later Init
    // fail.
    CloseHandle(ended);
    worker_ended_ = nullptr;
    return false;
  }
  ready_ = true;
  return true;
}

bool AudioModule::Uninit() {
  HANDLE ended = nullptr;
  bool on_worker = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_) return false;
    ready_ = false;
    quit_ = true;
    // Commands not yet taken up are dropped without a report.
    queue_.clear();
    ended = worker_ended_;
    on_worker = GetCurrentThreadId() == worker_thread_id_;
  }
  wake_.notify_all();
  // Callbacks have to be registered again after the next Init.
  start_play_cb = nullptr;
  stop_play_cb = nullptr;
  start_capture_cb = nullptr;
  stop_capture_cb = nullptr;
  cancel_cb = nullptr;
  enum_device_cb = nullptr;
  // From a callback the thread cannot be waited for: it ends once the
  // callback returns, and the next Init tidies up after it.
  if (on_worker) return true;
  // A thread held up in a callback for this long is left to end later.
  if (WaitForSingleObject(ended, kUninitWaitMs) != WAIT_OBJECT_0) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  CloseHandle(worker_ended_);
  worker_ended_ = nullptr;
  return true;
}

bool AudioModule::Queue(Command command) {
  if (!ready_) return false;
  queue_.push_back(std::move(command));
  wake_.notify_all();
  return true;
}

bool AudioModule::Play(const std::string& path, const std::string& session_id, const std::string& message_id) {
  if (path.empty() || session_id.empty() || message_id.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  Command command{Command::kPlay, path, session_id, message_id};
  if (!Queue(std::move(command))) return false;
  // Counted under the same lock as the queueing, so the thread cannot take the command up before
  // it is counted. This lets StopPlay accept a stop for a voice that has not started yet.
  ++plays_pending_;
  return true;
}

bool AudioModule::StopPlay() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (plays_pending_ == 0 && !playing_) return false;
  return Queue(Command{Command::kStopPlay});
}

bool AudioModule::StartCapture(const std::string& session_id, const std::string& message_id, int format,
                               int max_seconds, int volume, const std::wstring& device) {
  if (session_id.empty() || message_id.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // Checked before the path is built, since Init sets the folder. As the lock is held to the end,
  // the Queue call below cannot fail and leave the path behind in the set.
  if (!ready_) return false;
  Command command{Command::kStartCapture};
  command.path = WideToUtf8(audio_folder_) + FileNameFor(message_id, ++name_counter_);
  command.session_id = session_id;
  command.message_id = message_id;
  command.format = format;
  command.max_seconds = max_seconds;
  command.volume = volume;
  command.device = device;
  command.at = Clock::now();
  // A multiset, because two requests with the same plain message id name the same file and each
  // needs its own entry.
  live_capture_paths_.insert(command.path);
  return Queue(std::move(command));
}

bool AudioModule::StopCapture() {
  Command command{Command::kStopCapture};
  // Taken before the lock, so waiting for the mutex doesn't lengthen the recording.
  command.at = Clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  // A start that is still queued counts too, so a stop right after StartCapture is accepted.
  if (live_capture_paths_.empty()) return false;
  return Queue(std::move(command));
}

bool AudioModule::Cancel(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only files this library recorded are ever removed.
  if (!live_capture_paths_.count(path) && !finished_recordings_.count(path)) return false;
  Command command{Command::kCancel, path};
  command.at = Clock::now();
  if (!Queue(std::move(command))) return false;
  // A finished recording can be cancelled once; a second call for it returns false.
  finished_recordings_.erase(path);
  return true;
}

bool AudioModule::EnumDevices() {
  std::lock_guard<std::mutex> lock(mutex_);
  return Queue(Command{Command::kEnumDevices});
}

void AudioModule::Run() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    worker_thread_id_ = GetCurrentThreadId();
  }
  while (true) {
    std::deque<Command> commands;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      auto has_work = [this] { return quit_ || !queue_.empty(); };
      // With nothing running the thread sleeps until it is woken; otherwise the tick interval
      // bounds the wait.
      if (recording_ || playback_) {
        wake_.wait_for(lock, kTickInterval, has_work);
      } else {
        wake_.wait(lock, has_work);
      }
      if (quit_) break;
      commands.swap(queue_);
    }
    // Runs without the mutex, so callers don't wait for devices or files and callbacks may queue
    // new requests. A batch already taken is carried out to its end even if Uninit comes
    // meanwhile.
    for (const Command& command : commands) Handle(command);
    Tick(Clock::now());
  }
  Shutdown();
}

void AudioModule::Handle(const Command& command) {
  switch (command.kind) {
    case Command::kPlay: DoPlay(command); break;
    case Command::kStopPlay: DoStopPlay(); break;
    case Command::kStartCapture: DoStartCapture(command); break;
    case Command::kStopCapture:
      // Nothing is running when the length limit ended the recording first; the stop then passes
      // without a second report.
      if (recording_) FinishRecording(command.at, true);
      break;
    case Command::kCancel: DoCancel(command); break;
    case Command::kEnumDevices: DoEnumDevices(); break;
  }
}

void AudioModule::Tick(Clock::time_point now) {
  if (recording_ && recording_->CatchUp(now)) FinishRecording(now, true);
  // A voice that ends by itself gives the same report as one that was stopped.
  if (playback_ && playback_->output.Finished()) DoStopPlay();
}

void AudioModule::DoPlay(const Command& command) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --plays_pending_;
  }
  if (playback_) DoStopPlay();  // the voice played so far ends with its own report
  int code = kVelAudioOk;
  auto playback = std::make_unique<Playback>();
  playback->session_id = command.session_id;
  playback->message_id = command.message_id;
  playback->path = command.path;
  // The first obstacle decides the code: during a recording neither the file is read nor the
  // output opened.
  if (recording_) {
    code = kVelAudioBusyRecording;
  } else if (!ReadWavFile(Utf8ToWide(command.path), &playback->clip)) {
    code = kVelAudioFileFailed;
  } else if (!playback->output.Start(playback->clip)) {
    code = kVelAudioPlayDeviceFailed;
  }
  if (code == kVelAudioOk) {
    playback_ = std::move(playback);
    std::lock_guard<std::mutex> lock(mutex_);
    // Set before the report, so that a StopPlay from within the callback is accepted.
    playing_ = true;
  }
  Report(start_play_cb, code, command.path.c_str(), command.session_id.c_str(), command.message_id.c_str());
}

void AudioModule::DoStopPlay() {
  if (!playback_) return;
  // Moved out first: the strings must last until the callback returns, while the module already
  // counts as not playing.
  std::unique_ptr<Playback> playback = std::move(playback_);
  playback->output.Close();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    playing_ = false;
  }
  Report(stop_play_cb, static_cast<int>(kVelAudioOk), playback->path.c_str(), playback->session_id.c_str(),
         playback->message_id.c_str());
}

void AudioModule::DoStartCapture(const Command& command) {
  int code = kVelAudioOk;
  bool tone = true;
  UINT device_id = WAVE_MAPPER;
  if (recording_) {
    code = kVelAudioBusyRecording;
  } else if (playback_) {
    code = kVelAudioBusyPlaying;
  } else if (!ChooseCaptureDevice(command.device, &tone, &device_id)) {
    code = kVelAudioCaptureDeviceFailed;
  } else if (command.format != kVelAudioFormatWav) {
    code = kVelAudioRecorderFailed;
  } else {
    auto recording = std::make_unique<Recording>(command.session_id, command.message_id, command.path, command.at,
                                                 command.max_seconds, command.volume);
    if (!tone) {
      recording->input = std::make_unique<WaveInput>();
      // The microphone starts before the file is opened, so a device that fails leaves no empty
      // file.
      if (!recording->input->Start(device_id, kSampleRate)) code = kVelAudioCaptureDeviceFailed;
    }
    PcmFormat format;
    format.sample_rate = kSampleRate;
    format.channels = 1;
    format.bits_per_sample = 16;
    if (code == kVelAudioOk && !recording->writer.Open(Utf8ToWide(command.path), format))
      code = kVelAudioRecorderFailed;
    if (code == kVelAudioOk) recording_ = std::move(recording);
  }
  if (code != kVelAudioOk) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Takes back the entry StartCapture made. If a second request for the path of a running
    // recording is refused as busy, the running one keeps its own entry and can still be stopped
    // or cancelled.
    EraseOne(&live_capture_paths_, command.path);
  }
  Report(start_capture_cb, code);
}

// A recording must be running. The end is the moment the stop was asked for, or now when the limit
// or the shutdown ends it.
void AudioModule::FinishRecording(Clock::time_point end, bool report) {
  std::unique_ptr<Recording> recording = std::move(recording_);
  // Adds what came after the last tick: for the tone, a stop 15 ms later still brings 240 samples.
  recording->CatchUp(end);
  const bool written = recording->writer.Close();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Both sets change under one lock, so Cancel finds the path in one or the other at any moment.
    // A file that failed to close is listed as well and can be removed.
    EraseOne(&live_capture_paths_, recording->path);
    finished_recordings_.insert(recording->path);
  }
  if (!report) return;
  const int code = written ? kVelAudioOk : kVelAudioFileFailed;
  Report(stop_capture_cb, code, recording->session_id.c_str(), recording->message_id.c_str(),
         recording->path.c_str(), "wav", static_cast<int32_t>(recording->writer.file_bytes()),
         recording->DurationMs());
}

void AudioModule::DoCancel(const Command& command) {
  // A running recording is dropped without a stop report. Its file is closed first, since Windows
  // won't delete a file held open without delete sharing.
  if (recording_ && recording_->path == command.path) {
    recording_->writer.Close();
    std::lock_guard<std::mutex> lock(mutex_);
    EraseOne(&live_capture_paths_, recording_->path);
    recording_.reset();
  }
  const std::wstring path = Utf8ToWide(command.path);
  // A file that is already gone counts as removed.
  const bool removed = DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
  Report(cancel_cb, removed ? static_cast<int>(kVelAudioOk) : static_cast<int>(kVelAudioFileFailed));
}

void AudioModule::DoEnumDevices() {
  Json::Value device;
  // The tone comes first and is listed even when the system has no microphone.
  device["id"] = WideToUtf8(VEL_AUDIO_TONE_DEVICE_ID);
  device["name"] = WideToUtf8(kToneDeviceName);
  Json::Value devices(Json::arrayValue);
  devices.append(device);
  // The system's microphones go by their names.
  for (const WaveInput::Device& system_device : WaveInput::List()) {
    Json::Value entry;
    // The name serves as the id because ChooseCaptureDevice looks devices up by name.
    entry["id"] = WideToUtf8(system_device.name);
    entry["name"] = WideToUtf8(system_device.name);
    devices.append(entry);
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  const std::wstring text = Utf8ToWide(Json::writeString(builder, devices));
  // The text lives only until the callback returns; a receiver that needs it longer must copy it.
  Report(enum_device_cb, static_cast<int>(kVelAudioOk), text.c_str());
}

void AudioModule::Shutdown() {
  // A recording still running keeps what it has: the file is finished
  // properly, only the report is dropped.
  if (recording_) FinishRecording(Clock::now(), false);
  // Ends without a stop report.
  if (playback_) {
    playback_->output.Close();
    playback_.reset();
  }
  HANDLE ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    plays_pending_ = 0;
    playing_ = false;
    // The finished recordings stay listed, so they can still be cancelled after another Init.
    live_capture_paths_.clear();
    // Windows reuses thread ids; a stale one could make Uninit take a caller's thread for this
    // one.
    worker_thread_id_ = 0;
    ended = worker_ended_;
  }
  // Must stay the last step: once signalled, the event may be closed and a new thread started on
  // the same members.
  SetEvent(ended);
}

}  // namespace localcloud
