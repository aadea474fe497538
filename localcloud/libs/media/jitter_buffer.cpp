#include "localcloud/libs/media/jitter_buffer.h"

#include <algorithm>
#include <cstdint>

namespace localcloud::media {

void JitterBuffer::Restart(uint32_t seq) {
  packets_.clear();
  playing_ = false;
  fill_turns_ = 0;
  started_ = true;
  gave_turn_ = false;
  next_seq_ = seq;
  next_index_ = 0;
}

void JitterBuffer::Push(uint32_t seq, JitterFrame frame) {
  ++counters_.pushed;
  if (!started_) Restart(seq);
  // Serial-number distance from the turn: the wrap of the numbers is a step
  // of one like any other.
  int64_t distance = static_cast<int32_t>(seq - next_seq_);
  if (distance >= max_frames_ || distance <= -max_frames_) {
    // Far from the turn either way: the sender began a new stream.
    ++counters_.restarts;
    Restart(seq);
    distance = 0;
  } else if (distance < 0) {
    // Before the first turn an earlier packet may still overtake, as long
    // as the numbers held stay within the bound; after it, its turn has
    // passed.
    const int64_t highest = packets_.empty() ? next_index_ : packets_.rbegin()->first;
    if (gave_turn_ || highest - (next_index_ + distance) >= max_frames_) {
      ++counters_.late;
      return;
    }
    next_index_ += distance;
    next_seq_ = seq;
    distance = 0;
  }
  if (!packets_.emplace(next_index_ + distance, std::move(frame)).second) ++counters_.late;
}

void JitterBuffer::SkipToFirstHeld() {
  if (packets_.empty()) return;
  const int64_t gap = packets_.begin()->first - next_index_;
  if (gap <= 0) return;
  counters_.passed += static_cast<uint64_t>(gap);
  next_index_ += gap;
  next_seq_ += static_cast<uint32_t>(gap);
}

JitterBuffer::Turn JitterBuffer::PlayFirst(JitterFrame* frame) {
  auto first = packets_.begin();
  *frame = std::move(first->second);
  packets_.erase(first);
  ++next_seq_;
  ++next_index_;
  ++counters_.played;
  if (frame->pause) {
    // The sender is quiet from here on: nothing is late, nothing to learn.
    ++counters_.pauses;
    playing_ = false;
  }
  NoteCalmTurn();
  return Turn::kPacket;
}

JitterBuffer::Turn JitterBuffer::Next(JitterFrame* frame) {
  if (!playing_) {
    if (packets_.size() < static_cast<size_t>(depth_frames_)) return Turn::kWaiting;
    playing_ = true;
    // After a pause or a wait the turns in between are gone.
    SkipToFirstHeld();
  }
  if (fill_turns_ > 0) {
    // Filling in while the late packets come and the depth is made up.
    if (packets_.size() < static_cast<size_t>(depth_frames_) && fill_turns_ < kMaxFillFrames) {
      ++fill_turns_;
      ++counters_.filled;
      return Turn::kFill;
    }
    fill_turns_ = 0;
    if (packets_.empty()) {
      // Too long to fill in: silence until the buffer has filled up.
      playing_ = false;
      return Turn::kWaiting;
    }
  } else if (packets_.empty()) {
    // The packets come later than the depth allows for: hold more of them.
    ++counters_.underruns;
    depth_frames_ = std::min(depth_frames_ + 1, max_depth_frames_);
    calm_turns_ = 0;
    low_water_ = SIZE_MAX;
    fill_turns_ = 1;
    ++counters_.filled;
    return Turn::kFill;
  }
  gave_turn_ = true;
  const int64_t gap = packets_.begin()->first - next_index_;
  if (gap == 0) return PlayFirst(frame);
  if (gap > max_depth_frames_) {
    // No depth waits this long for a packet: the numbers were skipped.
    SkipToFirstHeld();
    return PlayFirst(frame);
  }
  ++next_seq_;
  ++next_index_;
  ++counters_.lost;
  NoteCalmTurn();
  if (gap > 1) return Turn::kLost;
  frame->bytes = packets_.begin()->second.bytes;
  frame->capture_ms = -1;
  frame->pause = false;
  return Turn::kRecover;
}

JitterBuffer::Turn JitterBuffer::Next(std::vector<uint8_t>* bytes) {
  JitterFrame frame;
  const Turn turn = Next(&frame);
  *bytes = std::move(frame.bytes);
  return turn;
}

void JitterBuffer::NoteCalmTurn() {
  low_water_ = std::min(low_water_, packets_.size());
  if (++calm_turns_ < kCalmTurns) return;
  // Two frames or more were never needed: one of them is given back.
  if (low_water_ >= 2) depth_frames_ = std::max(depth_frames_ - 1, target_frames_);
  calm_turns_ = 0;
  low_water_ = SIZE_MAX;
}

}  // namespace localcloud::media
