#include "localcloud/libs/media/microphone.h"

#include <windows.h>

#include <mmsystem.h>

#include <vector>

#include "localcloud/libs/common/library_thread.h"
#include "localcloud/libs/media/audio_thread_priority.h"
#include "localcloud/libs/media/frame_clock.h"

namespace localcloud::media {

namespace {

// 500 ms of room before the driver drops sound: a capture thread kept from
// running for a while on a busy machine takes what was recorded meanwhile.
// Each buffer comes back as soon as it is full, so more of them add no delay.
constexpr int kWaveInBuffers = 25;
// A device may take a while to give its first sound (a sound server
// starting its stream); after that, a gap this long means it is gone.
constexpr DWORD kFirstSoundMs = 10000;

WAVEFORMATEX VoiceFormat() {
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = kVoiceSampleRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = kVoiceSampleRate * 2;
  return format;
}

class ClockedMicrophone : public Microphone {
 public:
  ClockedMicrophone(std::unique_ptr<VoiceSource> source, FrameHook hook)
      : source_(std::move(source)), hook_(std::move(hook)), frame_(kVoiceFrameSamples) {}
  ~ClockedMicrophone() override { clock_.Stop(); }
  bool Start() {
    return clock_.Start(1000 * kVoiceFrameSamples / kVoiceSampleRate, [this] {
      source_->Next(frame_.data());
      hook_(frame_.data());
    });
  }

 private:
  std::unique_ptr<VoiceSource> source_;
  FrameHook hook_;
  std::vector<int16_t> frame_;
  FrameClock clock_;
};

class WaveInMicrophone : public Microphone {
 public:
  WaveInMicrophone(FrameHook hook, LostHook on_lost) : hook_(std::move(hook)), on_lost_(std::move(on_lost)) {}
  ~WaveInMicrophone() override {
    if (thread_) {
      SetEvent(stop_);
      // The hook may be running: the thread uses the buffers and the hook
      // until it has ended.
      JoinThreads({thread_});
      CloseHandle(thread_);
    }
    if (wave_) {
      waveInReset(wave_);
      for (WAVEHDR& header : headers_) {
        if (header.dwFlags & WHDR_PREPARED) waveInUnprepareHeader(wave_, &header, sizeof(header));
      }
      waveInClose(wave_);
    }
    if (ready_) CloseHandle(ready_);
    if (stop_) CloseHandle(stop_);
  }

  bool Open(int device_index) {
    ready_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ready_ || !stop_) return false;
    WAVEFORMATEX format = VoiceFormat();
    if (waveInOpen(&wave_, static_cast<UINT>(device_index), &format, reinterpret_cast<DWORD_PTR>(ready_), 0,
                   CALLBACK_EVENT) != MMSYSERR_NOERROR) {
      wave_ = nullptr;
      return false;
    }
    for (int i = 0; i < kWaveInBuffers; ++i) {
      buffers_[i].resize(kVoiceFrameSamples);
      WAVEHDR& header = headers_[i];
      header = {};
      header.lpData = reinterpret_cast<LPSTR>(buffers_[i].data());
      header.dwBufferLength = kVoiceFrameSamples * 2;
      if (waveInPrepareHeader(wave_, &header, sizeof(header)) != MMSYSERR_NOERROR ||
          waveInAddBuffer(wave_, &header, sizeof(header)) != MMSYSERR_NOERROR) {
        return false;
      }
    }
    if (!StartLibraryThread([this] { Run(); }, &thread_)) {
      thread_ = nullptr;
      return false;
    }
    return waveInStart(wave_) == MMSYSERR_NOERROR;
  }

 private:
  void Run() {
    const AudioThreadPriority priority;
    const HANDLE waits[2] = {stop_, ready_};
    int next = 0;
    bool heard = false;
    for (;;) {
      const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, heard ? kSilentLossMs : kFirstSoundMs);
      if (woke == WAIT_TIMEOUT && !(headers_[next].dwFlags & WHDR_DONE)) {
        // Nothing for that long from a started device: it went away.
        Lose();
        return;
      }
      if (woke != WAIT_OBJECT_0 + 1 && woke != WAIT_TIMEOUT) return;
      // Buffers come back in the order they were given.
      while (headers_[next].dwFlags & WHDR_DONE) {
        WAVEHDR& header = headers_[next];
        heard = true;
        const int16_t* samples = buffers_[next].data();
        pending_.insert(pending_.end(), samples, samples + header.dwBytesRecorded / 2);
        header.dwFlags &= ~WHDR_DONE;
        header.dwBytesRecorded = 0;
        if (waveInAddBuffer(wave_, &header, sizeof(header)) != MMSYSERR_NOERROR) {
          Lose();
          return;
        }
        next = (next + 1) % kWaveInBuffers;
        // A driver may hand back partly filled buffers: frames are cut here.
        size_t used = 0;
        for (; pending_.size() - used >= static_cast<size_t>(kVoiceFrameSamples); used += kVoiceFrameSamples) {
          hook_(pending_.data() + used);
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
      }
    }
  }

  void Lose() {
    OutputDebugStringA("vel: the microphone went away\n");
    if (on_lost_) on_lost_();
  }

  FrameHook hook_;
  LostHook on_lost_;
  HWAVEIN wave_ = nullptr;
  HANDLE ready_ = nullptr;
  HANDLE stop_ = nullptr;
  HANDLE thread_ = nullptr;
  WAVEHDR headers_[kWaveInBuffers] = {};
  std::vector<int16_t> buffers_[kWaveInBuffers];
  std::vector<int16_t> pending_;
};

}  // namespace

std::unique_ptr<Microphone> Microphone::FromWaveIn(int device_index, FrameHook hook, LostHook on_lost) {
  if (device_index < 0) return nullptr;
  auto microphone = std::make_unique<WaveInMicrophone>(std::move(hook), std::move(on_lost));
  if (!microphone->Open(device_index)) return nullptr;
  return microphone;
}

std::unique_ptr<Microphone> Microphone::FromSource(std::unique_ptr<VoiceSource> source, FrameHook hook) {
  if (!source) return nullptr;
  auto microphone = std::make_unique<ClockedMicrophone>(std::move(source), std::move(hook));
  if (!microphone->Start()) return nullptr;
  return microphone;
}

}  // namespace localcloud::media
