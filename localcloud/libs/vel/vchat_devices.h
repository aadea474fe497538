// The synthetic audio/video devices of "vel.dll" and the media thread that
// runs them: a camera that draws the test pattern (vchat_pattern.h) at the
// asked size, at most 15 frames a second; a microphone that produces a
// speech-like level; a speaker that only reports. Start results and device
// reports are given on the media thread, never inside the caller's call, so
// a status callback registered right after a start still hears "started".
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "localcloud/libs/include/localcloud/vel_vchat_api.h"
#include "localcloud/libs/vel/client_module.h"

namespace localcloud {

class VchatDevices {
 public:
  static constexpr int kTypes = 4;
  static constexpr int kMaxFps = 15;
  static constexpr int kAudioPeriodMs = 500;
  static constexpr int kDefaultWidth = 640;
  static constexpr int kDefaultHeight = 480;

  // Run on the media thread.
  using FrameHook = std::function<void(const uint8_t* i420, size_t size, int width, int height)>;
  using AudioHook = std::function<void(int microphone_level)>;  // every kAudioPeriodMs

  VchatDevices(FrameHook on_camera_frame, AudioHook on_audio_tick);

  // The device list of a type as JSON text ([{"name", "path"}]); false for
  // an unknown type.
  static bool DeviceList(int type, std::string* json);
  void SetSenderAccount(const std::string& account);
  void Start(int type, const std::string& path, uint32_t fps, int width, int height,
             CallbackSlot<vel_vchat_start_device_cb_func> cb);
  void End(int type);
  void SetStatusCb(int type, CallbackSlot<vel_vchat_device_status_cb_func> cb);
  bool IsRunning(int type);
  // Ends every device and the media thread; waits for the thread.
  void Shutdown();

 private:
  struct Device {
    bool running = false;
    bool start_reported = false;
    std::string path;
    CallbackSlot<vel_vchat_device_status_cb_func> status_cb;
  };

  void EnsureThread();  // under mutex_
  void Post(std::function<void()> task);  // under mutex_
  void Run();
  static int MicrophoneLevel(int64_t now_ms);

  FrameHook on_camera_frame_;
  AudioHook on_audio_tick_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<std::function<void()>> tasks_;
  Device devices_[kTypes];
  bool thread_running_ = false;
  HANDLE thread_ = nullptr;  // of the last thread started
  bool stopping_ = false;
  int width_ = kDefaultWidth;
  int height_ = kDefaultHeight;
  int frame_interval_ms_ = 1000 / kMaxFps;
  uint32_t sender_id_ = 0;
  uint32_t frame_counter_ = 0;
};

}  // namespace localcloud
