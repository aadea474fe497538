#ifndef UI_ANIMATION_ANIMATION_PLAYER_H_
#define UI_ANIMATION_ANIMATION_PLAYER_H_

#include <windows.h>

#include <functional>

#include "base/callback/weak_callback.h"

namespace ui {

typedef std::function<void(int)> PlayCallback;
typedef std::function<void()> CompleteCallback;

// Moves an integer from a start to an end value over time, calling the step
// callback with each new value; driven by the toolkit's timer.
class AnimationPlayerBase : public virtual vbase::SupportWeakCallback {
 public:
  AnimationPlayerBase();
  ~AnimationPlayerBase() override;

  virtual void ResetValues();
  // Stops a run, its timer included, and puts the values back through
  // ResetValues; no step or completion callback runs afterwards.
  void Reset();
  virtual void StartFromBeginning();
  virtual void PlayForward();
  virtual void PlayBackward();
  virtual void Play();
  virtual int GetCurrentValue() = 0;

  void SetStartValue(int value) { start_value_ = value; }
  int GetStartValue() const { return start_value_; }
  void SetEndValue(int value) { end_value_ = value; }
  int GetEndValue() const { return end_value_; }
  void SetTotalMillSeconds(int ms) { total_time_ = ms; }
  int GetTotalMillSeconds() const { return total_time_; }
  void SetElapsedMillSeconds(double ms) { elapsed_time_ = ms; }
  double GetElapsedMillSeconds() const { return elapsed_time_; }
  void SetCallback(const PlayCallback& callback) { play_callback_ = callback; }
  void SetCompleteCallback(const CompleteCallback& callback) { complete_callback_ = callback; }
  bool IsPlaying() const { return playing_; }
  bool IsFirstRun() const { return first_run_; }
  int GetCurrentReportedValue() const { return current_value_; }
  int GetTimerInterval() const { return timer_interval_; }

  void OnTimerTick();
  void Finish();

 protected:
  void CancelTimer() { timer_flag_.Cancel(); }

  bool first_run_ = true;
  PlayCallback play_callback_;
  CompleteCallback complete_callback_;
  int start_value_ = 0;
  int end_value_ = 0;
  int total_time_ = -1;
  double elapsed_time_ = 0;
  LONGLONG start_counter_ = 0;
  int current_value_ = 0;
  int timer_interval_ = 0;
  bool reversed_ = false;
  bool playing_ = false;
  LONGLONG frequency_ = 0;
  vbase::WeakCallbackFlag timer_flag_;
};

// A player with a speed-up, a uniform and a slow-down phase.
class AnimationPlayer : public AnimationPlayerBase {
 public:
  AnimationPlayer() { ResetValues(); }

  void ResetValues() override;
  void Play() override;
  int GetCurrentValue() override;

  void SetSpeedUpFactor(double factor) { k1_ = factor; }
  void SetSlowDownFactor(double factor) { k2_ = factor; }
  void SetSpeedUpRatio(double ratio) { speed_up_ratio_ = ratio; }
  void SetSlowDownRatio(double ratio) { slow_down_ratio_ = ratio; }
  void SetMaxTotalMillSeconds(int ms) { max_total_time_ = ms; }
  void SetLinearSpeed(double speed) { max_speed_ = speed; }
  // Works out the phases and the total time when it was not given.
  void ComputeMotion();

 private:
  double speed_up_ratio_ = 0;
  double slow_down_ratio_ = 0;
  double speed_up_time_ = 0;
  double uniform_time_ = 0;
  double slow_down_time_ = 0;
  double max_speed_ = 0;
  double k1_ = 0;
  double k2_ = 0;
  double k3_ = 0;
  int max_total_time_ = 1000000;
};

}  // namespace ui

#endif  // UI_ANIMATION_ANIMATION_PLAYER_H_
