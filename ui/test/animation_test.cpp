// Eased animation values, the show/hide players and the toolkit's timer.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/animation/animation_player.h"
#include "ui/animation/timer_manager.h"
#include "ui/core/box.h"
#include "ui/core/control.h"
#include "ui/test/test_util.h"

namespace {

// Checks eased animation values, the fades that show and hide controls, and the timer behind them.
// The value tests set the elapsed time by hand after ComputeMotion and need no clock, while the
// playing tests start a player and pump messages until its callbacks have run. The timer tests
// share one TimerManager, so each of them lets its timers run out or cancels them before it ends.
// MakeHotFade supplies a fade from 0 to 255 in 250 ms and calls ComputeMotion last, once range,
// time and ratios are set.
ui::AnimationPlayer MakeHotFade() {
  ui::AnimationPlayer player;
  player.SetStartValue(0);
  player.SetEndValue(255);
  player.SetTotalMillSeconds(250);
  player.SetSpeedUpRatio(0.3);
  player.SetSlowDownRatio(0.7);
  player.ComputeMotion();
  return player;
}

TEST(AnimationPlayer, HotFadeValuesOverTime) {
  struct Sample {
    double ms;
    int value;
  };
  // Speed rises for 0.3 of the time and falls for the other 0.7, peaking at 2 * 255 / 250 = 2.04
  // per ms at 75 ms. Half of 2.04 * 75 is 76.5, cut to 76. At 100 ms, 150 of the 175 ms of slowing
  // down remain: 255 - 1.02 / 175 * 150 * 150 = 123.9, cut to 123.
  const Sample kTable[] = {{0, 0},     {16, 3},    {50, 34},   {75, 76},   {100, 123},
                           {150, 196}, {200, 240}, {240, 254}, {250, 255}, {400, 255}};
  ui::AnimationPlayer player = MakeHotFade();
  for (const Sample& sample : kTable) {
    player.SetElapsedMillSeconds(sample.ms);
    EXPECT_EQ(player.GetCurrentValue(), sample.value) << sample.ms << " ms";
  }
  // Never above the end value on the way.
  for (int t = 0; t <= 260; ++t) {
    player.SetElapsedMillSeconds(t);
    EXPECT_LE(player.GetCurrentValue(), 255);
  }
}

TEST(AnimationPlayer, TotalTimeComputedFromSpeedUpFactor) {
  struct Case {
    int distance;
    double factor;
    int total_ms;
  };
  // With no total set, the expected times follow the square root of distance / (0.3 * factor), cut
  // to whole ms. For 100 and 0.006 that is 235.7, so 235; three times the distance takes 408, not
  // three times as long.
  const Case kCases[] = {{100, 0.00084, 629}, {100, 0.006, 235}, {300, 0.006, 408}};
  for (const Case& c : kCases) {
    ui::AnimationPlayer player;
    player.SetStartValue(0);
    player.SetEndValue(c.distance);
    player.SetSpeedUpRatio(0.3);
    player.SetSlowDownRatio(0.7);
    player.SetSpeedUpFactor(c.factor);
    player.ComputeMotion();
    EXPECT_EQ(player.GetTotalMillSeconds(), c.total_ms) << c.distance << " " << c.factor;
  }
}

TEST(AnimationPlayer, UniformMotion) {
  ui::AnimationPlayer player;
  player.SetStartValue(0);
  player.SetEndValue(50);
  player.SetTotalMillSeconds(100);
  player.ComputeMotion();
  player.SetElapsedMillSeconds(50);
  EXPECT_EQ(player.GetCurrentValue(), 25);
  // Downwards too.
  player.SetStartValue(50);
  player.SetEndValue(0);
  // The elapsed time is not set again: the 50 ms carry over into the new motion, which is then
  // also half way.
  player.ComputeMotion();
  EXPECT_EQ(player.GetCurrentValue(), 25);
}

TEST(AnimationPlayer, EqualStartAndEndFinishesAtOnce) {
  ui::AnimationPlayer player;
  int completions = 0;
  player.SetCallback([](int) {});
  player.SetCompleteCallback([&completions] { ++completions; });
  player.SetStartValue(0);
  player.SetEndValue(0);
  player.SetSpeedUpFactor(0.00084);
  player.SetSpeedUpRatio(0.3);
  player.SetSlowDownRatio(0.7);
  // There is no distance to cover, so completion has to be reported before PlayForward returns;
  // nothing here pumps messages that could deliver it later.
  player.PlayForward();
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(player.IsPlaying());
}

TEST(AnimationPlayer, PlaysOnTheTimerAndTurnsAroundHalfWay) {
  ui::AnimationPlayer player = MakeHotFade();
  std::vector<int> values;
  const DWORD ui_thread = ::GetCurrentThreadId();
  bool on_ui_thread = true;
  player.SetCallback([&](int value) {
    values.push_back(value);
    on_ui_thread = on_ui_thread && ::GetCurrentThreadId() == ui_thread;
  });
  player.PlayForward();
  // Which value is reached depends on when the ticks arrive, so the checks below compare with what
  // was reported, not with fixed numbers.
  ASSERT_TRUE(ui_test::PumpUntil([&] { return !values.empty() && values.back() >= 60; }));
  double ran = player.GetElapsedMillSeconds();
  int reached = player.GetCurrentReportedValue();
  player.PlayBackward();
  EXPECT_EQ(player.GetStartValue(), reached);
  EXPECT_EQ(player.GetEndValue(), 0);
  // Back takes as long as the way out had taken.
  EXPECT_NEAR(player.GetTotalMillSeconds() - player.GetElapsedMillSeconds(), ran, 20);
  ASSERT_TRUE(ui_test::PumpUntil([&] { return !player.IsPlaying(); }));
  EXPECT_EQ(values.back(), 0);
  EXPECT_TRUE(on_ui_thread);
  // A tick that leaves the value unchanged is not reported, so no two neighbours are equal, not
  // even across the turn.
  for (size_t i = 1; i < values.size(); ++i) EXPECT_NE(values[i], values[i - 1]);
}

TEST(AnimationManager, HideWithFadeWaitsForAlphaZero) {
  ui::Control control;
  control.SetAttribute(L"fadealpha", L"true");
  EXPECT_EQ(control.GetAlpha(), 0);
  control.SetFadeVisible(true);
  ASSERT_TRUE(ui_test::PumpUntil([&] { return control.GetAlpha() == 255; }));
  control.SetFadeVisible(false);
  // Hiding with a fade takes two steps: the control stays visible while its alpha runs down and is
  // hidden after that. Hidden at once, it would have nothing left to fade.
  EXPECT_TRUE(control.IsVisible());
  ASSERT_TRUE(ui_test::PumpUntil([&] { return !control.IsVisible(); }));
  EXPECT_EQ(control.GetAlpha(), 0);

  ui::Control plain;
  plain.SetFadeVisible(false);
  EXPECT_FALSE(plain.IsVisible());
}

TEST(AnimationManager, SlideFromLeftStartsHundredPixelsAwayForEmptyControl) {
  ui::Control control;
  // Automatic size without content gives no width to slide by, so the expected distance is the
  // fallback of 100.
  control.SetFixedWidth(ui::kSizeAuto);
  control.SetFixedHeight(ui::kSizeAuto);
  ui::AnimationPlayer* player = control.GetAnimationManager().SetFadeInOutX(true, false);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->GetStartValue(), 100);
  player = control.GetAnimationManager().SetFadeInOutX(true, true);
  EXPECT_EQ(player->GetStartValue(), -100);
  // Setting a hot colour switches the hot fade on; "fadehot" false removes it.
  control.SetAttribute(L"hotcolor", L"blue");
  EXPECT_TRUE(control.HasHotFade());
  control.SetAttribute(L"fadehot", L"false");
  EXPECT_FALSE(control.HasHotFade());
}

class TimerTest : public testing::Test {
 protected:
  ui::TimerManager* timers() { return ui::TimerManager::GetInstance(); }
};

TEST_F(TimerTest, RepeatCountsAndCancellation) {
  vbase::WeakCallbackFlag once_flag, thrice_flag, forever_flag, cancelled_flag;
  int once = 0, thrice = 0, forever = 0, cancelled = 0;
  const DWORD ui_thread = ::GetCurrentThreadId();
  bool on_ui_thread = true;
  auto count = [&](int* counter) {
    // The counter pointer is captured by value because the parameter is gone once count returns;
    // the other captures are locals of the test and outlive the callbacks' use of them.
    return [&, counter] {
      ++*counter;
      on_ui_thread = on_ui_thread && ::GetCurrentThreadId() == ui_thread;
    };
  };
  timers()->AddTimer(once_flag.GetWeakFlag(), count(&once), 10, 1);
  timers()->AddTimer(thrice_flag.GetWeakFlag(), count(&thrice), 10, 3);
  timers()->AddTimer(forever_flag.GetWeakFlag(), count(&forever), 10, -1);
  timers()->AddTimer(cancelled_flag.GetWeakFlag(), count(&cancelled), 40, 1);
  EXPECT_TRUE(timers()->HasMultimediaTimer());
  cancelled_flag.Cancel();
  ASSERT_TRUE(ui_test::PumpUntil([&] { return forever >= 5; }));
  forever_flag.Cancel();
  // Longer than the cancelled timer's 40 ms and eight periods of the others, so a surplus run
  // would show in the counts.
  ui_test::PumpFor(80);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(thrice, 3);
  EXPECT_EQ(cancelled, 0);
  int stopped_at = forever;
  ui_test::PumpFor(50);
  EXPECT_EQ(forever, stopped_at);
  EXPECT_TRUE(on_ui_thread);
  // Nothing left: the multimedia timer is gone.
  EXPECT_EQ(timers()->GetPendingCount(), 0u);
  EXPECT_FALSE(timers()->HasMultimediaTimer());
}

TEST_F(TimerTest, TimersDueInOnePollRunEarliestFirst) {
  vbase::WeakCallbackFlag flag;
  std::vector<int> order;
  // Far enough apart that starting the multimedia timer cannot swap them.
  timers()->AddTimer(flag.GetWeakFlag(), [&] { order.push_back(2); }, 150, 1);
  // Added second but due 100 ms earlier, so running in the order of adding would give {2, 1}.
  timers()->AddTimer(flag.GetWeakFlag(), [&] { order.push_back(1); }, 50, 1);
  ::Sleep(200);  // both are due before the next poll
  ASSERT_TRUE(ui_test::PumpUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// While only a far timer waits, nothing ticks each frame: the thread is
// woken once, when it is due. A near one added meanwhile brings the ticks
// back until it has run.
TEST_F(TimerTest, FarTimerWakesTheThreadOnceWhenDue) {
  vbase::WeakCallbackFlag flag;
  bool ran = false;
  const LONG ticks_before = timers()->GetTicks();
  timers()->AddTimer(flag.GetWeakFlag(), [&] { ran = true; }, 300, 1);
  EXPECT_TRUE(timers()->HasMultimediaTimer());
  EXPECT_FALSE(timers()->IsMinPeriodMode());
  // The wait is set to the time left, about 300 ms; the range leaves room for a millisecond
  // already gone and for rounding up.
  EXPECT_GE(timers()->GetTimerPeriod(), 299u);
  EXPECT_LE(timers()->GetTimerPeriod(), 302u);
  ASSERT_TRUE(ui_test::PumpUntil([&] { return ran; }));
  // One wake-up, and one more should it have come a little early.
  EXPECT_LE(timers()->GetTicks() - ticks_before, 2);
  EXPECT_FALSE(timers()->HasMultimediaTimer());

  bool far_ran = false, near_ran = false;
  timers()->AddTimer(flag.GetWeakFlag(), [&] { far_ran = true; }, 5000, 1);
  EXPECT_FALSE(timers()->IsMinPeriodMode());
  EXPECT_GT(timers()->GetTimerPeriod(), 4000u);
  EXPECT_LE(timers()->GetTimerPeriod(), 5002u);
  // A timer due in 10 ms cannot wait for the long wake-up, so the manager changes to its short
  // period while the far timer stays pending.
  timers()->AddTimer(flag.GetWeakFlag(), [&] { near_ran = true; }, 10, 1);
  EXPECT_TRUE(timers()->IsMinPeriodMode());
  ASSERT_TRUE(ui_test::PumpUntil([&] { return near_ran; }));
  // Waited for separately, since the period need not be back to the long one at the moment the
  // near callback runs.
  ASSERT_TRUE(ui_test::PumpUntil([&] { return !timers()->IsMinPeriodMode(); }));
  EXPECT_GT(timers()->GetTimerPeriod(), 4000u);
  EXPECT_LE(timers()->GetTimerPeriod(), 5002u);
  flag.Cancel();
  EXPECT_FALSE(far_ran);
}

// A UI thread busy for several ticks finds one wake-up of the timer queued,
// not one a tick: what is posted to it meanwhile is not held up behind them.
TEST_F(TimerTest, ABusyThreadFindsOneWakeUpQueuedHoweverManyTicksPassed) {
  vbase::WeakCallbackFlag flag;
  int runs = 0;
  timers()->AddTimer(flag.GetWeakFlag(), [&] { ++runs; }, 16, -1);
  ASSERT_TRUE(ui_test::WaitForTimerTicks(8));
  const UINT kMarker = WM_APP + 71;
  // Posted messages are taken out in order, so the wake-ups counted ahead of the marker were
  // queued before it.
  ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), kMarker, 0, 0));
  int wake_ups_ahead = 0;
  MSG msg;
  // GetMessageW returns 0 for WM_QUIT and -1 on failure, so either ends the loop too; the check of
  // msg.message afterwards tells these cases from the marker.
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != kMarker) {
    if (msg.hwnd == timers()->GetWindow() && msg.message == ui::TimerManager::kPollMessage) ++wake_ups_ahead;
    ::DispatchMessageW(&msg);
  }
  EXPECT_EQ(msg.message, kMarker);
  EXPECT_LE(wake_ups_ahead, 1);
  // The merged ticks still run the timer.
  ASSERT_TRUE(ui_test::PumpUntil([&] { return runs >= 3; }));
  flag.Cancel();
  // Waits until the cancelled timer has been dropped, so that the next test does not start with
  // the multimedia timer running.
  ASSERT_TRUE(ui_test::PumpUntil([&] { return !timers()->HasMultimediaTimer(); }));
}

}  // namespace
