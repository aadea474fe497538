// The audio/video devices of "vel.dll" and the media thread that runs them:
// the system's cameras (media/camera.h, Media Foundation) and a synthetic
// camera that draws the test pattern (vchat_pattern.h), at the asked size,
// at most 15 frames a second; the system's microphones and
// speakers (media/audio_device_list.h) with the named test microphones (a
// talking tone, and a WAV file named by VEL_TEST_MICROPHONE_WAV) and a test
// speaker that plays nowhere. While a speaker runs, a 20 ms clock asks for
// the sound to play; the call's sound plays on the call's speaker (type 2)
// only, so that the settings window, which starts the local playback speaker
// (type 1) on the same device beside it, never doubles it. Start results
// and device reports are given on the media thread, never inside the
// caller's call, so a status callback registered right after a start still
// hears "started". A device that goes away (a camera or microphone
// unplugged, a sound device that fails) ends as by End, with its report.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "localcloud/libs/include/localcloud/vel_vchat_api.h"
#include "localcloud/libs/media/camera.h"
#include "localcloud/libs/media/frame_clock.h"
#include "localcloud/libs/media/microphone.h"
#include "localcloud/libs/media/speaker.h"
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
  using AudioHook = std::function<void()>;  // every kAudioPeriodMs
  // On the microphone's thread, every 20 ms of its sound.
  using MicrophoneHook = media::Microphone::FrameHook;
  // On the speakers' clock, every 20 ms: fills the frame to play; false
  // when there is nothing.
  using PlaybackHook = std::function<bool(int16_t* pcm)>;

  VchatDevices(FrameHook on_camera_frame, AudioHook on_audio_tick, MicrophoneHook on_microphone,
               PlaybackHook on_playback);

  // The device list of a type as JSON text ([{"name", "path"}]); false for
  // an unknown type.
  static bool DeviceList(int type, std::string* json);
  void SetSenderAccount(const std::string& account);
  // Given to every speaker started from now on (the echo canceller's far end).
  void SetPlayoutTap(media::Speaker::PlayoutTap tap);
  // Whether the running microphone is a system's device, which hears the
  // room it stands in; the named test microphones make their sound.
  bool MicrophoneHearsRoom() const { return microphone_hears_room_; }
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
    bool loss_noticed = false;
    std::string path;
    CallbackSlot<vel_vchat_device_status_cb_func> status_cb;
    std::shared_ptr<media::Speaker> speaker;  // of a running speaker
  };

  void EnsureThread();  // under mutex_
  void Post(std::function<void()> task);  // under mutex_
  void Run();
  // Opens the sound device |path| of |type| names (under mutex_); false when
  // it is not listed or does not open. A microphone it replaces goes to
  // |replaced|, to be stopped without mutex_, which its thread may want.
  bool OpenSoundDevice(int type, const std::string& path, std::unique_ptr<media::Microphone>* replaced);
  // Opens the system's camera |path| names (under mutex_); false when it is
  // not listed or does not open.
  bool OpenCamera(const std::string& path, int width, int height, int fps);
  // The running system camera or microphone stopped by itself: ended as by
  // End, unless ended or started again since (|generation|).
  void OnCameraLost(uint64_t generation);
  void OnMicrophoneLost(uint64_t generation);
  // A speaker that played failed: ended as by End, unless replaced since.
  void OnSpeakerLost(int type, const std::shared_ptr<media::Speaker>& speaker);
  // Stops the speakers' clock when no speaker runs; the clock is handed
  // out to be stopped without mutex_, which its ticks take.
  std::unique_ptr<media::FrameClock> ClockNoLongerNeeded();
  void PlaybackTick();

  FrameHook on_camera_frame_;
  AudioHook on_audio_tick_;
  MicrophoneHook on_microphone_;
  PlaybackHook on_playback_;
  std::unique_ptr<media::Microphone> microphone_;
  std::unique_ptr<media::Camera> camera_;  // a system camera; none: the synthetic one draws
  uint64_t camera_generation_ = 0;          // of the last system camera opened
  uint64_t microphone_generation_ = 0;      // of the last microphone opened
  std::unique_ptr<media::FrameClock> playback_clock_;
  std::vector<int16_t> playback_frame_;  // the clock thread's only
  media::Speaker::PlayoutTap playout_tap_;
  std::atomic<bool> microphone_hears_room_{false};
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
