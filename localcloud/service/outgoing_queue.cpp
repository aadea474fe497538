#include "localcloud/service/outgoing_queue.h"

#include <algorithm>

namespace localcloud {

void OutgoingQueue::Push(Encoded frame, MediaKind kind, int64_t now_ms) {
  bytes_ += frame->size();
  Entry entry{std::move(frame), now_ms};
  switch (kind) {
    case MediaKind::kSound:
      DropStaleSound(now_ms);  // keeps a link that reads nothing from hoarding sound
      sound_.push_back(std::move(entry));
      break;
    case MediaKind::kPicture:
      pictures_.push_back(std::move(entry));
      break;
    case MediaKind::kNone:
      other_.push_back(std::move(entry));
      break;
  }
}

std::vector<OutgoingQueue::Encoded> OutgoingQueue::Take(size_t max_frames, size_t max_bytes, int64_t now_ms) {
  DropStaleSound(now_ms);
  std::vector<Encoded> out;
  size_t taken = 0;
  for (std::deque<Entry>* lane : {&sound_, &other_, &pictures_}) {
    while (out.size() < max_frames && !lane->empty()) {
      const size_t size = lane->front().frame->size();
      if (!out.empty() && taken + size > max_bytes) return out;
      taken += size;
      bytes_ -= size;
      out.push_back(std::move(lane->front().frame));
      lane->pop_front();
    }
  }
  return out;
}

int64_t OutgoingQueue::PictureWaitMs(int64_t now_ms) const {
  return pictures_.empty() ? 0 : std::max<int64_t>(0, now_ms - pictures_.front().queued_ms);
}

void OutgoingQueue::DropStaleSound(int64_t now_ms) {
  while (!sound_.empty() && now_ms - sound_.front().queued_ms > kMaxSoundWaitMs) {
    bytes_ -= sound_.front().frame->size();
    sound_.pop_front();
    ++dropped_sound_;
  }
}

}  // namespace localcloud
