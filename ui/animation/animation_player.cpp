/*
 * Moves an integer from a start to an end value by the clock, not by counting ticks. Play works
 * out the speed profile, ticks once straight away and then leaves a repeating timer to call
 * OnTimerTick, which adds the time passed and reports the value that GetCurrentValue gives for it.
 * Finish stops the timer and runs the completion callback. Times are in milliseconds, and a total
 * time of -1 stands for one still to be computed.
 */
#include "ui/animation/animation_player.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "ui/animation/timer_manager.h"

namespace ui {

AnimationPlayerBase::AnimationPlayerBase() {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  frequency_ = frequency.QuadPart;
}

AnimationPlayerBase::~AnimationPlayerBase() { timer_flag_.Cancel(); }

// Leaves the callbacks, first_run_ and a running timer alone; Reset or Finish has to stop the
// timer.
void AnimationPlayerBase::ResetValues() {
  start_value_ = 0;
  end_value_ = 0;
  total_time_ = -1;
  elapsed_time_ = 0;
  timer_interval_ = 0;
  start_counter_ = 0;
  current_value_ = 0;
  reversed_ = false;
  playing_ = false;
}

void AnimationPlayerBase::Reset() {
  CancelTimer();
  ResetValues();
}

void AnimationPlayerBase::StartFromBeginning() {
  CancelTimer();
  elapsed_time_ = 0;
  reversed_ = false;
  Play();
}

void AnimationPlayerBase::PlayForward() {
  playing_ = true;
  CancelTimer();
  // Turning round makes the old start the new end and the current value the new start. The time is
  // mirrored too: after 50 of 200 ms, elapsed_time_ becomes 150, which leaves 50 ms for the way
  // back.
  if (reversed_) {
    std::swap(start_value_, end_value_);
    start_value_ = current_value_;
    elapsed_time_ = total_time_ - elapsed_time_;
    if (elapsed_time_ < 0) elapsed_time_ = 0;
  }
  reversed_ = false;
  Play();
  first_run_ = false;
}

void AnimationPlayerBase::PlayBackward() {
  playing_ = true;
  CancelTimer();
  if (!reversed_) {
    std::swap(start_value_, end_value_);
    start_value_ = current_value_;
    elapsed_time_ = total_time_ - elapsed_time_;
    if (elapsed_time_ < 0) elapsed_time_ = 0;
    // Before a first run the elapsed time is 0, so mirroring would give the full total and end the
    // run at once.
    if (first_run_) elapsed_time_ = 0;
  }
  reversed_ = true;
  Play();
  first_run_ = false;
}

void AnimationPlayerBase::Play() {
  LARGE_INTEGER now;
  ::QueryPerformanceFrequency(reinterpret_cast<LARGE_INTEGER*>(&frequency_));
  ::QueryPerformanceCounter(&now);
  start_counter_ = now.QuadPart;
  playing_ = true;
  // Also keeps the division below from dividing by zero.
  if (start_value_ == end_value_) {
    Finish();
    return;
  }
  timer_interval_ = total_time_ / std::abs(end_value_ - start_value_);
  if (timer_interval_ < 1) timer_interval_ = 1;
  OnTimerTick();
  if (!playing_) return;
  auto tick = ToWeakCallback([this]() { OnTimerTick(); });
  TimerManager::GetInstance()->AddTimer(timer_flag_.GetWeakFlag(), tick, timer_interval_, -1);
}

void AnimationPlayerBase::OnTimerTick() {
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  elapsed_time_ += static_cast<double>(now.QuadPart - start_counter_) * 1000 / frequency_;
  start_counter_ = now.QuadPart;

  int value = GetCurrentValue();
  if (play_callback_) {
    bool reached = (start_value_ < end_value_ && value >= end_value_) ||
                   (start_value_ > end_value_ && value <= end_value_);
    if (reached) {
      // Finish may run the completion callback, which may delete this player.
      int end = end_value_;
      current_value_ = end;
      PlayCallback step = play_callback_;
      step(end);
      Finish();
      return;
    }
    if (value != current_value_) play_callback_(value);
  }
  current_value_ = value;
}

void AnimationPlayerBase::Finish() {
  CancelTimer();
  // Cleared before the callback, which may start a new run or delete this player; no member is
  // touched after it.
  playing_ = false;
  if (complete_callback_) {
    CompleteCallback complete = complete_callback_;
    complete();
  }
}

void AnimationPlayer::ResetValues() {
  AnimationPlayerBase::ResetValues();
  speed_up_ratio_ = 0;
  slow_down_ratio_ = 0;
  speed_up_time_ = 0;
  uniform_time_ = 0;
  slow_down_time_ = 0;
  max_speed_ = 0;
  k1_ = 0;
  k2_ = 0;
  k3_ = 0;
  max_total_time_ = 1000000;
}

void AnimationPlayer::Play() {
  // The base class derives the timer interval from total_time_, so that has to be known first.
  ComputeMotion();
  AnimationPlayerBase::Play();
}

void AnimationPlayer::ComputeMotion() {
  const double a = speed_up_ratio_;
  const double e = slow_down_ratio_;
  const double distance = std::abs(end_value_ - start_value_);
  if (a == 0 && e == 0) {
    if (total_time_ == -1) {
      total_time_ = max_speed_ > 0 ? static_cast<int>(distance / max_speed_) : 0;
    } else if (total_time_ > 0) {
      max_speed_ = distance / total_time_;
    }
    uniform_time_ = total_time_;
    return;
  }

  bool time_given = total_time_ != -1;
  double c = 0;
  // Runs at most twice. With a total time given, the factors are fitted to it. Otherwise the time
  // follows from the factors, and one above max_total_time_ is cut to it and the factors fitted in
  // a second pass.
  for (;;) {
    if (time_given) {
      const double t = total_time_;
      const double g = 2 * (1 - a - e);
      if (a != 0) {
        k1_ = distance / ((g * a + a * a + e * a) * t * t);
      } else if (e != 0) {
        k2_ = -(distance / ((g * e + e * e + e * a) * t * t));
      }
    }
    if (k1_ != 0 && a != 0) {
      c = k1_ * a;
      // Makes the speed reach zero just as the slow-down ends.
      if (e != 0) k2_ = -c / e;
    } else {
      c = 0;
      if (k2_ != 0 && e != 0) {
        c = -(k2_ * e);
        if (a != 0) k1_ = -(k2_ * e) / a;
      }
    }
    if (time_given) break;
    // Distance covered per squared millisecond. With a 0, e 0.5 and k2_ -0.012, c is 0.006 and
    // this is 0.009, so 20 units take 47 ms.
    double denominator = 2 * (1 - a - e) * c + k1_ * a * a - k2_ * e * e;
    total_time_ = denominator > 0 ? static_cast<int>(std::sqrt(distance / denominator)) : 0;
    if (total_time_ <= max_total_time_) break;
    total_time_ = max_total_time_;
    time_given = true;
  }
  max_speed_ = k3_ = 2 * c * total_time_;
  speed_up_time_ = a * total_time_;
  slow_down_time_ = e * total_time_;
  uniform_time_ = total_time_ - a * total_time_ - e * total_time_;
}

int AnimationPlayer::GetCurrentValue() {
  const double t = elapsed_time_;
  // The truncation below can stop a unit short, so the exact end is returned here.
  if (t >= total_time_) return end_value_;
  double d;
  if (t <= speed_up_time_) {
    d = k1_ * t * t;
  } else if (t <= speed_up_time_ + uniform_time_) {
    d = (t - speed_up_time_) * max_speed_ + k1_ * speed_up_time_ * speed_up_time_;
  } else {
    double u = t - speed_up_time_ - uniform_time_;
    d = k1_ * speed_up_time_ * speed_up_time_ + max_speed_ * uniform_time_ + k2_ * u * u + k3_ * u;
  }
  int distance = static_cast<int>(d);
  return start_value_ < end_value_ ? start_value_ + distance : start_value_ - distance;
}

}  // namespace ui
