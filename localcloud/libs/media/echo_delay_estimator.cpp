#include "localcloud/libs/media/echo_delay_estimator.h"

#include <cmath>
#include <cstdlib>

namespace localcloud::media {

namespace {

// Loudness (RMS) above which a speaker's block counts as sound, and the
// share of such blocks a window needs before it is matched at all.
constexpr double kFarActiveLoudness = 60.0;
constexpr double kMinFarActiveShare = 0.15;

}  // namespace

EchoDelayEstimator::EchoDelayEstimator() : far_(kFarHistory, 0.0), near_(kWindowBlocks) {}

void EchoDelayEstimator::AddFar(uint64_t block, double loudness) {
  if (block < far_end_) return;
  // Blocks skipped (none written for a while) were silent.
  for (uint64_t b = block > far_end_ + kFarHistory ? block - kFarHistory : far_end_; b < block; ++b) {
    far_[b % kFarHistory] = 0.0;
  }
  far_[block % kFarHistory] = loudness;
  far_end_ = block + 1;
}

bool EchoDelayEstimator::FarLoudness(uint64_t block, double* loudness) const {
  if (block >= far_end_ || far_end_ - block > kFarHistory) return false;
  *loudness = far_[block % kFarHistory];
  return true;
}

void EchoDelayEstimator::AddNear(double loudness, uint64_t far_block_now) {
  near_[near_count_ % kWindowBlocks] = {loudness, far_block_now};
  ++near_count_;
  if (near_count_ >= kWindowBlocks && near_count_ % kEstimateEveryBlocks == 0) Estimate();
}

void EchoDelayEstimator::Estimate() {
  int best = -1;
  double best_correlation = kMinCorrelation;
  for (int lag = 0; lag <= kMaxDelayBlocks; ++lag) {
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    int n = 0, active = 0;
    for (const NearBlock& near : near_) {
      double far;
      if (near.far_block_now < static_cast<uint64_t>(lag) || !FarLoudness(near.far_block_now - lag, &far)) continue;
      ++n;
      if (far > kFarActiveLoudness) ++active;
      sx += near.loudness;
      sy += far;
      sxx += near.loudness * near.loudness;
      syy += far * far;
      sxy += near.loudness * far;
    }
    if (n < kWindowBlocks / 2 || active < kMinFarActiveShare * n) continue;
    const double vx = sxx - sx * sx / n, vy = syy - sy * sy / n;
    if (vx <= 0 || vy <= 0) continue;
    const double correlation = (sxy - sx * sy / n) / std::sqrt(vx * vy);
    if (correlation > best_correlation) {
      best_correlation = correlation;
      best = lag;
    }
  }
  if (best < 0) return;
  last_correlation_ = best_correlation;
  // The first delay is taken at once; a change must be seen twice.
  if (delay_ < 0 || std::abs(best - delay_) <= 1 || (candidate_ >= 0 && std::abs(best - candidate_) <= 1)) {
    delay_ = best;
    candidate_ = -1;
  } else {
    candidate_ = best;
  }
}

}  // namespace localcloud::media
