// Voice to text on the client link: a signed-in client names a voice of the
// file store by its URL and gets the words heard in it. Recognition runs on
// a thread of its own, one voice at a time; the answer comes back through
// the hub's thread once it is known. What waits is bounded: a few requests
// per account and a few in all, each voice no larger than a minute of audio.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <json/value.h>

#include "localcloud/service/background_queue.h"
#include "localcloud/service/file_store.h"
#include "localcloud/service/speech_recognizer.h"

namespace localcloud {

struct AudioTextEnv {
  FileStore* files = nullptr;
  // Posts work to the hub's thread; no recognition without it and the files.
  std::function<void(std::function<void()>)> post_to_hub;
  SpeechRecognizer::Options recognizer;
};

class AudioTextOps {
 public:
  // A minute of 48 kHz 16-bit stereo, with room for the header.
  static constexpr int64_t kMaxAudioBytes = 12 * 1024 * 1024;
  static constexpr int kMaxPerAccount = 2;
  static constexpr int kMaxInAll = 8;

  explicit AudioTextOps(AudioTextEnv env);
  ~AudioTextOps();
  AudioTextOps(const AudioTextOps&) = delete;
  AudioTextOps& operator=(const AudioTextOps&) = delete;

  static bool Handles(const std::string& op);
  // For a signed-in client. A request that is taken returns a null value
  // and is answered through |reply_later| on the hub's thread.
  Json::Value Handle(const std::string& accid, const Json::Value& req,
                     const std::function<void(Json::Value)>& reply_later);

 private:
  // On the queue's thread: the reply for one stored voice.
  Json::Value Recognize(const StoredFile& file);
  void Done(const std::string& accid);

  AudioTextEnv env_;
  std::map<std::string, int> running_;  // requests taken and not answered, by account (hub thread)
  int running_in_all_ = 0;
  // Cleared when the ops go: work still queued then is dropped unanswered.
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  std::unique_ptr<SpeechRecognizer> recognizer_;  // used on the queue's thread only
  std::unique_ptr<BackgroundQueue> queue_;         // last: its thread ends before the rest goes
};

}  // namespace localcloud
