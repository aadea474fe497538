// How long the speaker's sound takes to come back into the microphone, found
// by matching the loudness of the two over the last few seconds: the
// microphone's 10 ms blocks against the speaker's blocks at each delay up to
// a second, the delay whose loudness follows the microphone's best winning.
// A delay is only taken while the speaker says something and the match is
// clear; a new one is taken when two estimates in a row agree, so that the
// near end's own words over the far end's (double talk) do not move it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace localcloud::media {

class EchoDelayEstimator {
 public:
  static constexpr int kMaxDelayBlocks = 100;     // 1 s
  static constexpr int kWindowBlocks = 300;       // 3 s matched
  static constexpr int kEstimateEveryBlocks = 50;  // twice a second
  static constexpr double kMinCorrelation = 0.4;

  EchoDelayEstimator();

  // The speaker's block number |block| (10 ms blocks numbered from its first
  // sample), in order, with its loudness (RMS).
  void AddFar(uint64_t block, double loudness);
  // The microphone's next block, with the speaker's block played at the same
  // moment (a delay of zero).
  void AddNear(double loudness, uint64_t far_block_now);

  // The delay in blocks; -1 until one was found.
  int delay_blocks() const { return delay_; }
  double last_correlation() const { return last_correlation_; }

 private:
  struct NearBlock {
    double loudness = 0;
    uint64_t far_block_now = 0;
  };
  static constexpr size_t kFarHistory = kWindowBlocks + kMaxDelayBlocks + 64;

  bool FarLoudness(uint64_t block, double* loudness) const;
  void Estimate();

  std::vector<double> far_;
  uint64_t far_end_ = 0;  // one past the newest far block held
  std::vector<NearBlock> near_;
  uint64_t near_count_ = 0;
  int delay_ = -1;
  int candidate_ = -1;
  double last_correlation_ = 0;
};

}  // namespace localcloud::media
