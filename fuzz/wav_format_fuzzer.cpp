// The WAV reader of voice messages on arbitrary bytes, and the conversion
// the recogniser's input goes through: whatever it accepts lies inside the
// file, in whole sample frames, and converts to 16 kHz mono.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "localcloud/protocol/wav_format.h"
#include "localcloud/service/speech_recognizer.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "wav reader: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  localcloud::protocol::WavPcm wav;
  const bool parsed = localcloud::protocol::ParseWavPcm(data, size, &wav);
  std::vector<int16_t> samples;
  // Two seconds at most, so that a run stays quick.
  const auto outcome = localcloud::SpeechRecognizer::DecodeToMono16k(
      std::string(reinterpret_cast<const char*>(data), size), 2000, &samples);
  using Outcome = localcloud::SpeechRecognizer::Outcome;
  if (!parsed) {
    Check(outcome == Outcome::kUnreadable, "a refused file was converted");
    return 0;
  }
  Check(wav.BlockAlign() > 0, "no frame size");
  Check(wav.data_offset <= size && wav.data_bytes <= size - wav.data_offset, "samples beyond the file");
  Check(wav.data_bytes % static_cast<size_t>(wav.BlockAlign()) == 0, "a partial sample frame");
  if (outcome == Outcome::kText) {
    const double seconds = static_cast<double>(wav.data_bytes / wav.BlockAlign()) / wav.sample_rate;
    Check(samples.size() <= static_cast<size_t>(seconds * 16000) + 64, "more samples than the audio holds");
  } else {
    Check(samples.empty() || outcome == Outcome::kUnreadable, "samples with a failure");
  }
  return 0;
}
