/*
 * Stores sound in a circular buffer where Push and Read map an ever-growing sample number to a
 * slot by the same modulo. One mutex covers the samples, the count and the current speaker.
 */
#include "localcloud/libs/media/playout_ring.h"

#include <algorithm>

namespace localcloud::media {

PlayoutRing::PlayoutRing() : samples_(kCapacity, 0) {}

bool PlayoutRing::Push(const void* speaker, const int16_t* pcm, size_t count) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  if (speaker != speaker_) {
    // A refused push does not touch last_push_, so only the current speaker's own pushes prolong
    // its turn.
    if (speaker_ && now - last_push_ < kSpeakerHandover) return false;
    speaker_ = speaker;
  }
  last_push_ = now;
  for (size_t i = 0; i < count; ++i) samples_[(written_ + i) % kCapacity] = pcm[i];
  written_ += count;
  return true;
}

uint64_t PlayoutRing::written() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

void PlayoutRing::Read(uint64_t from, int16_t* out, size_t count) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // With 200000 samples written and room for 192000, number 8000 is the oldest left.
  const uint64_t oldest = written_ > kCapacity ? written_ - kCapacity : 0;
  for (size_t i = 0; i < count; ++i) {
    const uint64_t n = from + i;
    out[i] = n >= oldest && n < written_ ? samples_[n % kCapacity] : 0;
  }
}

}  // namespace localcloud::media
