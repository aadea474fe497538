/*
 * Queues each member's pictures in the order they came and lets them out against that member's own
 * sound. Hold appends to a queue, and TakeDue goes through all queues and moves out the newest due
 * picture of each. One mutex guards the queues and counters; TakeDue calls the sound clock with it
 * held, so that function must not call back into this object.
 */
#include "localcloud/libs/media/picture_hold.h"

#include <iterator>
#include <utility>

namespace localcloud::media {

void PictureHold::Hold(Picture picture) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++counters_.held;
  std::deque<Picture>& queue = waiting_[picture.account];
  while (queue.size() >= kMaxPicturesPerMember) {
    queue.pop_front();
    ++counters_.passed_over;
  }
  queue.push_back(std::move(picture));
}

void PictureHold::TakeDue(int64_t now_ms, const SoundClock& sound_clock, std::vector<Picture>* due) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    std::deque<Picture>& queue = it->second;
    int64_t heard_ms = 0;
    const bool has_sound = sound_clock && sound_clock(it->first, now_ms, &heard_ms);
    bool any = false;
    Picture newest;
    while (!queue.empty()) {
      Picture& front = queue.front();
      // With sound heard at 1000, a picture taken at 1040 waits; 400 ms after its arrival it goes
      // out anyway, counted as timed out.
      const bool waits_for_sound = has_sound && front.capture_ms >= 0 && heard_ms < front.capture_ms;
      // Pictures behind a waiting one stay too, which keeps them in order.
      if (waits_for_sound && now_ms - front.arrived_ms < kMaxHoldMs) break;
      if (waits_for_sound) ++counters_.timed_out;
      if (any) ++counters_.passed_over;
      newest = std::move(front);
      any = true;
      queue.pop_front();
    }
    if (any) {
      ++counters_.shown;
      due->push_back(std::move(newest));
    }
    it = queue.empty() ? waiting_.erase(it) : std::next(it);
  }
}

void PictureHold::Forget(const std::string& account) {
  std::lock_guard<std::mutex> lock(mutex_);
  waiting_.erase(account);
}

void PictureHold::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  waiting_.clear();
}

size_t PictureHold::held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const auto& [account, queue] : waiting_) n += queue.size();
  return n;
}

PictureHoldCounters PictureHold::counters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counters_;
}

}  // namespace localcloud::media
