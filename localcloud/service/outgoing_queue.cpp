/*
 * Sorts frames into lanes on Push and hands them out by priority in Take, which may split a large
 * picture over several calls. While that goes on, the picture sits in pieced_, outside its lane,
 * and pieced_offset_ marks the progress. Every path that queues, sends or drops a frame adjusts
 * bytes_, so the count covers what is still to go.
 */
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
    const bool pictures = lane == &pictures_;
    while (out.size() < max_frames && (!lane->empty() || (pictures && pieced_.frame))) {
      // Splitting starts only when the body is larger than a piece; one of exactly piece_bytes_
      // goes whole.
      if (pictures && !pieced_.frame && piece_bytes_ > 0 &&
          protocol::FrameBodySize(*lane->front().frame) > piece_bytes_) {
        pieced_ = std::move(lane->front());
        pieced_offset_ = 0;
        lane->pop_front();
      }
      if (pictures && pieced_.frame) {
        // A piece is a write of its own: what comes meanwhile goes before the next.
        if (out.empty()) out.push_back(TakePiece());
        return out;
      }
      const size_t size = lane->front().frame->size();
      // With max_bytes 100 and frames of 60 and 50, the second would make 110 and stays queued,
      // along with the lanes after it. A first frame of 500 still goes, or it would block the
      // queue.
      if (!out.empty() && taken + size > max_bytes) return out;
      taken += size;
      bytes_ -= size;
      out.push_back(std::move(lane->front().frame));
      lane->pop_front();
    }
  }
  return out;
}

OutgoingQueue::Encoded OutgoingQueue::TakePiece() {
  const std::string& frame = *pieced_.frame;
  auto piece = std::make_shared<const std::string>(protocol::EncodeFramePiece(frame, pieced_offset_, piece_bytes_));
  const size_t total = protocol::FrameBodySize(frame);
  const size_t sent = std::min(piece_bytes_, total - pieced_offset_);
  pieced_offset_ += sent;
  // The picture's bytes leave the count as its pieces go (its length with the last).
  bytes_ -= pieced_offset_ < total ? sent : sent + (frame.size() - total);
  // Cleared last, because frame refers into pieced_.
  if (pieced_offset_ >= total) pieced_ = Entry();
  return piece;
}

int64_t OutgoingQueue::PictureWaitMs(int64_t now_ms) const {
  // The picture in pieces came off the front of the lane, so it is older than those left there.
  const Entry* oldest = pieced_.frame ? &pieced_ : pictures_.empty() ? nullptr : &pictures_.front();
  return oldest ? std::max<int64_t>(0, now_ms - oldest->queued_ms) : 0;
}

void OutgoingQueue::DropStaleSound(int64_t now_ms) {
  // Stops at the first sound still fresh: 300 ms is kept, 301 is dropped.
  while (!sound_.empty() && now_ms - sound_.front().queued_ms > kMaxSoundWaitMs) {
    bytes_ -= sound_.front().frame->size();
    sound_.pop_front();
    ++dropped_sound_;
  }
}

}  // namespace localcloud
