// A capture device of the Windows wave input (waveIn*) delivering 16-bit
// mono samples: buffers of 20 ms queued to the device and taken back as
// they fill. Completion is signalled on an event, so a caller can sleep on
// it; no callback thread of winmm ever calls into this code.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <string>
#include <vector>

namespace localcloud {

class WaveInput {
 public:
  struct Device {
    UINT id = WAVE_MAPPER;
    std::wstring name;
  };
  // The system's capture devices, in winmm's order.
  static std::vector<Device> List();

  WaveInput();
  ~WaveInput();
  WaveInput(const WaveInput&) = delete;
  WaveInput& operator=(const WaveInput&) = delete;

  // Opens device |id| (WAVE_MAPPER: the default one) for mono 16-bit
  // samples at |sample_rate| and starts capturing. False when no device
  // takes that format (none is installed, or it is gone).
  bool Start(UINT id, int sample_rate);
  // Appends the samples of every buffer filled so far to |out| and gives
  // the buffers back to the device.
  void Take(std::vector<int16_t>* out);
  // Signalled whenever a buffer has been filled.
  HANDLE ready_event() const { return ready_; }
  // Stops at once; samples not yet taken are dropped.
  void Close();

 private:
  // A second of buffers: a reader held up on a busy machine loses nothing.
  static const int kBuffers = 50;
  HANDLE ready_ = nullptr;
  HWAVEIN device_ = nullptr;
  WAVEHDR headers_[kBuffers] = {};
  std::vector<int16_t> buffers_[kBuffers];
  bool prepared_[kBuffers] = {};
  int next_ = 0;  // the buffer the device fills first
};

}  // namespace localcloud
