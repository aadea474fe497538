// A developer's record of what the echo canceller works with, for looking
// at its alignment offline: with VEL_ECHO_DUMP naming a folder, the far end
// as the speaker hands it over (far.raw), the microphone's sound before
// (near.raw) and after cancelling (sent.raw), 48 kHz mono 16-bit, and
// events.csv with the steady clock's time (microseconds) of each handing
// over and each microphone frame and the counts the canceller held then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace localcloud::media {

class EchoDump {
 public:
  // Records nothing unless the environment names a folder.
  EchoDump();
  ~EchoDump();
  EchoDump(const EchoDump&) = delete;
  EchoDump& operator=(const EchoDump&) = delete;

  bool on() const { return events_ != nullptr; }
  // |written|: far samples held before these.
  void Far(const int16_t* pcm, size_t count, uint64_t written);
  // |near_samples|: microphone samples before these; |far_now|: the far
  // sample the canceller took as playing at this frame's first; |delay|:
  // the echo's delay in use (samples); |written|: far samples held then.
  void Near(const int16_t* pcm, size_t count, uint64_t near_samples, int64_t far_now, int64_t delay,
            int64_t written);
  void Sent(const int16_t* pcm, size_t count);

 private:
  std::mutex mutex_;
  std::FILE* far_ = nullptr;
  std::FILE* near_ = nullptr;
  std::FILE* sent_ = nullptr;
  std::FILE* events_ = nullptr;
};

}  // namespace localcloud::media
