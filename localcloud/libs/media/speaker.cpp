#include "localcloud/libs/media/speaker.h"

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <vector>

#include "localcloud/libs/media/opus_voice.h"

namespace localcloud::media {

namespace {

// At most 500 ms queued: room for what a late device takes all at once
// (the frames of a stall come in a burst) without dropping any of it.
constexpr int kWaveOutBuffers = 25;
// Frames of silence queued ahead of the sound after running dry: one at
// first, one more each time it runs dry while playing (its frames came
// later than the queue lasted, as on a busy machine), up to 100 ms.
constexpr int kMaxCushionFrames = 5;

class SilentSpeaker : public Speaker {
 public:
  void Play(const int16_t*) override {}
};

class WaveOutSpeaker : public Speaker {
 public:
  ~WaveOutSpeaker() override {
    if (!wave_) return;
    waveOutReset(wave_);
    for (WAVEHDR& header : headers_) {
      if (header.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(wave_, &header, sizeof(header));
    }
    waveOutClose(wave_);
  }

  bool Open(int device_index) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = kVoiceSampleRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = kVoiceSampleRate * 2;
    if (waveOutOpen(&wave_, static_cast<UINT>(device_index), &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
      wave_ = nullptr;
      return false;
    }
    for (int i = 0; i < kWaveOutBuffers; ++i) {
      buffers_[i].resize(kVoiceFrameSamples);
      headers_[i] = {};
      headers_[i].lpData = reinterpret_cast<LPSTR>(buffers_[i].data());
      headers_[i].dwBufferLength = kVoiceFrameSamples * 2;
      if (waveOutPrepareHeader(wave_, &headers_[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return false;
    }
    return true;
  }

  void Play(const int16_t* pcm) override {
    // After running dry, silence goes first: the cushion that absorbs the
    // next frames coming a little late.
    const bool dry = std::none_of(std::begin(headers_), std::end(headers_),
                                  [](const WAVEHDR& h) { return (h.dwFlags & WHDR_INQUEUE) != 0; });
    if (dry) {
      if (played_) cushion_frames_ = std::min(cushion_frames_ + 1, kMaxCushionFrames);
      static const std::vector<int16_t> kSilence(kVoiceFrameSamples, 0);
      for (int i = 0; i < cushion_frames_; ++i) Write(kSilence.data());
    }
    played_ = true;
    Write(pcm);
  }

 private:
  void Write(const int16_t* pcm) {
    WAVEHDR& header = headers_[next_];
    if (header.dwFlags & WHDR_INQUEUE) {
      ++dropped_;
      return;
    }
    std::copy(pcm, pcm + kVoiceFrameSamples, buffers_[next_].begin());
    header.dwFlags &= ~WHDR_DONE;
    if (waveOutWrite(wave_, &header, sizeof(header)) != MMSYSERR_NOERROR) {
      ++dropped_;
      return;
    }
    next_ = (next_ + 1) % kWaveOutBuffers;
  }

  HWAVEOUT wave_ = nullptr;
  WAVEHDR headers_[kWaveOutBuffers] = {};
  std::vector<int16_t> buffers_[kWaveOutBuffers];
  int next_ = 0;
  int cushion_frames_ = 1;
  bool played_ = false;
};

}  // namespace

std::unique_ptr<Speaker> Speaker::FromWaveOut(int device_index) {
  if (device_index < 0) return nullptr;
  auto speaker = std::make_unique<WaveOutSpeaker>();
  if (!speaker->Open(device_index)) return nullptr;
  return speaker;
}

std::unique_ptr<Speaker> Speaker::Silent() { return std::make_unique<SilentSpeaker>(); }

}  // namespace localcloud::media
