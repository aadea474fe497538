/*
 * Turns stored voices into text without holding up the hub's thread. Handle checks a request
 * there, counts it and queues it; Recognize reads the file and runs the recogniser on the queue's
 * thread; the reply is then posted back to the hub's thread, where Done lowers the counts before
 * the client is answered. The counts stay on the hub's thread and so have no lock, while alive_ is
 * shared with the queued work and tells it when the ops are gone.
 */
#include "localcloud/service/audio_text_ops.h"

#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/service/file_ops.h"
#include "localcloud/service/log.h"

namespace localcloud {

using namespace protocol;

namespace {

Json::Value Reply(int result, const std::string& reason) {
  Json::Value reply(Json::objectValue);
  reply["code"] = result;
  reply["reason"] = reason;
  return reply;
}

Json::Value ReplyFor(const SpeechRecognizer::Result& result) {
  using Outcome = SpeechRecognizer::Outcome;
  switch (result.outcome) {
    case Outcome::kText: {
      Json::Value reply(Json::objectValue);
      reply["code"] = code::kOk;
      reply["text"] = result.text;
      return reply;
    }
    case Outcome::kUnreadable: return Reply(audio_text::code::kUnreadable, "not PCM WAV audio");
    case Outcome::kTooLong: return Reply(audio_text::code::kTooLong, "the voice is longer than a minute");
    case Outcome::kNoSpeech: return Reply(audio_text::code::kNoSpeech, "no words heard");
    case Outcome::kTimedOut: return Reply(code::kTimeout, "recognition took too long");
    case Outcome::kNoModel: return Reply(code::kNotSupported, "no speech model installed");
    // Leaves the switch for the general server error below, which also covers an outcome that has
    // no case here.
    case Outcome::kFailed: break;
  }
  return Reply(code::kServerError, "recognition failed");
}

}  // namespace

AudioTextOps::AudioTextOps(AudioTextEnv env) : env_(std::move(env)) {
  // Without the files or the way back to the hub there is no queue, and Handle takes its absence
  // as the sign to answer that recognition is not supported.
  if (env_.files && env_.post_to_hub) {
    recognizer_ = std::make_unique<SpeechRecognizer>(env_.recognizer);
    queue_ = std::make_unique<BackgroundQueue>();
  }
}

AudioTextOps::~AudioTextOps() {
  *alive_ = false;
  // Waits for the queue's thread to end. Jobs still waiting are run but return at once, as alive_
  // is already false; a recognition under way finishes first, while the recogniser still exists.
  queue_.reset();
}

bool AudioTextOps::Handles(const std::string& op) { return op == audio_text::kOp; }

Json::Value AudioTextOps::Handle(const std::string& accid, const Json::Value& req,
                                 const std::function<void(Json::Value)>& reply_later) {
  if (!queue_) return Reply(code::kNotSupported, "no speech recognition here");
  int64_t duration = 0;
  if (GetString(req, "mime").empty() || GetString(req, "samp").empty() ||
      !GetInt64Flexible(req, "dur", &duration) || duration <= 0) {
    return Reply(code::kBadRequest, "\"mime\", \"samp\", \"url\" and \"dur\" are needed");
  }
  // The length the sender gave: a voice longer than that is not fetched.
  if (duration > audio_text::kMaxDurationMs) return Reply(audio_text::code::kTooLong, "the voice is longer than a minute");
  const std::string id = FileOps::IdFromUrl(GetString(req, "url"));
  if (id.empty()) return Reply(code::kBadRequest, "\"url\" names no stored file");
  const std::optional<StoredFile> file = env_.files->Describe(id);
  if (!file) return Reply(code::kNotFound, "no such file");
  // The duration is only the sender's claim, so the stored size is checked as well, before a place
  // is taken or the file is read.
  if (file->size > kMaxAudioBytes) return Reply(audio_text::code::kTooLong, "the voice is larger than a minute of audio");
  if (running_[accid] >= kMaxPerAccount || running_in_all_ >= kMaxInAll) {
    return Reply(code::kTooFrequent, "voices are being recognised: try again later");
  }
  // Counted before posting, so waiting requests fill the bounds too: with two of an account's
  // voices queued or running, its third is refused.
  ++running_[accid];
  ++running_in_all_;
  // The job holds its own copies of alive_ and of the post function, so it can test the flag and
  // post its reply without reading members that may be going away.
  queue_->Post([this, alive = alive_, accid, stored = *file, reply_later, post = env_.post_to_hub] {
    if (!*alive) return;
    Json::Value reply = Recognize(stored);
    post([this, alive, accid, reply = std::move(reply), reply_later] {
      if (!*alive) return;
      // The place is freed before the answer goes out, so a request made in response to it already
      // finds room.
      Done(accid);
      reply_later(reply);
    });
  });
  return Json::Value();
}

Json::Value AudioTextOps::Recognize(const StoredFile& file) {
  std::string wav;
  if (!env_.files->Read(file.id, 0, static_cast<size_t>(kMaxAudioBytes), &wav)) {
    return Reply(code::kNotFound, "no such file");
  }
  const SpeechRecognizer::Result result = recognizer_->Recognize(wav);
  using Outcome = SpeechRecognizer::Outcome;
  // Only trouble on the service's side is logged; unreadable, overlong or wordless voices are
  // ordinary answers to the client.
  if (result.outcome == Outcome::kTimedOut || result.outcome == Outcome::kFailed ||
      result.outcome == Outcome::kNoModel) {
    LogLine("voice to text of file " + file.id + " failed: " + ReplyFor(result)["reason"].asString() +
            (result.outcome == Outcome::kNoModel ? " (" + recognizer_->model_dir() + ")" : ""));
  }
  return ReplyFor(result);
}

void AudioTextOps::Done(const std::string& accid) {
  --running_in_all_;
  // Erasing at zero keeps the map from holding accounts whose requests are all answered.
  if (--running_[accid] <= 0) running_.erase(accid);
}

}  // namespace localcloud
