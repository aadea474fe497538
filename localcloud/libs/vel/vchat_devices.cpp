#include "localcloud/libs/vel/vchat_devices.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "localcloud/libs/common/library_thread.h"
#include "localcloud/libs/vel/vchat_pattern.h"
#include "localcloud/protocol/frame.h"

namespace localcloud {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxWidth = 1920;
constexpr int kMaxHeight = 1080;
constexpr int kThreadStopTimeoutMs = 5000;

struct DeviceInfo {
  const char* name;
  const char* path;
};
// The call's loudspeaker (type 2) is the playback speaker under another use.
const DeviceInfo kMicrophone = {"Velmora test microphone", "velmora://audio-in/0"};
const DeviceInfo kSpeaker = {"Velmora test speaker", "velmora://audio-out/0"};
const DeviceInfo kCamera = {"Velmora test camera", "velmora://video-in/0"};

const DeviceInfo* InfoOf(int type) {
  switch (type) {
    case kVelVchatDeviceAudioIn: return &kMicrophone;
    case kVelVchatDeviceAudioOut:
    case kVelVchatDeviceAudioOutChat: return &kSpeaker;
    case kVelVchatDeviceVideo: return &kCamera;
    default: return nullptr;
  }
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace

VchatDevices::VchatDevices(FrameHook on_camera_frame, AudioHook on_audio_tick)
    : on_camera_frame_(std::move(on_camera_frame)), on_audio_tick_(std::move(on_audio_tick)) {}

bool VchatDevices::DeviceList(int type, std::string* json) {
  Json::Value list(Json::arrayValue);
  // Only the playback speaker is listed; the call's loudspeaker uses its path.
  if (type < 0 || type >= kTypes) {
    *json = "[]";
    return false;
  }
  if (type != kVelVchatDeviceAudioOutChat) {
    Json::Value device(Json::objectValue);
    device["name"] = InfoOf(type)->name;
    device["path"] = InfoOf(type)->path;
    list.append(device);
  }
  *json = protocol::ToCompactJson(list);
  return true;
}

void VchatDevices::SetSenderAccount(const std::string& account) {
  std::lock_guard<std::mutex> lock(mutex_);
  sender_id_ = vchat_pattern::SenderId(account);
}

void VchatDevices::Start(int type, const std::string& path, uint32_t fps, int width, int height,
                         CallbackSlot<vel_vchat_start_device_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  EnsureThread();
  const DeviceInfo* info = InfoOf(type);
  const bool ok = info && (path.empty() || path == info->path) && !stopping_;
  if (ok) {
    Device& device = devices_[type];
    const bool was_running = device.running;
    device.running = true;
    device.path = info->path;
    if (!was_running) device.start_reported = false;
    if (type == kVelVchatDeviceVideo) {
      // Even sizes, no smaller than the code strip needs, no larger than 1080p.
      if (width > 0 && height > 0) {
        width_ = std::clamp(width & ~1, vchat_pattern::kMinWidth, kMaxWidth);
        height_ = std::clamp(height & ~1, vchat_pattern::kMinWidth, kMaxHeight);
      } else {
        width_ = kDefaultWidth;
        height_ = kDefaultHeight;
      }
      const int rate = fps == 0 ? kMaxFps : std::min<int>(static_cast<int>(fps), kMaxFps);
      frame_interval_ms_ = 1000 / rate;
    }
  }
  Post([cb, type, ok] {
    if (cb.fn) cb.fn(type, ok, "", cb.user_data);
  });
}

void VchatDevices::End(int type) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (type < 0 || type >= kTypes || !devices_[type].running) return;
  Device& device = devices_[type];
  device.running = false;
  const bool reported = device.start_reported;
  device.start_reported = false;
  const std::string path = device.path;
  Post([this, type, path, reported] {
    CallbackSlot<vel_vchat_device_status_cb_func> cb;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cb = devices_[type].status_cb;
    }
    if (reported && cb.fn) cb.fn(type, kVelVchatDeviceEnded, path.c_str(), "", cb.user_data);
  });
}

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
  if (thread_) CloseHandle(thread_);  // an earlier thread, ended
  thread_ = nullptr;
  thread_running_ = StartLibraryThread([this] { Run(); }, &thread_);
}

void VchatDevices::Post(std::function<void()> task) {
  tasks_.push_back(std::move(task));
  wake_.notify_all();
}

void VchatDevices::Shutdown() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_ = true;
  for (Device& device : devices_) device = Device();
  wake_.notify_all();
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
  stopping_ = false;
}

int VchatDevices::MicrophoneLevel(int64_t now_ms) {
  // Speech-like: two and a half seconds of talk with a rising and falling
  // level, then a pause with a little room noise.
  const int64_t phase = now_ms % 4000;
  if (phase >= 2500) return 20;
  const double t = static_cast<double>(phase) / 2500.0;
  return 300 + static_cast<int>(3700.0 * std::sin(t * 3.14159265358979));
}

void VchatDevices::Run() {
  std::vector<uint8_t> frame;
  Clock::time_point next_frame = Clock::now();
  Clock::time_point next_audio = Clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // Queued results and reports, in order, without the lock.
    while (!tasks_.empty() && !stopping_) {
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
      device.start_reported = true;
      const auto cb = device.status_cb;
      const std::string path = device.path;
      lock.unlock();
      cb.fn(type, kVelVchatDeviceStarted, path.c_str(), "", cb.user_data);
      lock.lock();
    }
    const auto now = Clock::now();
    const bool camera = devices_[kVelVchatDeviceVideo].running;
    if (camera && now >= next_frame) {
      const int width = width_, height = height_;
      const uint32_t sender = sender_id_, counter = frame_counter_++;
      next_frame = std::max(next_frame + std::chrono::milliseconds(frame_interval_ms_), now);
      lock.unlock();
      frame.resize(vchat_pattern::I420Size(width, height));
      vchat_pattern::Draw(frame.data(), width, height, sender, counter);
      on_camera_frame_(frame.data(), frame.size(), width, height);
      lock.lock();
      continue;  // look at the tasks again before waiting
    }
    if (now >= next_audio) {
      const int level = devices_[kVelVchatDeviceAudioIn].running ? MicrophoneLevel(NowMs()) : 0;
      next_audio = now + std::chrono::milliseconds(kAudioPeriodMs);
      lock.unlock();
      on_audio_tick_(level);
      lock.lock();
      continue;
    }
    const auto wake_at = camera ? std::min(next_frame, next_audio) : next_audio;
    wake_.wait_until(lock, wake_at, [&] {
      if (stopping_ || !tasks_.empty()) return true;
      for (const Device& d : devices_) {
        if (d.running && !d.start_reported && d.status_cb.fn) return true;
      }
      return devices_[kVelVchatDeviceVideo].running != camera;
    });
  }
  thread_running_ = false;
  finished_.notify_all();
}

}  // namespace localcloud
