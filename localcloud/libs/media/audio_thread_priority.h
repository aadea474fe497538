// Raises the calling thread to the priority Windows gives real-time sound:
// the "Pro Audio" task of the multimedia class scheduler (avrt) where the
// system has it, and time-critical thread priority, so that capture and
// playback keep their 20 ms pace on a busy machine. Put back when the
// object goes, on the same thread. The thread is named kThreadName.
#pragma once

#include <windows.h>

namespace localcloud::media {

class AudioThreadPriority {
 public:
  static constexpr wchar_t kThreadName[] = L"vel_sound";

  AudioThreadPriority();
  ~AudioThreadPriority();
  AudioThreadPriority(const AudioThreadPriority&) = delete;
  AudioThreadPriority& operator=(const AudioThreadPriority&) = delete;

 private:
  int old_priority_;
  HMODULE avrt_ = nullptr;
  HANDLE task_ = nullptr;
};

}  // namespace localcloud::media
