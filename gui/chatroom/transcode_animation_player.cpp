/*
 * Maps elapsed animation time to a bar position between start_value_ and end_value_, by
 * exponential decay or, in linear mode, in proportion to total_time_.
 */
#include "gui/chatroom/transcode_animation_player.h"

#include <cmath>

namespace vel_chatroom {

namespace {

// 0.97716 ^ 30 is one half: the rest halves every 30 seconds.
const double kRemainingPerSecond = 0.97716;

}  // namespace

void TranscodeAnimationPlayer::ResetValues() {
  ui::AnimationPlayerBase::ResetValues();
  linear_ = false;
}

int TranscodeAnimationPlayer::GetCurrentValue() {
  const double distance = static_cast<double>(end_value_ - start_value_);
  double covered = 0;
  if (linear_) {
    // Without a positive total time the end is reached at once, which also avoids dividing by
    // zero.
    covered = total_time_ > 0 ? distance * elapsed_time_ / total_time_ : distance;
  } else {
    covered = distance * (1.0 - std::pow(kRemainingPerSecond, elapsed_time_ / 1000.0));
  }
  return static_cast<int>(start_value_ + covered);
}

}  // namespace vel_chatroom
