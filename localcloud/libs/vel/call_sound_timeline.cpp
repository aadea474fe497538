#include "localcloud/libs/vel/call_sound_timeline.h"

#include <algorithm>

namespace localcloud {

void CallSoundTimeline::Add(int side, const int16_t* pcm, size_t count, int64_t now) {
  if (side < 0 || side >= kSides || !pcm || count == 0) return;
  const int64_t length = static_cast<int64_t>(count);
  int64_t start = std::max(side_end_[side], now - length);
  side_end_[side] = start + length;
  // What comes too late for the part already written is cut off; what runs
  // too far ahead is dropped.
  int64_t skip = std::max<int64_t>(0, taken_ - start);
  const int64_t stop = std::min(start + length, now + kMaxAhead);
  if (start + skip >= stop) return;
  const size_t from = static_cast<size_t>(start + skip - taken_);
  const size_t to = static_cast<size_t>(stop - taken_);
  if (pending_.size() < to) pending_.resize(to, 0.0f);
  for (size_t i = from; i < to; ++i) pending_[i] += pcm[skip++] / 32768.0f;
}

void CallSoundTimeline::Take(int64_t until, std::vector<float>* out) {
  if (until <= taken_) return;
  const size_t count = static_cast<size_t>(until - taken_);
  const size_t have = std::min(count, pending_.size());
  for (size_t i = 0; i < have; ++i) out->push_back(std::clamp(pending_[i], -1.0f, 1.0f));
  out->insert(out->end(), count - have, 0.0f);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(have));
  taken_ = until;
}

int64_t CallSoundTimeline::end() const { return std::max(side_end_[0], side_end_[1]); }

}  // namespace localcloud
