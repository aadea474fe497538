#include "localcloud/libs/media/media_send_queue.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>

#include "localcloud/libs/common/library_thread.h"
#include "localcloud/libs/media/audio_thread_priority.h"
#include "localcloud/libs/media/media_clock.h"

namespace localcloud::media {

namespace {

void AddCounts(const MediaSendQueue::Counts& from, MediaSendQueue::Counts* to) {
  to->voice_pushed += from.voice_pushed;
  to->voice_sent += from.voice_sent;
  to->voice_dropped += from.voice_dropped;
  to->video_pushed += from.video_pushed;
  to->video_sent += from.video_sent;
  to->video_dropped += from.video_dropped;
  to->key_frames_asked += from.key_frames_asked;
}

}  // namespace

// What the queue's thread uses: shared by the queue and the thread, so that
// either may go first.
struct MediaSendQueue::State {
  Transport transport;
  KeyFrameRequest ask_key_frame;
  Clock clock;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Packet> voice;
  std::deque<Packet> video;
  bool stopping = false;
  bool waiting_for_key = false;  // pictures are dropped up to the next key frame
  Counts counts;

  // Drops every waiting picture and the stream's pictures up to the next
  // key frame, which the encoder is asked for. Under |mutex|.
  void DropPictures() {
    counts.video_dropped += video.size();
    video.clear();
    if (!waiting_for_key) {
      waiting_for_key = true;
      ++counts.key_frames_asked;
      if (ask_key_frame) ask_key_frame();
    }
  }
  // Drops what is too old to be worth sending. Under |mutex|.
  void DropOld(int64_t now) {
    while (!voice.empty() && now - voice.front().queued_ms > kMaxVoiceAgeMs) {
      voice.pop_front();
      ++counts.voice_dropped;
    }
    if (!video.empty() && now - video.front().queued_ms > kMaxVideoAgeMs) DropPictures();
  }
};

int64_t MediaSendQueue::SteadyMs() { return MediaClockMs(); }

MediaSendQueue::MediaSendQueue(Transport transport, KeyFrameRequest ask_key_frame, Clock clock)
    : transport_(std::move(transport)), ask_key_frame_(std::move(ask_key_frame)), clock_(std::move(clock)) {}

MediaSendQueue::~MediaSendQueue() { Stop(); }

bool MediaSendQueue::Push(Packet packet) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!state_) {
    auto state = std::make_shared<State>();
    state->transport = transport_;
    state->ask_key_frame = ask_key_frame_;
    state->clock = clock_;
    // The thread holds the state as long as it runs.
    if (!StartLibraryThread([state] { Run(state); }, &thread_)) {
      thread_ = nullptr;
      return false;
    }
    state_ = std::move(state);
  }
  State& s = *state_;
  std::lock_guard<std::mutex> state_lock(s.mutex);
  packet.queued_ms = s.clock();
  if (packet.kind == Kind::kVoice) {
    ++s.counts.voice_pushed;
    if (s.voice.size() >= kMaxVoicePackets) {
      s.voice.pop_front();
      ++s.counts.voice_dropped;
    }
    s.voice.push_back(std::move(packet));
  } else {
    ++s.counts.video_pushed;
    if (!packet.key && (s.waiting_for_key || s.video.size() >= kMaxVideoPackets)) {
      s.DropPictures();
      ++s.counts.video_dropped;
      return false;
    }
    if (packet.key) {
      // The stream starts anew from here: what waits before it is superseded.
      if (s.video.size() >= kMaxVideoPackets) {
        s.counts.video_dropped += s.video.size();
        s.video.clear();
      }
      s.waiting_for_key = false;
    }
    s.video.push_back(std::move(packet));
  }
  s.wake.notify_one();
  return true;
}

void MediaSendQueue::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!state_) return;
  std::lock_guard<std::mutex> state_lock(state_->mutex);
  state_->counts.voice_dropped += state_->voice.size();
  state_->counts.video_dropped += state_->video.size();
  state_->voice.clear();
  state_->video.clear();
  state_->waiting_for_key = false;
}

bool MediaSendQueue::Stop(int wait_ms) {
  std::shared_ptr<State> state;
  void* thread = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state.swap(state_);
    std::swap(thread, thread_);
    if (!state) return true;
    std::lock_guard<std::mutex> state_lock(state->mutex);
    state->stopping = true;
    state->counts.voice_dropped += state->voice.size();
    state->counts.video_dropped += state->video.size();
    state->voice.clear();
    state->video.clear();
    state->wake.notify_one();
  }
  const bool ended = WaitThreadsEnded({thread}, GetTickCount64() + static_cast<ULONGLONG>(wait_ms));
  CloseHandle(thread);
  std::lock_guard<std::mutex> lock(mutex_);
  std::lock_guard<std::mutex> state_lock(state->mutex);
  AddCounts(state->counts, &stopped_counts_);
  return ended;
}

MediaSendQueue::Counts MediaSendQueue::counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Counts all = stopped_counts_;
  if (!state_) return all;
  std::lock_guard<std::mutex> state_lock(state_->mutex);
  AddCounts(state_->counts, &all);
  return all;
}

size_t MediaSendQueue::video_waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!state_) return 0;
  std::lock_guard<std::mutex> state_lock(state_->mutex);
  return state_->video.size();
}

void MediaSendQueue::Run(const std::shared_ptr<State>& state) {
  // Sound waits here for its turn: at the capture threads' priority, so that
  // a busy machine does not age it into being dropped. Waiting on the link
  // takes no processor.
  const AudioThreadPriority priority;
  State& s = *state;
  const std::function<void()> no_pieces;
  // Between a picture's pieces: the sound that came meanwhile goes first.
  const std::function<void()> send_waiting_voice = [&s, &no_pieces] {
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
      s.DropOld(s.clock());
      if (s.stopping || s.voice.empty()) return;
      Packet packet = std::move(s.voice.front());
      s.voice.pop_front();
      lock.unlock();
      s.transport(packet, no_pieces);
      lock.lock();
      ++s.counts.voice_sent;
    }
  };
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    s.wake.wait(lock, [&] { return s.stopping || !s.voice.empty() || !s.video.empty(); });
    if (s.stopping) return;
    s.DropOld(s.clock());
    // Sound first: a picture late by a frame is not noticed, a gap in the
    // sound is.
    std::deque<Packet>& from = !s.voice.empty() ? s.voice : s.video;
    if (from.empty()) continue;
    Packet packet = std::move(from.front());
    from.pop_front();
    lock.unlock();
    const bool voice = packet.kind == Kind::kVoice;
    s.transport(packet, voice ? no_pieces : send_waiting_voice);
    lock.lock();
    ++(voice ? s.counts.voice_sent : s.counts.video_sent);
  }
}

}  // namespace localcloud::media
