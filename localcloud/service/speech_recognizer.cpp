/*
 * Turns a WAV file into text in two stages. DecodeToMono16k checks the file and brings its samples
 * to 16 kHz mono 16-bit, and Recognize then feeds them piece by piece to a PocketSphinx decoder.
 * The decoder is built by EnsureDecoder when a first readable clip needs it and is reused for
 * later clips, so each utterance that starts must also be ended. Failures come back as an Outcome.
 */
#include "localcloud/service/speech_recognizer.h"

#include <pocketsphinx.h>
#include <samplerate.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "localcloud/protocol/wav_format.h"

namespace localcloud {
namespace {

constexpr int kDecoderRate = 16000;
// Silence around the clip: the decoder misses a first word that starts at
// once.
constexpr int kPaddingSamples = kDecoderRate * 3 / 10;
// Samples per call into the decoder; the deadline is checked between calls.
constexpr size_t kDecodeStep = 8000;

// Widens one sample to signed 16 bits. 8-bit WAV samples are unsigned around 128, so 0 becomes
// -32768, 128 becomes 0 and 255 becomes 32512. 16-bit ones are little-endian: the bytes FF FF give
// 65535, which the cast turns into -1.
int16_t SampleAt(const uint8_t* frame, int bits) {
  if (bits == 8) return static_cast<int16_t>((frame[0] - 128) * 256);
  return static_cast<int16_t>(frame[0] | (frame[1] << 8));
}

}  // namespace

// Owns both PocketSphinx handles. Either may still be null when loading stops halfway, hence the
// checks in the destructor.
struct SpeechRecognizer::Decoder {
  ~Decoder() {
    if (decoder) ps_free(decoder);
    if (config) cmd_ln_free_r(config);
  }
  cmd_ln_t* config = nullptr;
  ps_decoder_t* decoder = nullptr;
};

// A variable that is set but empty counts as unset.
std::string SpeechRecognizer::DefaultModelDir() {
  const char* dir = std::getenv("VELCLOUD_SPEECH_MODEL");
  return dir && *dir ? dir : "/usr/share/pocketsphinx/model/en-us";
}

SpeechRecognizer::SpeechRecognizer(Options options) : options_(std::move(options)) {
  if (options_.model_dir.empty()) options_.model_dir = DefaultModelDir();
}

// Defined here because the unique_ptr member needs the complete Decoder type to delete it.
SpeechRecognizer::~SpeechRecognizer() = default;

// Loads the model at most once. A failure is remembered too, so later clips get their answer
// without another try, and a model installed afterwards is noticed only by a new recogniser.
bool SpeechRecognizer::EnsureDecoder() {
  if (decoder_) return true;
  if (load_failed_) return false;
  const std::string hmm = options_.model_dir + "/en-us";
  const std::string lm = options_.model_dir + "/en-us.lm.bin";
  const std::string dict = options_.model_dir + "/cmudict-en-us.dict";
  std::error_code error;
  if (!std::filesystem::is_directory(hmm, error) || !std::filesystem::is_regular_file(lm, error) ||
      !std::filesystem::is_regular_file(dict, error)) {
    load_failed_ = true;
    return false;
  }
  auto decoder = std::make_unique<Decoder>();
  // "-cmn current": the cepstral mean of the clip itself, as a whole clip
  // is at hand.
  decoder->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
                                dict.c_str(), "-logfn", "/dev/null", "-cmn", "current", nullptr);
  if (decoder->config) decoder->decoder = ps_init(decoder->config);
  if (!decoder->decoder) {
    load_failed_ = true;
    return false;
  }
  decoder_ = std::move(decoder);
  return true;
}

SpeechRecognizer::Outcome SpeechRecognizer::DecodeToMono16k(const std::string& wav, int64_t max_audio_ms,
                                                            std::vector<int16_t>* samples) {
  protocol::WavPcm format;
  const auto* bytes = reinterpret_cast<const uint8_t*>(wav.data());
  if (!protocol::ParseWavPcm(bytes, wav.size(), &format)) return Outcome::kUnreadable;
  const size_t block = static_cast<size_t>(format.BlockAlign());
  const size_t frames = format.data_bytes / block;
  // The length is known from the header, before any sample is converted.
  if (static_cast<int64_t>(frames) * 1000 / format.sample_rate > max_audio_ms) return Outcome::kTooLong;
  if (frames == 0) return Outcome::kNoSpeech;
  const int bytes_per_sample = format.bits_per_sample / 8;
  std::vector<float> mono(frames);
  for (size_t i = 0; i < frames; ++i) {
    const uint8_t* frame = bytes + format.data_offset + i * block;
    int sum = 0;
    for (int c = 0; c < format.channels; ++c) sum += SampleAt(frame + c * bytes_per_sample, format.bits_per_sample);
    // Averages the channels and scales to -1..1, as libsamplerate expects: stereo samples 16384
    // and 0 give 16384 / 65536 = 0.25.
    mono[i] = static_cast<float>(sum) / (32768.0f * format.channels);
  }
  std::vector<float> resampled;
  if (format.sample_rate != kDecoderRate) {
    const double ratio = static_cast<double>(kDecoderRate) / format.sample_rate;
    // Room for the expected output plus 16 spare frames for rounding: 8000 frames at 8 kHz get
    // 16016. The vector is cut to the frames really produced below.
    resampled.resize(static_cast<size_t>(static_cast<double>(frames) * ratio) + 16);
    SRC_DATA data = {};
    data.data_in = mono.data();
    data.input_frames = static_cast<long>(frames);
    data.data_out = resampled.data();
    data.output_frames = static_cast<long>(resampled.size());
    data.src_ratio = ratio;
    if (src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 1) != 0) return Outcome::kUnreadable;
    resampled.resize(static_cast<size_t>(data.output_frames_gen));
    mono.swap(resampled);
  }
  samples->resize(mono.size());
  src_float_to_short_array(mono.data(), samples->data(), static_cast<int>(mono.size()));
  return samples->empty() ? Outcome::kNoSpeech : Outcome::kText;
}

SpeechRecognizer::Result SpeechRecognizer::Recognize(const std::string& wav) {
  Result result;
  std::vector<int16_t> samples;
  result.outcome = DecodeToMono16k(wav, options_.max_audio_ms, &samples);
  if (result.outcome != Outcome::kText) return result;
  // Loaded only after the clip has passed its checks, so an unreadable or overlong file is
  // reported as such even without a model.
  if (!EnsureDecoder()) {
    result.outcome = Outcome::kNoModel;
    return result;
  }
  samples.insert(samples.begin(), kPaddingSamples, 0);
  samples.insert(samples.end(), kPaddingSamples, 0);

  ps_decoder_t* ps = decoder_->decoder;
  // The clock starts after the model is loaded, so a slow first load does not use up the clip's
  // time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.max_decode_ms);
  if (ps_start_utt(ps) < 0) {
    result.outcome = Outcome::kFailed;
    return result;
  }
  for (size_t at = 0; at < samples.size(); at += kDecodeStep) {
    const size_t n = std::min(kDecodeStep, samples.size() - at);
    const bool failed = ps_process_raw(ps, samples.data() + at, n, FALSE, FALSE) < 0;
    if (failed || std::chrono::steady_clock::now() > deadline) {
      // The decoder is kept for the next clip, which can only start once this utterance has ended.
      ps_end_utt(ps);
      result.outcome = failed ? Outcome::kFailed : Outcome::kTimedOut;
      return result;
    }
  }
  ps_end_utt(ps);
  int32 score = 0;
  const char* hypothesis = ps_get_hyp(ps, &score);
  std::string text = hypothesis ? hypothesis : "";
  // With blanks alone, the search gives npos and everything is erased; the next line then computes
  // npos + 1 = 0, which is fine on an empty string.
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  if (text.empty()) {
    result.outcome = Outcome::kNoSpeech;
    return result;
  }
  result.text = text;
  return result;
}

}  // namespace localcloud
