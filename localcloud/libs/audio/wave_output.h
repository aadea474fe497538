// One clip played through the Windows wave output (waveOut*), on the
// default device.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include "localcloud/libs/audio/wav_file.h"

namespace localcloud {

class WaveOutput {
 public:
  WaveOutput() = default;
  ~WaveOutput();
  WaveOutput(const WaveOutput&) = delete;
  WaveOutput& operator=(const WaveOutput&) = delete;

  // Opens the default output for the clip's format and queues the whole
  // clip. False when no output device takes it (none is installed, or the
  // format is refused); the clip must outlive the playback.
  bool Start(const WavClip& clip);
  // True once the device has played the whole clip.
  bool Finished() const;
  // Stops at once and gives the device back.
  void Close();

 private:
  HWAVEOUT device_ = nullptr;
  WAVEHDR header_ = {};
  bool prepared_ = false;
};

}  // namespace localcloud
