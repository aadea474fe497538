/*
 * Writes three raw sound files and one event log, all opened together in the constructor or not at
 * all. The file pointers do not change after that, so each method tests on() before taking the
 * lock. The mutex then keeps a block of samples and its event row together when calls come from
 * several threads.
 */
#include "localcloud/libs/media/echo_dump.h"

#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <string>

namespace localcloud::media {

namespace {

long long MicrosecondsNow() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

EchoDump::EchoDump() {
  const char* folder = std::getenv("VEL_ECHO_DUMP");
  if (!folder || !*folder) return;
  const std::string base = std::string(folder) + "/";
  far_ = std::fopen((base + "far.raw").c_str(), "wb");
  near_ = std::fopen((base + "near.raw").c_str(), "wb");
  sent_ = std::fopen((base + "sent.raw").c_str(), "wb");
  events_ = std::fopen((base + "events.csv").c_str(), "w");
  // on() looks at events_ alone, so a partial success is undone here: the files that did open are
  // closed and all four pointers cleared.
  if (!far_ || !near_ || !sent_ || !events_) {
    for (std::FILE* file : {far_, near_, sent_, events_}) {
      if (file) std::fclose(file);
    }
    far_ = near_ = sent_ = events_ = nullptr;
  }
}

EchoDump::~EchoDump() {
  if (!on()) return;
  for (std::FILE* file : {far_, near_, sent_, events_}) std::fclose(file);
}

void EchoDump::Far(const int16_t* pcm, size_t count, uint64_t written) {
  if (!on()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(pcm, sizeof(int16_t), count, far_);
  std::fprintf(events_, "far,%lld,%" PRIu64 "\n", MicrosecondsNow(), written);
}

void EchoDump::Near(const int16_t* pcm, size_t count, uint64_t near_samples, int64_t far_now, int64_t delay,
                    int64_t written) {
  if (!on()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(pcm, sizeof(int16_t), count, near_);
  // A near row has six fields and a far row three; the first field tells them apart.
  std::fprintf(events_, "near,%lld,%" PRIu64 ",%" PRId64 ",%" PRId64 ",%" PRId64 "\n", MicrosecondsNow(), near_samples,
               far_now, delay, written);
}

void EchoDump::Sent(const int16_t* pcm, size_t count) {
  if (!on()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Sound after cancelling gets no event row, but each call flushes all four files.
  std::fwrite(pcm, sizeof(int16_t), count, sent_);
  // A client ended from outside keeps what it recorded.
  for (std::FILE* file : {far_, near_, sent_, events_}) std::fflush(file);
}

}  // namespace localcloud::media
