// The state and the thread of "vel_audio.dll". The exported functions only
// check their arguments, note what they asked for and queue it; the
// library's thread records, plays, removes files and reports every outcome
// through the registered callbacks, in order.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "localcloud/libs/include/localcloud/vel_audio_api.h"

namespace localcloud {

class Recording;
class Playback;

class AudioModule {
 public:
  typedef std::chrono::steady_clock Clock;

  // Recordings: 16-bit mono PCM at this rate.
  static const int kSampleRate = 16000;

  static AudioModule& Get();

  bool Init(const std::string& user_data_path);
  bool Uninit();

  bool Play(const std::string& path, const std::string& session_id, const std::string& message_id);
  bool StopPlay();
  bool StartCapture(const std::string& session_id, const std::string& message_id, int format, int max_seconds,
                    int volume, const std::wstring& device);
  bool StopCapture();
  bool Cancel(const std::string& path);
  bool EnumDevices();

  std::atomic<vel_audio_play_cb> start_play_cb{nullptr};
  std::atomic<vel_audio_play_cb> stop_play_cb{nullptr};
  std::atomic<vel_audio_start_capture_cb> start_capture_cb{nullptr};
  std::atomic<vel_audio_stop_capture_cb> stop_capture_cb{nullptr};
  std::atomic<vel_audio_cancel_cb> cancel_cb{nullptr};
  std::atomic<vel_audio_enum_device_cb> enum_device_cb{nullptr};

 private:
  struct Command {
    enum Kind { kPlay, kStopPlay, kStartCapture, kStopCapture, kCancel, kEnumDevices } kind;
    std::string path;
    std::string session_id;
    std::string message_id;
    int format = 0;
    int max_seconds = 0;
    int volume = 0;
    std::wstring device;
    Clock::time_point at;  // when it was asked for: recordings are timed by it
  };

  AudioModule() = default;

  bool Queue(Command command);  // the mutex is held
  void Run();
  void Handle(const Command& command);
  void Tick(Clock::time_point now);
  void Shutdown();

  void DoPlay(const Command& command);
  void DoStopPlay();
  void DoStartCapture(const Command& command);
  void FinishRecording(Clock::time_point end, bool report);
  void DoCancel(const Command& command);
  void DoEnumDevices();

  // Guards everything down to the worker-only part.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Command> queue_;
  bool ready_ = false;
  bool quit_ = false;
  HANDLE worker_ended_ = nullptr;
  DWORD worker_thread_id_ = 0;
  std::wstring audio_folder_;  // ends in a separator
  // What the exported functions answer from: play requests not yet taken
  // up, whether a voice plays, the files of recordings asked for or running,
  // and the finished recordings that may still be cancelled.
  int plays_pending_ = 0;
  bool playing_ = false;
  std::multiset<std::string> live_capture_paths_;
  std::set<std::string> finished_recordings_;
  unsigned name_counter_ = 0;

  // Owned by the library's thread alone.
  std::unique_ptr<Recording> recording_;
  std::unique_ptr<Playback> playback_;
};

}  // namespace localcloud
