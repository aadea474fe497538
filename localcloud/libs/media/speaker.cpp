/*
 * Plays voice frames through a ring of winmm buffers, prepared once in Open and then reused. Play
 * first checks that the device is still working through its queue, then lets the pacer decide
 * whether the frame is written and how much silence goes before it; Write fills the next buffer in
 * turn. The device is opened without a callback, so the WHDR_INQUEUE flags alone tell what is
 * still queued.
 */
#include "localcloud/libs/media/speaker.h"

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <vector>

#include "localcloud/libs/media/opus_voice.h"
#include "localcloud/libs/media/speaker_pacer.h"

namespace localcloud::media {

namespace {

// At most 500 ms queued: room for what a late device takes all at once
// (the frames of a stall come in a burst) without dropping any of it. The
// pacer keeps the queue far shorter while the sound pauses.
constexpr int kWaveOutBuffers = 25;

class SilentSpeaker : public Speaker {
 public:
  void Play(const int16_t*) override {}
};

class WaveOutSpeaker : public Speaker {
 public:
  ~WaveOutSpeaker() override {
    if (!wave_) return;
    // Makes the driver give back the queued buffers first: one still queued cannot be unprepared,
    // and the device does not close while it holds any.
    waveOutReset(wave_);
    for (WAVEHDR& header : headers_) {
      // Open may have failed partway, leaving only some headers prepared.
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
      // A null handle tells the destructor that there is nothing to reset or close.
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
    if (lost_) return;
    const int queued = Queued();
    // A device that plays goes through what it holds; one that has played
    // nothing for that many frames went away.
    stuck_ticks_ = queued > 0 && queued >= queued_after_write_ ? stuck_ticks_ + 1 : 0;
    if (stuck_ticks_ >= kSilentLossTicks) {
      Lose();
      return;
    }
    const SpeakerPacer::Plan plan = pacer_.Next(queued, pcm);
    static const std::vector<int16_t> kSilence(kVoiceFrameSamples, 0);
    for (int i = 0; i < plan.silence_before; ++i) Write(kSilence.data());
    if (plan.write) Write(pcm);
    queued_after_write_ = Queued();
  }

 private:
  int Queued() const {
    return static_cast<int>(std::count_if(std::begin(headers_), std::end(headers_),
                                          [](const WAVEHDR& h) { return (h.dwFlags & WHDR_INQUEUE) != 0; }));
  }

  void Write(const int16_t* pcm) {
    WAVEHDR& header = headers_[next_];
    // Buffers are used in turn, so when the next one is still queued the ring is full. next_ stays
    // put, and the following frame tries the same buffer again.
    if (header.dwFlags & WHDR_INQUEUE) {
      ++dropped_;
      return;
    }
    std::copy(pcm, pcm + kVoiceFrameSamples, buffers_[next_].begin());
    header.dwFlags &= ~WHDR_DONE;
    if (waveOutWrite(wave_, &header, sizeof(header)) != MMSYSERR_NOERROR) {
      ++dropped_;
      Lose();
      return;
    }
    next_ = (next_ + 1) % kWaveOutBuffers;
    // Reached only once the device has accepted the frame, and also for the pacer's silence, so
    // the tap gets the same sequence of samples as the device.
    if (playout_tap_) playout_tap_(this, pcm, kVoiceFrameSamples);
  }

  void Lose() {
    // The exchange lets only the first call write the message.
    if (!lost_.exchange(true)) OutputDebugStringA("vel: the speaker went away\n");
  }

  HWAVEOUT wave_ = nullptr;
  int queued_after_write_ = 0;
  int stuck_ticks_ = 0;
  WAVEHDR headers_[kWaveOutBuffers] = {};
  std::vector<int16_t> buffers_[kWaveOutBuffers];
  int next_ = 0;
  SpeakerPacer pacer_;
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
