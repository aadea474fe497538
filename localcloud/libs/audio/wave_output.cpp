#include "localcloud/libs/audio/wave_output.h"

namespace localcloud {

WaveOutput::~WaveOutput() { Close(); }

bool WaveOutput::Start(const WavClip& clip) {
  Close();
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(clip.format.channels);
  format.nSamplesPerSec = static_cast<DWORD>(clip.format.sample_rate);
  format.wBitsPerSample = static_cast<WORD>(clip.format.bits_per_sample);
  format.nBlockAlign = static_cast<WORD>(clip.format.BlockAlign());
  format.nAvgBytesPerSec = static_cast<DWORD>(clip.format.BytesPerSecond());
  // Completion is polled from the header's flags: no callback thread of
  // winmm ever calls into this library.
  if (waveOutOpen(&device_, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
    device_ = nullptr;
    return false;
  }
  header_ = {};
  header_.lpData = reinterpret_cast<LPSTR>(const_cast<uint8_t*>(clip.data.data()));
  header_.dwBufferLength = static_cast<DWORD>(clip.data.size());
  if (waveOutPrepareHeader(device_, &header_, sizeof(header_)) != MMSYSERR_NOERROR) {
    Close();
    return false;
  }
  prepared_ = true;
  if (waveOutWrite(device_, &header_, sizeof(header_)) != MMSYSERR_NOERROR) {
    Close();
    return false;
  }
  return true;
}

bool WaveOutput::Finished() const {
  // winmm sets the flag from its own thread.
  const volatile DWORD* flags = &header_.dwFlags;
  return device_ && (*flags & WHDR_DONE) != 0;
}

void WaveOutput::Close() {
  if (!device_) return;
  waveOutReset(device_);  // hands the header back marked done
  if (prepared_) waveOutUnprepareHeader(device_, &header_, sizeof(header_));
  prepared_ = false;
  waveOutClose(device_);
  device_ = nullptr;
}

}  // namespace localcloud
