#include "localcloud/libs/vel/call_sound_timeline.h"

#include <algorithm>

namespace localcloud {

bool CallSoundTimeline::Add(int side_index, uint32_t seq, const int16_t* pcm, size_t count, int64_t now) {
  if (side_index < 0 || side_index >= kSides || !pcm || count == 0 || count > kFrameSamples) return false;
  Side& side = sides_[side_index];
  const auto place_of = [&side](uint32_t number) {
    return side.anchor_pos + static_cast<int64_t>(static_cast<int32_t>(number - side.anchor_seq)) * kFrameSamples;
  };
  if (!side.started) {
    Anchor(&side, seq, count, now);
  } else {
    const int32_t after_newest = static_cast<int32_t>(seq - side.newest_seq);
    const int64_t place = place_of(seq);
    // The newest frame whose slot is gone or far ahead, or numbers that
    // jumped far back: the side's stream begins again here.
    if ((after_newest > 0 && (place < taken_ || place > now + kMaxAhead)) ||
        (after_newest < -kRestartFrames && place < taken_)) {
      Anchor(&side, seq, count, now);
    } else if (side.restarted && static_cast<int32_t>(seq - side.anchor_seq) < 0) {
      return false;  // late from the stream before the new start
    } else if (after_newest > 0) {
      side.newest_seq = seq;
    }
  }
  const int64_t place = place_of(seq);
  const int64_t end = place + static_cast<int64_t>(count);
  if (end <= taken_ || place > now + kMaxAhead || !side.placed.insert(place).second) return false;
  side.end = std::max(side.end, end);
  // What comes too late for the part already written is cut off.
  const int64_t skip = std::max<int64_t>(0, taken_ - place);
  const size_t from = static_cast<size_t>(place + skip - taken_);
  const size_t to = static_cast<size_t>(end - taken_);
  if (pending_.size() < to) pending_.resize(to, 0.0f);
  const int16_t* sample = pcm + skip;
  for (size_t i = from; i < to; ++i) pending_[i] += *sample++ / 32768.0f;
  return true;
}

void CallSoundTimeline::Anchor(Side* side, uint32_t seq, size_t count, int64_t now) {
  // Where it arrived, but never over what is written or over the side's
  // own sound.
  int64_t place = std::max(now - static_cast<int64_t>(count), taken_);
  if (side->started) place = std::max(place, side->end);
  side->restarted = side->started;
  side->started = true;
  side->anchor_seq = seq;
  side->anchor_pos = place;
  side->newest_seq = seq;
}

void CallSoundTimeline::Take(int64_t until, std::vector<float>* out) {
  if (until <= taken_) return;
  const size_t count = static_cast<size_t>(until - taken_);
  const size_t have = std::min(count, pending_.size());
  for (size_t i = 0; i < have; ++i) out->push_back(std::clamp(pending_[i], -1.0f, 1.0f));
  out->insert(out->end(), count - have, 0.0f);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(have));
  taken_ = until;
  // Frames wholly taken can no longer come twice.
  for (Side& side : sides_) side.placed.erase(side.placed.begin(), side.placed.upper_bound(taken_ - kFrameSamples));
}

bool CallSoundTimeline::Reached(int64_t until) const {
  for (const Side& side : sides_) {
    if (side.started && side.end < until) return false;
  }
  return true;
}

}  // namespace localcloud
