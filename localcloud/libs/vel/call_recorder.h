// Records a call into an MP4 file: this side's picture on the left and the
// other side's on the right, each fitted into its half, as MPEG-4 video at a
// steady 15 frames a second (the latest picture of each side stands until
// the next one comes), and the call's sound, both sides mixed on the sound's
// own time line (CallSoundTimeline) and encoded kLateMs behind the clock, as
// AAC at 48 kHz mono, encoded and written by FFmpeg on a thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "localcloud/libs/vel/call_sound_timeline.h"

namespace localcloud {

class CallRecorder {
 public:
  // How a recording ended, as the call's recording report gives it.
  enum EndStatus { kEnded = 0, kWriteFailed = 2 };
  struct Summary {
    int status = kEnded;
    std::string path;
    int64_t duration_ms = 0;
    int64_t frames = 0;
    int64_t sound_ms = 0;  // of the sound track
  };
  static constexpr int kFramesPerSecond = 15;
  static constexpr int kHalfWidth = 320;  // each side's part of the picture
  static constexpr int kHeight = 240;
  static constexpr int kSoundRate = CallSoundTimeline::kSampleRate;

  // Opens |path| (UTF-8) and starts recording; null with |why| set when the
  // file cannot be made. |on_failed| runs on the recorder's thread once
  // writing fails (a full disk); the owner then calls Finish elsewhere.
  static std::unique_ptr<CallRecorder> Start(const std::string& path, std::function<void()> on_failed,
                                             std::string* why);
  ~CallRecorder();  // finishes the file when Finish was not called

  // The newest I420 picture of this side or the other; copied.
  void AddLocal(const uint8_t* i420, int width, int height) { Add(&local_, i420, width, height); }
  void AddRemote(const uint8_t* i420, int width, int height) { Add(&remote_, i420, width, height); }
  // Sound of this side (its microphone) as it happens, 20 ms at a time in
  // the order taken: |samples| mono 16-bit samples at |sample_rate|; copied.
  // False (and dropped) unless the rate is kSoundRate.
  bool AddLocalSound(const int16_t* pcm, size_t samples, int sample_rate);
  // The other side's frame number |seq| (its packet's), decoded, whenever it
  // comes; placed by its number among the side's others.
  bool AddRemoteSound(uint32_t seq, const int16_t* pcm, size_t samples, int sample_rate) {
    return AddSound(1, seq, pcm, samples, sample_rate);
  }
  // Milliseconds since the start, on the recording's clock.
  int64_t ElapsedMs() const;

  // Stops the thread and closes the file; what was recorded. With
  // |call_goes_on| the sound spoken before the stop that is still on its
  // way is waited for, at most kLateMs. Not from the recorder's own thread
  // (on_failed).
  Summary Finish(bool call_goes_on = false);
  // How long sound may come after its time and still be recorded.
  static constexpr int kLateMs = 500;
  const std::string& path() const { return path_; }
  int64_t started_ms() const { return started_ms_; }

 private:
  struct Picture {
    std::vector<uint8_t> i420;
    int width = 0;
    int height = 0;
    bool fresh = false;
  };
  struct Encoder;

  CallRecorder() = default;
  void Add(Picture* picture, const uint8_t* i420, int width, int height);
  bool AddSound(int side, uint32_t seq, const int16_t* pcm, size_t samples, int sample_rate);
  // Samples of kSoundRate since the start.
  int64_t SoundClock() const;
  // Encodes the mixed sound up to |until|, in whole encoder frames unless
  // |last|, which also pads and drains the encoder.
  bool EncodeSound(int64_t until, bool last);
  // Waits until the sound up to |until| has come, at most kLateMs past it.
  void WaitForSound(int64_t until);
  void Run();
  // Scales the sides that changed into the canvas.
  void Compose();
  bool EncodeFrame(int64_t index);

  std::string path_;
  int64_t started_ms_ = 0;
  std::function<void()> on_failed_;
  std::unique_ptr<Encoder> encoder_;
  std::chrono::steady_clock::time_point started_;
  std::mutex mutex_;  // guards the pictures, the sound and stop_
  std::condition_variable wake_;
  Picture local_, remote_;
  CallSoundTimeline sound_;
  bool stop_ = false;
  bool wait_for_sound_ = false;  // at the stop
  int64_t stop_sample_ = 0;      // the sound clock at the stop
  uint32_t local_seq_ = 0;       // the next microphone frame's number
  std::thread thread_;
  bool finished_ = false;
  // Written by the thread, read after it has ended.
  int status_ = kEnded;
  int64_t frames_ = 0;
  int64_t last_index_ = -1;
  int64_t sound_samples_ = 0;
};

}  // namespace localcloud
