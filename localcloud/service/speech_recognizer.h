// Voice to text for voice messages: PCM WAV audio in, the words heard out,
// with PocketSphinx and its US English model. The decoder is loaded on the
// first request and kept; a recogniser is used from one thread only (the
// audio-to-text queue's).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace localcloud {

class SpeechRecognizer {
 public:
  struct Options {
    // The model folder: the acoustic model "en-us", the language model
    // "en-us.lm.bin" and the dictionary "cmudict-en-us.dict". The
    // environment variable VELCLOUD_SPEECH_MODEL names another one.
    std::string model_dir;
    // The longest audio taken, and how long the decoding of one clip may
    // run before it is given up.
    int64_t max_audio_ms = 60 * 1000;
    int64_t max_decode_ms = 90 * 1000;
  };
  enum class Outcome {
    kText,        // words were heard
    kUnreadable,  // not PCM WAV audio this recogniser takes
    kTooLong,     // longer than max_audio_ms
    kNoSpeech,    // no samples, or no words in them (silence, a tone, noise)
    kTimedOut,    // the decoding ran longer than max_decode_ms
    kNoModel,     // the model is not installed or does not load
    kFailed,      // the decoder failed
  };
  struct Result {
    Outcome outcome = Outcome::kUnreadable;
    std::string text;  // lower-case words separated by blanks; only with kText
  };

  static std::string DefaultModelDir();

  explicit SpeechRecognizer(Options options);
  ~SpeechRecognizer();
  SpeechRecognizer(const SpeechRecognizer&) = delete;
  SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

  const std::string& model_dir() const { return options_.model_dir; }

  // |wav| is a whole WAV file.
  Result Recognize(const std::string& wav);

  // The recogniser's input: the samples of a WAV file as 16 kHz mono
  // 16-bit audio. kText when there are samples; kUnreadable for what
  // ParseWavPcm refuses, kTooLong, kNoSpeech for a file without samples.
  static Outcome DecodeToMono16k(const std::string& wav, int64_t max_audio_ms, std::vector<int16_t>* samples);

 private:
  struct Decoder;
  bool EnsureDecoder();

  Options options_;
  std::unique_ptr<Decoder> decoder_;
  bool load_failed_ = false;
};

}  // namespace localcloud
