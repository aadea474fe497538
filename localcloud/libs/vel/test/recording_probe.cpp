// Writes a call recording the way a call does, for the test of the
// recordings' sound: one picture of each side and the other side's sound
// fed at once in numbered frames of 20 ms, as a burst of packets would
// come; the recording stops once its clock has passed the sound's end.
//   recording_probe tone OUT.mp4 MS     a 440 Hz tone of MS milliseconds
//   recording_probe speech OUT.mp4 IN.wav   the voice in IN.wav (48 kHz
//                                           mono), each two frames swapped
// Prints the recorder's summary: "sound_ms=... frames=... late_ms=...",
// where late_ms bounds how far into the recording the first sound came (the
// recorder starts the sound where its first frame arrives, and a busy
// machine may hold this program between the start and its first frame).
#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "localcloud/libs/audio/wav_file.h"
#include "localcloud/libs/common/text.h"
#include "localcloud/libs/vel/call_recorder.h"

namespace {

const int kPieceSamples = localcloud::CallRecorder::kSoundRate / 50;

std::vector<int16_t> Tone(int ms) {
  const double kPi = 3.14159265358979323846;
  std::vector<int16_t> pcm(static_cast<size_t>(ms) * localcloud::CallRecorder::kSoundRate / 1000);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * kPi * 440.0 * i / localcloud::CallRecorder::kSoundRate));
  return pcm;
}

bool ReadVoice(const std::wstring& path, std::vector<int16_t>* pcm) {
  localcloud::WavClip clip;
  if (!localcloud::ReadWavFile(path, &clip) || clip.format.channels != 1 || clip.format.bits_per_sample != 16 ||
      clip.format.sample_rate != localcloud::CallRecorder::kSoundRate)
    return false;
  pcm->resize(clip.data.size() / 2);
  for (size_t i = 0; i < pcm->size(); ++i)
    (*pcm)[i] = static_cast<int16_t>(clip.data[2 * i] | (clip.data[2 * i + 1] << 8));
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc == 4 ? argv[1] : L"";
  std::vector<int16_t> pcm;
  if (mode == L"tone") {
    pcm = Tone(_wtoi(argv[3]));
  } else if (mode != L"speech" || !ReadVoice(argv[3], &pcm)) {
    std::fprintf(stderr, "usage: recording_probe tone OUT.mp4 MS | speech OUT.mp4 IN.wav (48 kHz mono)\n");
    return 2;
  }
  std::string why;
  const auto starting = std::chrono::steady_clock::now();
  auto recorder = localcloud::CallRecorder::Start(localcloud::WideToUtf8(argv[2]), nullptr, &why);
  if (!recorder) {
    std::fprintf(stderr, "cannot record: %s\n", why.c_str());
    return 1;
  }
  std::vector<uint8_t> grey(320 * 240 * 3 / 2, 128);
  recorder->AddLocal(grey.data(), 320, 240);
  recorder->AddRemote(grey.data(), 320, 240);
  long long late_ms = 0;
  const size_t frames = (pcm.size() + kPieceSamples - 1) / kPieceSamples;
  for (size_t turn = 0; turn < frames; ++turn) {
    // Speech comes with each two frames swapped, as from a link that
    // reorders them.
    const size_t frame = mode == L"speech" ? std::min(turn ^ 1, frames - 1) : turn;
    const size_t at = frame * kPieceSamples;
    const size_t count = std::min<size_t>(kPieceSamples, pcm.size() - at);
    if (!recorder->AddRemoteSound(static_cast<uint32_t>(frame), pcm.data() + at, count,
                                  localcloud::CallRecorder::kSoundRate))
      return 1;
    if (turn == 0) {
      late_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - starting)
                    .count();
    }
  }
  // The recording runs until the sound's time has passed.
  const long long sound_end_ms = late_ms + static_cast<long long>(pcm.size()) * 1000 / localcloud::CallRecorder::kSoundRate;
  while (recorder->ElapsedMs() < sound_end_ms) ::Sleep(5);
  const localcloud::CallRecorder::Summary summary = recorder->Finish();
  std::printf("sound_ms=%lld frames=%lld late_ms=%lld\n", static_cast<long long>(summary.sound_ms),
              static_cast<long long>(summary.frames), late_ms);
  return summary.status == localcloud::CallRecorder::kEnded ? 0 : 1;
}
