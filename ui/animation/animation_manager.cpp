/*
 * Keeps at most one AnimationPlayer per animation type for a control and feeds the players' values
 * into its alpha, size or render offset. The SetFade methods only configure a player or remove it;
 * ShowWithAnimation and HideWithAnimation start the configured ones. Start values describe the
 * hidden state and end values the shown one, so hiding is the same animation played backward.
 */
#include "ui/animation/animation_manager.h"

#include "ui/core/control.h"

namespace ui {

namespace {

// The types that showing and hiding play. kAnimationHot is left out, so a hover fade neither
// starts with them nor delays hiding.
const AnimationType kShowHideTypes[] = {
    kAnimationAlpha,          kAnimationWidth,           kAnimationHeight,
    kAnimationInoutXFromLeft, kAnimationInoutXFromRight, kAnimationInoutYFromTop,
    kAnimationInoutYFromBottom};

// Only the two alpha fades run for a fixed time; size and slide animations get a speed-up factor
// instead.
const int kFadeMs = 250;
const double kSpeedUpRatio = 0.3;
const double kSlowDownRatio = 0.7;
const double kSizeSpeedUpFactor = 0.00084;
const double kSlideSpeedUpFactor = 0.006;

}  // namespace

// Null when the type was never set or was turned off. The player stays owned by players_.
AnimationPlayer* AnimationManager::GetAnimationPlayer(AnimationType type) const {
  auto it = players_.find(type);
  return it == players_.end() ? nullptr : it->second.get();
}

AnimationPlayer* AnimationManager::Create(AnimationType type) {
  AnimationPlayer* player = new AnimationPlayer();
  player->SetSpeedUpRatio(kSpeedUpRatio);
  player->SetSlowDownRatio(kSlowDownRatio);
  // Replaces and deletes an earlier player of this type, so pointers returned for it before become
  // invalid.
  players_[type].reset(player);
  return player;
}

AnimationPlayer* AnimationManager::SetFadeHot(bool on) {
  if (!on) {
    players_.erase(kAnimationHot);
    return nullptr;
  }
  AnimationPlayer* player = Create(kAnimationHot);
  player->SetStartValue(0);
  player->SetEndValue(255);
  player->SetTotalMillSeconds(kFadeMs);
  player->SetCallback(vbase::BindWeakMember(&Control::SetHotAlpha, control_, std::placeholders::_1));
  return player;
}

AnimationPlayer* AnimationManager::SetFadeAlpha(bool on) {
  if (!on) {
    players_.erase(kAnimationAlpha);
    // The fade may have left the control partly or fully transparent, and without a player nothing
    // would bring it back.
    control_->SetAlpha(255);
    control_->Invalidate();
    return nullptr;
  }
  AnimationPlayer* player = Create(kAnimationAlpha);
  player->SetStartValue(0);
  player->SetEndValue(255);
  player->SetTotalMillSeconds(kFadeMs);
  player->SetCallback(vbase::BindWeakMember(&Control::SetAlpha, control_, std::placeholders::_1));
  // Applies the start value at once; the control stays transparent until the player runs.
  control_->SetAlpha(0);
  control_->Invalidate();
  return player;
}

AnimationPlayer* AnimationManager::SetFadeWidth(bool on) {
  if (!on) {
    players_.erase(kAnimationWidth);
    return nullptr;
  }
  AnimationPlayer* player = Create(kAnimationWidth);
  // The huge bounds keep the estimate from being limited by available space. It is taken once, so
  // later content changes do not move the end value.
  SIZE size = control_->EstimateSize(SIZE{999999, 999999});
  player->SetStartValue(0);
  player->SetEndValue(size.cx);
  player->SetSpeedUpFactor(kSizeSpeedUpFactor);
  Control* control = control_;
  // SetFixedWidth is called with a second argument that the player does not supply, hence the
  // lambda; SetFixedHeight below is bound directly.
  player->SetCallback(control->ToWeakCallback(
      [control](int value) { control->SetFixedWidth(value, true); }));
  return player;
}

AnimationPlayer* AnimationManager::SetFadeHeight(bool on) {
  if (!on) {
    players_.erase(kAnimationHeight);
    return nullptr;
  }
  AnimationPlayer* player = Create(kAnimationHeight);
  SIZE size = control_->EstimateSize(SIZE{999999, 999999});
  player->SetStartValue(0);
  player->SetEndValue(size.cy);
  player->SetSpeedUpFactor(kSizeSpeedUpFactor);
  player->SetCallback(
      vbase::BindWeakMember(&Control::SetFixedHeight, control_, std::placeholders::_1));
  return player;
}

AnimationPlayer* AnimationManager::SetFadeInOutX(bool on, bool from_right) {
  AnimationType type = from_right ? kAnimationInoutXFromRight : kAnimationInoutXFromLeft;
  if (!on) {
    players_.erase(type);
    return nullptr;
  }
  AnimationPlayer* player = Create(type);
  int width = control_->EstimateSize(SIZE{999999, 999999}).cx;
  // An estimate of 0 would make the slide run from 0 to 0, with no movement.
  if (width < 1) width = 100;
  // With a width of 200 the offset runs from -200 to 0 when from_right is set, otherwise from 200
  // to 0.
  player->SetStartValue(from_right ? -width : width);
  player->SetEndValue(0);
  player->SetSpeedUpFactor(kSlideSpeedUpFactor);
  player->SetCallback(
      vbase::BindWeakMember(&Control::SetRenderOffsetX, control_, std::placeholders::_1));
  return player;
}

AnimationPlayer* AnimationManager::SetFadeInOutY(bool on, bool from_bottom) {
  AnimationType type = from_bottom ? kAnimationInoutYFromBottom : kAnimationInoutYFromTop;
  if (!on) {
    players_.erase(type);
    return nullptr;
  }
  AnimationPlayer* player = Create(type);
  int height = control_->EstimateSize(SIZE{999999, 999999}).cy;
  if (height < 1) height = 100;
  // An estimated height of 0 became 100 above, giving -100 to 0 with from_bottom and 100 to 0
  // without.
  player->SetStartValue(from_bottom ? -height : height);
  player->SetEndValue(0);
  player->SetSpeedUpFactor(kSlideSpeedUpFactor);
  player->SetCallback(
      vbase::BindWeakMember(&Control::SetRenderOffsetY, control_, std::placeholders::_1));
  return player;
}

// Drops the players only; the control keeps the alpha, size and offset it has at that moment.
void AnimationManager::Clear() { players_.clear(); }

void AnimationManager::ShowWithAnimation() {
  control_->SetVisible(true);
  for (AnimationType type : kShowHideTypes) {
    AnimationPlayer* player = GetAnimationPlayer(type);
    if (!player) continue;
    // Clears the hide step a previous HideWithAnimation left on the player, which would otherwise
    // hide the control at the end of showing.
    player->SetCompleteCallback(CompleteCallback());
    player->PlayForward();
  }
}

void AnimationManager::HideWithAnimation() {
  Control* control = control_;
  // Hiding is left to completion so that the control remains visible while the animation plays
  // backward.
  CompleteCallback hide = control->ToWeakCallback([control]() { control->SetVisible(false); });
  bool any = false;
  for (AnimationType type : kShowHideTypes) {
    AnimationPlayer* player = GetAnimationPlayer(type);
    if (!player) continue;
    any = true;
    player->SetCompleteCallback(hide);
    player->PlayBackward();
  }
  // With no player from the list, nothing would ever run the hide step, so the control is hidden
  // at once.
  if (!any) control_->SetVisible(false);
}

}  // namespace ui
