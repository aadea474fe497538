#include "localcloud/libs/media/jitter_buffer.h"

#include <algorithm>
#include <cstdint>

namespace localcloud::media {

void JitterBuffer::Push(uint32_t seq, std::vector<uint8_t> packet) {
  ++counters_.pushed;
  const uint32_t limit = static_cast<uint32_t>(max_frames_);
  const bool behind = started_ && seq < next_seq_;
  if (started_ && (behind ? next_seq_ - seq : seq - next_seq_) >= limit) {
    // Far from the turn either way: the sender began a new stream.
    ++counters_.restarts;
    packets_.clear();
    playing_ = false;
    fill_turns_ = 0;
    started_ = false;
  } else if (behind) {
    // Before the first turn an earlier packet may still overtake; after it,
    // its turn has passed.
    if (gave_turn_) {
      ++counters_.late;
      return;
    }
    next_seq_ = seq;
  }
  if (!started_) {
    started_ = true;
    gave_turn_ = false;
    next_seq_ = seq;
  }
  if (!packets_.emplace(seq, std::move(packet)).second) ++counters_.late;
}

JitterBuffer::Turn JitterBuffer::Next(std::vector<uint8_t>* packet) {
  if (!playing_) {
    if (packets_.size() < static_cast<size_t>(depth_frames_)) return Turn::kWaiting;
    playing_ = true;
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
  auto first = packets_.begin();
  gave_turn_ = true;
  if (first->first == next_seq_) {
    *packet = std::move(first->second);
    packets_.erase(first);
    ++next_seq_;
    ++counters_.played;
    NoteCalmTurn();
    return Turn::kPacket;
  }
  ++next_seq_;
  ++counters_.lost;
  NoteCalmTurn();
  return Turn::kLost;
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
