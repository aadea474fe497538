/*
 * Keeps one in-process service alive across many inputs and checks each frame it sends. BeginInput
 * starts an input: it rebuilds a world that is used up, then moves the clock, which the hub reads
 * through a callback. Frames from the hub end in RecordingPeer::Send, which charges them to the
 * link's budget, decodes them and files their members by name for later requests. TokenOf signs in
 * through the web API and keeps the token until the next rebuild, so pointers and tokens must be
 * fetched again after BeginInput.
 */
#include "service_world.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "localcloud/protocol/fields.h"
#include "localcloud/service/secrets.h"
#include "localcloud/service/seed.h"

namespace velfuzz {
namespace {

constexpr int kInputsPerWorld = 3000;
constexpr int64_t kStartMs = 1700000000000;
constexpr int64_t kMaxWorldAgeMs = 6LL * 24 * 3600 * 1000;  // lesson tokens live 7 days

}  // namespace

void RecordingPeer::Send(std::shared_ptr<const std::string> frame) {
  if (dropped || closed) return;
  // A frame over the remaining budget closes the link and is neither charged nor decoded. With a
  // budget of 100, a frame of 60 leaves 40 and a following one of 50 closes it.
  if (frame->size() > budget) {
    static const bool trace = std::getenv("VEL_FUZZ_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "(a link that stopped reading is closed)\n");
    closed = true;
    return;
  }
  // SIZE_MAX stands for no limit and is never reduced.
  if (budget != SIZE_MAX) budget -= frame->size();
  localcloud::protocol::FrameReader reader;
  reader.Feed(frame->data(), frame->size());
  localcloud::protocol::Frame decoded;
  // The first call must give a frame and the second must ask for more bytes, which shows that the
  // buffer held exactly one frame.
  if (reader.Next(&decoded) != localcloud::protocol::FrameReader::Result::kFrame ||
      reader.Next(&decoded) != localcloud::protocol::FrameReader::Result::kNeedMore) {
    std::fprintf(stderr, "the service sent a frame its peers cannot read: %s\n", reader.error().c_str());
    std::abort();
  }
  ++frames;
  static uint64_t received = 0;
  ++received;
  for (const auto& key : decoded.json.getMemberNames()) {
    const Json::Value& value = decoded.json[key];
    seen[key] = {received, value};
    if (!value.isObject()) continue;
    // Only one level down is filed, and a later entry replaces an earlier one of the same name:
    // {"id":1,"room":{"id":2}} leaves 2 under "id".
    for (const auto& inner : value.getMemberNames()) seen[inner] = {received, value[inner]};
  }
  // Moved only after the loop, whose references point into this value.
  last = std::move(decoded.json);
}

ServiceWorld::ServiceWorld() {
  const char* tmp = std::getenv("TMPDIR");
  // The process id keeps parallel fuzzers apart, since Build deletes whatever is in the folder.
  dir_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/velfuzz-" + std::to_string(::getpid());
  Build();
  // libFuzzer ends a run with exit(): the data folder goes with it.
  static ServiceWorld* world = nullptr;
  // atexit takes a plain function, so the lambda cannot capture this and goes through the static
  // pointer.
  world = this;
  std::atexit([] { world->TearDown(); });
}

ServiceWorld::~ServiceWorld() { TearDown(); }

void ServiceWorld::Build() {
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  store_ = std::make_unique<localcloud::Store>(":memory:");
  // Password hashing is slow on purpose; the fuzzer wants many inputs a second.
  localcloud::SetPasswordIterations(1000);
  app_key_ = localcloud::ApplySeedFile(VELCLOUD_DEFAULT_SEED, store_.get()).app_key;
  files_ = std::make_unique<localcloud::FileStore>(dir_ + "/files");
  now_ms_ = kStartMs;
  localcloud::HubConfig config;
  config.app_key = app_key_;
  config.link_address = "127.0.0.1:1";
  // Captures this, so Advance shows at the hub's next reading of the clock.
  config.now_ms = [this] { return now_ms_; };
  config.files = files_.get();
  config.http_address = "http://127.0.0.1:2";
  config.data_dir = dir_;  // whiteboard records; no transcoding without post_to_hub
  hub_ = std::make_unique<localcloud::Hub>(store_.get(), config);
  api_ = std::make_unique<localcloud::WebApi>(hub_.get());
  inputs_ = 0;
  // Old tokens were issued by the hub and store just replaced.
  tokens_.clear();
}

// Users go before what they point to: the API holds the hub, and the hub holds the files and the
// store. A second call finds null pointers and no folder, and does nothing.
void ServiceWorld::TearDown() {
  api_.reset();
  hub_.reset();
  files_.reset();
  store_.reset();
  std::filesystem::remove_all(dir_);
}

void ServiceWorld::BeginInput() {
  // Build sets the count back to 0, so every 3000th call rebuilds unless the clock forces it
  // sooner. Age is tested only here, so one input can still run past the limit.
  if (++inputs_ >= kInputsPerWorld || now_ms_ - kStartMs > kMaxWorldAgeMs) {
    TearDown();
    Build();
  }
  now_ms_ += 1000;
}

// Takes seeded accounts only: a refused sign-in aborts the whole run.
std::string ServiceWorld::TokenOf(const std::string& accid) {
  auto known = tokens_.find(accid);
  if (known != tokens_.end()) return known->second;
  Json::Value body(Json::objectValue);
  body["class_lesson_id"] = "1001";
  body["password"] = "velmora01";
  body["username"] = accid;
  Json::Value reply;
  const localcloud::HttpReply http = api_->LessonLogin(app_key_, localcloud::protocol::ToCompactJson(body), false);
  if (!localcloud::protocol::ParseJson(http.body, &reply) || !reply["RST"].asBool()) {
    std::fprintf(stderr, "lesson login of %s failed: %s\n", accid.c_str(), http.body.c_str());
    std::abort();
  }
  return tokens_[accid] = reply["TOKEN"].asString();
}

}  // namespace velfuzz
