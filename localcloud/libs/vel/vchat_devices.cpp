/*
 * Lists, starts, runs and ends the audio and video devices of a call. Start opens a device under
 * mutex_ and queues its result; the media thread in Run delivers queued results and status
 * reports, draws the synthetic camera and gives the audio tick. System cameras and microphones
 * work on threads of their own, and a separate clock drives PlaybackTick. Those threads take
 * mutex_ too, so cameras, microphones and the clock are moved out under the lock and destroyed
 * after it is released. A lost device is queued as a task, because its own thread cannot wait for
 * its own end.
 */
#include "localcloud/libs/vel/vchat_devices.h"

#include <algorithm>
#include <chrono>

#include "localcloud/libs/common/library_thread.h"
#include "localcloud/libs/media/audio_device_list.h"
#include "localcloud/libs/media/test_voices.h"
#include "localcloud/libs/vel/vchat_pattern.h"
#include "localcloud/protocol/frame.h"

namespace localcloud {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxWidth = 1920;
constexpr int kMaxHeight = 1080;
constexpr int kThreadStopTimeoutMs = 5000;

// A fixed device that does not come from the system's lists. Its path is compared as a whole when
// a device is opened, so it must stay unique.
struct DeviceInfo {
  const char* name;
  const char* path;
};
const DeviceInfo kMicrophone = {"Velmora test microphone", "velmora://audio-in/0"};
const DeviceInfo kFileMicrophone = {"Velmora file microphone", "velmora://audio-in/file"};
const DeviceInfo kSpeaker = {"Velmora test speaker", "velmora://audio-out/0"};
const DeviceInfo kCamera = {"Velmora test camera", "velmora://video-in/0"};
// The system's devices: a prefix and the name winmm gives.
const std::string kWaveInPrefix = "wavein:";
const std::string kWaveOutPrefix = "waveout:";
constexpr const wchar_t* kFileMicrophoneVariable = L"VEL_TEST_MICROPHONE_WAV";
// Bounds the memory taken, as the whole file is read at once, and keeps the size well within the
// DWORD that ReadFile takes.
constexpr size_t kMaxMicrophoneFileBytes = 64u * 1024u * 1024u;

// The WAV file the file microphone plays, from the environment; empty when
// none is named.
std::wstring FileMicrophonePath() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableW(kFileMicrophoneVariable, path, MAX_PATH);
  // On success n is the length without the terminator; when the buffer is too small it is the size
  // needed, so n >= MAX_PATH means the text was not copied. A missing variable gives 0, and both
  // cases count as no file.
  return n > 0 && n < MAX_PATH ? std::wstring(path, n) : std::wstring();
}

std::unique_ptr<media::VoiceSource> ReadFileVoice() {
  const std::wstring path = FileMicrophonePath();
  if (path.empty()) return nullptr;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size = {};
  std::vector<uint8_t> bytes;
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
            static_cast<uint64_t>(size.QuadPart) <= kMaxMicrophoneFileBytes;
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // A short read counts as a failure, so a partly filled buffer never reaches the WAV parser.
    ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size();
  }
  CloseHandle(file);
  return ok ? media::WavFileVoice::FromBytes(bytes.data(), bytes.size()) : nullptr;
}

Json::Value DeviceJson(const std::string& name, const std::string& path) {
  Json::Value device(Json::objectValue);
  device["name"] = name;
  device["path"] = path;
  return device;
}

// The list of a type: the system's devices first, then the named ones.
Json::Value ListOf(int type) {
  Json::Value list(Json::arrayValue);
  if (type == kVelVchatDeviceAudioIn) {
    for (const std::string& name : media::AudioDeviceList::CaptureNames()) {
      list.append(DeviceJson(name, kWaveInPrefix + name));
    }
    list.append(DeviceJson(kMicrophone.name, kMicrophone.path));
    // The variable is read again for each listing, and the entry shows as soon as a path is named,
    // whether or not the file can be opened.
    if (!FileMicrophonePath().empty()) list.append(DeviceJson(kFileMicrophone.name, kFileMicrophone.path));
  } else if (type == kVelVchatDeviceAudioOut) {
    for (const std::string& name : media::AudioDeviceList::RenderNames()) {
      list.append(DeviceJson(name, kWaveOutPrefix + name));
    }
    list.append(DeviceJson(kSpeaker.name, kSpeaker.path));
  } else if (type == kVelVchatDeviceVideo) {
    for (const media::CameraInfo& camera : media::CameraList::List()) list.append(DeviceJson(camera.name, camera.link));
    list.append(DeviceJson(kCamera.name, kCamera.path));
  }
  // The call's loudspeaker (type 2) is the playback speaker under another
  // use: it has no list of its own and takes the playback speaker's paths.
  return list;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// Starts no thread. The playback frame gets its full size here, so the clock's ticks can fill it
// without allocating.
VchatDevices::VchatDevices(FrameHook on_camera_frame, AudioHook on_audio_tick, MicrophoneHook on_microphone,
                           PlaybackHook on_playback)
    : on_camera_frame_(std::move(on_camera_frame)),
      on_audio_tick_(std::move(on_audio_tick)),
      on_microphone_(std::move(on_microphone)),
      on_playback_(std::move(on_playback)),
      playback_frame_(media::kVoiceFrameSamples) {}

// Types 0 to 3 return true, even type 2, whose list is the empty "[]". A type such as -1 or 4
// gives the same text but returns false.
bool VchatDevices::DeviceList(int type, std::string* json) {
  if (type < 0 || type >= kTypes) {
    *json = "[]";
    return false;
  }
  *json = protocol::ToCompactJson(ListOf(type));
  return true;
}

// Run reads the id under the same lock for each synthetic frame, so a change shows from the next
// frame drawn.
void VchatDevices::SetSenderAccount(const std::string& account) {
  std::lock_guard<std::mutex> lock(mutex_);
  sender_id_ = vchat_pattern::SenderId(account);
}

void VchatDevices::SetPlayoutTap(media::Speaker::PlayoutTap tap) {
  std::lock_guard<std::mutex> lock(mutex_);
  playout_tap_ = std::move(tap);
}

void VchatDevices::Start(int type, const std::string& path, uint32_t fps, int width, int height,
                         CallbackSlot<vel_vchat_start_device_cb_func> cb) {
  // A camera or microphone replaced is stopped once the lock is given back
  // (declared first, gone last): its thread may want the lock.
  std::unique_ptr<media::Camera> old_camera;
  std::unique_ptr<media::Microphone> old_microphone;
  std::lock_guard<std::mutex> lock(mutex_);
  // The thread is needed even when the start fails, since the failure is also delivered as a
  // queued task.
  EnsureThread();
  bool ok = type >= 0 && type < kTypes && !stopping_;
  std::string chosen = path;
  if (ok && chosen.empty()) {
    // The system's first device, else the named one.
    const Json::Value list = ListOf(type == kVelVchatDeviceAudioOutChat ? kVelVchatDeviceAudioOut : type);
    // A microphone start with no path takes the first system microphone, or the test microphone if
    // the system has none, because ListOf puts the system's devices first.
    chosen = list.empty() ? std::string() : list[0]["path"].asString();
  }
  if (ok && type == kVelVchatDeviceVideo) {
    // Even sizes, no smaller than the code strip needs, no larger than 1080p.
    if (width > 0 && height > 0) {
      // Clearing the lowest bit makes the size even, as the halved colour planes of I420 need: 641
      // becomes 640, and 4000 is then cut to 1920.
      width_ = std::clamp(width & ~1, vchat_pattern::kMinWidth, kMaxWidth);
      height_ = std::clamp(height & ~1, vchat_pattern::kMinWidth, kMaxHeight);
    } else {
      width_ = kDefaultWidth;
      height_ = kDefaultHeight;
    }
    // Zero asks for the highest rate. A request for 30 is cut to 15, which gives 1000 / 15 = 66 ms
    // between frames; a request for 10 gives 100 ms.
    const int rate = fps == 0 ? kMaxFps : std::min<int>(static_cast<int>(fps), kMaxFps);
    frame_interval_ms_ = 1000 / rate;
    old_camera = std::move(camera_);  // a camera started again starts afresh
    // The synthetic camera needs no opening: the move above left camera_ null, which is the state
    // in which Run draws the pattern itself.
    ok = chosen == kCamera.path || OpenCamera(chosen, width_, height_, rate);
  } else if (ok) {
    ok = OpenSoundDevice(type, chosen, &old_microphone);
  }
  if (ok) {
    Device& device = devices_[type];
    const bool was_running = device.running;
    device.running = true;
    device.path = chosen;
    // Starting a device that already runs changes its path but brings no second "started" report.
    if (!was_running) device.start_reported = false;
  }
  // Queued while mutex_ is held but run without it, so the callback may call back into this class.
  Post([cb, type, ok] {
    if (cb.fn) cb.fn(type, ok, "", cb.user_data);
  });
}

bool VchatDevices::OpenCamera(const std::string& path, int width, int height, int fps) {
  // Only a camera the system lists now: the path comes from the caller.
  if (!media::CameraList::Has(path)) return false;
  // Makes loss notices of earlier cameras stale: if camera 1 fails and camera 2 is opened before
  // the queued task runs, OnCameraLost(1) sees 2 and does nothing.
  const uint64_t generation = ++camera_generation_;
  camera_ = media::Camera::Open(
      path, width, height, fps, on_camera_frame_, [this, generation] {
        // From the camera's thread, which the ending waits for: ended on
        // the media thread.
        std::lock_guard<std::mutex> lock(mutex_);
        Post([this, generation] { OnCameraLost(generation); });
      });
  return camera_ != nullptr;
}

void VchatDevices::OnCameraLost(uint64_t generation) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!camera_ || camera_generation_ != generation) return;  // ended or started again since
  }
  // Called after the block has released the lock, because End takes the same mutex_, which is not
  // recursive.
  End(kVelVchatDeviceVideo);
}

void VchatDevices::OnMicrophoneLost(uint64_t generation) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!microphone_ || microphone_generation_ != generation) return;
  }
  End(kVelVchatDeviceAudioIn);
}

void VchatDevices::OnSpeakerLost(int type, const std::shared_ptr<media::Speaker>& speaker) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Speakers are told apart by pointer, not by a generation. The queued task holds a reference
    // to the lost one, so its address cannot be reused by a newer speaker.
    if (devices_[type].speaker != speaker) return;
  }
  End(type);
}

bool VchatDevices::OpenSoundDevice(int type, const std::string& path,
                                   std::unique_ptr<media::Microphone>* replaced) {
  if (type == kVelVchatDeviceAudioIn) {
    std::unique_ptr<media::Microphone> microphone;
    // Only stored once the new microphone has opened, so a failed start leaves the running one
    // with a valid generation. A loss reported in between waits for mutex_ and then sees the
    // stored number.
    const uint64_t generation = microphone_generation_ + 1;
    if (StartsWith(path, kWaveInPrefix)) {
      microphone = media::Microphone::FromWaveIn(
          media::AudioDeviceList::CaptureIndex(path.substr(kWaveInPrefix.size())), on_microphone_,
          [this, generation] {
            // From the microphone's thread, which the ending waits for:
            // ended on the media thread.
            std::lock_guard<std::mutex> lock(mutex_);
            Post([this, generation] { OnMicrophoneLost(generation); });
          });
    } else if (path == kMicrophone.path) {
      microphone = media::Microphone::FromSource(std::make_unique<media::ToneVoice>(), on_microphone_);
    } else if (path == kFileMicrophone.path) {
      microphone = media::Microphone::FromSource(ReadFileVoice(), on_microphone_);
    }
    if (!microphone) return false;
    microphone_generation_ = generation;
    *replaced = std::move(microphone_);  // a microphone started again starts afresh
    microphone_ = std::move(microphone);
    microphone_hears_room_ = StartsWith(path, kWaveInPrefix);
    return true;
  }
  std::shared_ptr<media::Speaker> speaker;
  if (StartsWith(path, kWaveOutPrefix)) {
    speaker = media::Speaker::FromWaveOut(media::AudioDeviceList::RenderIndex(path.substr(kWaveOutPrefix.size())));
  } else if (path == kSpeaker.path) {
    speaker = media::Speaker::Silent();
  }
  if (!speaker) return false;
  speaker->SetPlayoutTap(playout_tap_);
  if (!playback_clock_) {
    auto clock = std::make_unique<media::FrameClock>();
    // The period is the length of one frame in milliseconds; 320 samples at 16000 Hz, for example,
    // would give 20. The clock is started before the speaker is stored, so a failure here leaves
    // the device's entry as it was.
    if (!clock->Start(1000 * media::kVoiceFrameSamples / media::kVoiceSampleRate, [this] { PlaybackTick(); })) {
      return false;
    }
    playback_clock_ = std::move(clock);
  }
  devices_[type].speaker = std::move(speaker);
  devices_[type].loss_noticed = false;
  return true;
}

// Call under mutex_, after the ended device's speaker has been reset, or that speaker would still
// count as running. Both speaker types share the one clock.
std::unique_ptr<media::FrameClock> VchatDevices::ClockNoLongerNeeded() {
  if (devices_[kVelVchatDeviceAudioOut].speaker || devices_[kVelVchatDeviceAudioOutChat].speaker) return nullptr;
  return std::move(playback_clock_);
}

void VchatDevices::PlaybackTick() {
  // The call's sound is for the call's speaker; the local playback speaker
  // (type 1) plays none of it.
  std::shared_ptr<media::Speaker> speaker;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    speaker = devices_[kVelVchatDeviceAudioOutChat].speaker;
    for (int type : {kVelVchatDeviceAudioOut, kVelVchatDeviceAudioOutChat}) {
      Device& device = devices_[type];
      // A lost speaker stays in place until its task runs, so loss_noticed keeps the following
      // ticks from queuing the same loss again.
      if (!device.speaker || device.loss_noticed || !device.speaker->lost()) continue;
      device.loss_noticed = true;
      Post([this, type, lost = device.speaker] { OnSpeakerLost(type, lost); });
    }
  }
  // The hook is asked on each tick, even when only the local playback speaker runs; the frame it
  // fills is then dropped. The shared pointer copied above keeps the call's speaker alive through
  // Play if End drops it meanwhile.
  if (!on_playback_(playback_frame_.data())) return;
  if (speaker) speaker->Play(playback_frame_.data());
}

// Does nothing for an unknown type or a device that is not running, so a second End brings no
// second report.
void VchatDevices::End(int type) {
  std::unique_ptr<media::Microphone> microphone;
  std::unique_ptr<media::Camera> camera;
  std::unique_ptr<media::FrameClock> clock;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (type < 0 || type >= kTypes || !devices_[type].running) return;
    Device& device = devices_[type];
    device.running = false;
    device.speaker.reset();
    if (type == kVelVchatDeviceAudioIn) microphone = std::move(microphone_);
    if (type == kVelVchatDeviceVideo) camera = std::move(camera_);
    clock = ClockNoLongerNeeded();
    // Remembered before it is cleared, so that "ended" is only told for a run whose "started" was
    // told.
    const bool reported = device.start_reported;
    device.start_reported = false;
    const std::string path = device.path;
    Post([this, type, path, reported] {
      CallbackSlot<vel_vchat_device_status_cb_func> cb;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Looked up when the task runs, not when it is queued, so a callback removed in between is
        // not called.
        cb = devices_[type].status_cb;
      }
      if (reported && cb.fn) cb.fn(type, kVelVchatDeviceEnded, path.c_str(), "", cb.user_data);
    });
  }
  // Stopped without the lock: their threads may be waiting for it.
  microphone.reset();
  camera.reset();
  clock.reset();
}

// An empty slot removes the callback. One set after "started" was already given does not hear it
// again for the same run.
void VchatDevices::SetStatusCb(int type, CallbackSlot<vel_vchat_device_status_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (type < 0 || type >= kTypes) return;
  devices_[type].status_cb = cb;
  if (cb.fn && devices_[type].running) {
    EnsureThread();
    wake_.notify_all();  // the start report may be due now
  }
}

bool VchatDevices::IsRunning(int type) {
  std::lock_guard<std::mutex> lock(mutex_);
  return type >= 0 && type < kTypes && devices_[type].running;
}

void VchatDevices::EnsureThread() {
  if (thread_running_ || stopping_) return;
  // The handle outlives its thread because Shutdown waits on it, so it is closed only here, before
  // the next thread takes its place.
  if (thread_) CloseHandle(thread_);  // an earlier thread, ended
  thread_ = nullptr;
  thread_running_ = StartLibraryThread([this] { Run(); }, &thread_);
}

void VchatDevices::Post(std::function<void()> task) {
  tasks_.push_back(std::move(task));
  wake_.notify_all();
}

// Must come from a thread other than the media thread, which it waits for.
void VchatDevices::Shutdown() {
  std::unique_ptr<media::Microphone> microphone;
  std::unique_ptr<media::Camera> camera;
  std::unique_ptr<media::FrameClock> clock;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // This clears the status callbacks as well, so devices ended by a shutdown give no "ended"
    // report.
    for (Device& device : devices_) device = Device();
    microphone = std::move(microphone_);
    camera = std::move(camera_);
    clock = std::move(playback_clock_);
  }
  microphone.reset();
  camera.reset();
  clock.reset();
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.notify_all();
  // One deadline covers both waits: if Run takes 2 seconds to finish, about 3 are left for the
  // thread itself to end.
  const ULONGLONG deadline = GetTickCount64() + kThreadStopTimeoutMs;
  if (finished_.wait_for(lock, std::chrono::milliseconds(kThreadStopTimeoutMs), [this] { return !thread_running_; }) &&
      thread_) {
    // Gone past its own ending too; no other thread starts one while
    // |stopping_| holds.
    lock.unlock();
    WaitThreadsEnded({thread_}, deadline);
    lock.lock();
  }
  tasks_.clear();
  // Lets a later Start bring up a new media thread; while the flag is set, EnsureThread refuses.
  stopping_ = false;
}

void VchatDevices::Run() {
  std::vector<uint8_t> frame;
  Clock::time_point next_frame = Clock::now();
  Clock::time_point next_audio = Clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // Queued results and reports, in order, without the lock.
    while (!tasks_.empty() && !stopping_) {
      // Taken off the queue before the lock is released, since the task may itself take mutex_ and
      // queue more work.
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
    if (stopping_) break;
    // "Started" reports that are due: the device runs and someone listens.
    for (int type = 0; type < kTypes; ++type) {
      Device& device = devices_[type];
      if (!device.running || device.start_reported || !device.status_cb.fn) continue;
      // Set before the lock is released, so the same start cannot be reported twice. The callback
      // and path are copied because either may change during the call.
      device.start_reported = true;
      const auto cb = device.status_cb;
      const std::string path = device.path;
      lock.unlock();
      cb.fn(type, kVelVchatDeviceStarted, path.c_str(), "", cb.user_data);
      lock.lock();
    }
    const auto now = Clock::now();
    // The synthetic camera draws while no system camera gives the frames.
    const bool camera = devices_[kVelVchatDeviceVideo].running && !camera_;
    if (camera && now >= next_frame) {
      const int width = width_, height = height_;
      const uint32_t sender = sender_id_, counter = frame_counter_++;
      // Late frames are not made up in a burst: with 66 ms between frames, one due at 1000 but
      // drawn at 1200 puts the next at 1200, not 1066.
      next_frame = std::max(next_frame + std::chrono::milliseconds(frame_interval_ms_), now);
      lock.unlock();
      frame.resize(vchat_pattern::I420Size(width, height));
      vchat_pattern::Draw(frame.data(), width, height, sender, counter);
      on_camera_frame_(frame.data(), frame.size(), width, height);
      lock.lock();
      continue;  // look at the tasks again before waiting
    }
    if (now >= next_audio) {
      next_audio = now + std::chrono::milliseconds(kAudioPeriodMs);
      lock.unlock();
      on_audio_tick_();
      lock.lock();
      continue;
    }
    const auto wake_at = camera ? std::min(next_frame, next_audio) : next_audio;
    wake_.wait_until(lock, wake_at, [&] {
      if (stopping_ || !tasks_.empty()) return true;
      for (const Device& d : devices_) {
        if (d.running && !d.start_reported && d.status_cb.fn) return true;
      }
      // Ends the wait when the synthetic camera has been switched on or off, as wake_at was worked
      // out for the earlier state.
      return (devices_[kVelVchatDeviceVideo].running && !camera_) != camera;
    });
  }
  thread_running_ = false;
  finished_.notify_all();
}

}  // namespace localcloud
