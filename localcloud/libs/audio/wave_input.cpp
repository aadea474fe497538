/*
 * Records 16-bit mono sound from a winmm device through a ring of short buffers. Start opens the
 * device and queues every buffer; winmm signals ready_ when one is full, and the caller then uses
 * Take to copy the samples out and queue the buffer again. next_ marks the oldest buffer, so
 * samples keep their order. Samples not taken before Close are lost to the caller.
 */
#include "localcloud/libs/audio/wave_input.h"

namespace localcloud {
namespace {

const int kBufferMs = 20;

bool IsDone(const WAVEHDR& header) {
  // winmm sets the flag from its own thread.
  const volatile DWORD* flags = &header.dwFlags;
  return (*flags & WHDR_DONE) != 0;
}

}  // namespace

std::vector<WaveInput::Device> WaveInput::List() {
  std::vector<Device> devices;
  const UINT count = waveInGetNumDevs();
  for (UINT id = 0; id < count; ++id) {
    WAVEINCAPSW caps = {};
    if (waveInGetDevCapsW(id, &caps, sizeof(caps)) != MMSYSERR_NOERROR) continue;
    Device device;
    device.id = id;
    device.name = caps.szPname;
    devices.push_back(device);
  }
  return devices;
}

WaveInput::WaveInput() : ready_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

WaveInput::~WaveInput() {
  Close();
  if (ready_) CloseHandle(ready_);
}

bool WaveInput::Start(UINT id, int sample_rate) {
  Close();
  if (!ready_ || sample_rate <= 0) return false;
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = static_cast<DWORD>(sample_rate);
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  if (waveInOpen(&device_, id, &format, reinterpret_cast<DWORD_PTR>(ready_), 0, CALLBACK_EVENT) !=
      MMSYSERR_NOERROR) {
    device_ = nullptr;
    return false;
  }
  // At 16000 samples a second a buffer holds 320 samples, or 640 bytes.
  const size_t samples = static_cast<size_t>(sample_rate) * kBufferMs / 1000;
  for (int i = 0; i < kBuffers; ++i) {
    buffers_[i].assign(samples, 0);
    headers_[i] = {};
    headers_[i].lpData = reinterpret_cast<LPSTR>(buffers_[i].data());
    headers_[i].dwBufferLength = static_cast<DWORD>(samples * sizeof(int16_t));
    if (waveInPrepareHeader(device_, &headers_[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
        waveInAddBuffer(device_, &headers_[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      // Preparing may have worked and only the queueing failed; the flag tells, so that Close
      // unprepares exactly the headers that need it.
      prepared_[i] = headers_[i].dwFlags & WHDR_PREPARED;
      Close();
      return false;
    }
    prepared_[i] = true;
  }
  next_ = 0;
  if (waveInStart(device_) != MMSYSERR_NOERROR) {
    Close();
    return false;
  }
  return true;
}

void WaveInput::Take(std::vector<int16_t>* out) {
  if (!device_) return;
  // The device fills its buffers in the order they were queued.
  while (IsDone(headers_[next_])) {
    WAVEHDR& header = headers_[next_];
    const int16_t* samples = buffers_[next_].data();
    out->insert(out->end(), samples, samples + header.dwBytesRecorded / sizeof(int16_t));
    // The mark must go before the buffer is queued again, or the loop could take the same buffer
    // as new.
    header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    header.dwBytesRecorded = 0;
    waveInAddBuffer(device_, &header, sizeof(WAVEHDR));
    next_ = (next_ + 1) % kBuffers;
  }
}

void WaveInput::Close() {
  if (!device_) return;
  // A buffer still queued cannot be unprepared, so the reset has to come first.
  waveInReset(device_);  // hands every buffer back marked done
  for (int i = 0; i < kBuffers; ++i) {
    if (prepared_[i]) waveInUnprepareHeader(device_, &headers_[i], sizeof(WAVEHDR));
    prepared_[i] = false;
  }
  waveInClose(device_);
  device_ = nullptr;
}

}  // namespace localcloud
