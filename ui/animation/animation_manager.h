/*
 * Gives one control its set of animation players, at most one for each AnimationType, with calls
 * that switch single effects and calls that show or hide the control. The control is only pointed
 * to, and control_ stays null until Init is called.
 */
#ifndef UI_ANIMATION_ANIMATION_MANAGER_H_
#define UI_ANIMATION_ANIMATION_MANAGER_H_

#include <map>
#include <memory>

#include "ui/animation/animation_player.h"

namespace ui {

class Control;

enum AnimationType {
  kAnimationNone = 0,
  kAnimationAlpha = 1,
  kAnimationHeight = 2,
  kAnimationWidth = 3,
  kAnimationHot = 4,
  kAnimationInoutXFromLeft = 5,
  kAnimationInoutXFromRight = 6,
  kAnimationInoutYFromTop = 7,
  kAnimationInoutYFromBottom = 8,
};

// A control's animation players by type, and its show and hide animations.
class AnimationManager {
 public:
  void Init(Control* control) { control_ = control; }
  AnimationPlayer* GetAnimationPlayer(AnimationType type) const;
  AnimationPlayer* SetFadeHot(bool on);
  AnimationPlayer* SetFadeAlpha(bool on);
  AnimationPlayer* SetFadeWidth(bool on);
  AnimationPlayer* SetFadeHeight(bool on);
  AnimationPlayer* SetFadeInOutX(bool on, bool from_right);
  AnimationPlayer* SetFadeInOutY(bool on, bool from_right);
  void Clear();

  void ShowWithAnimation();
  void HideWithAnimation();

 private:
  AnimationPlayer* Create(AnimationType type);

  Control* control_ = nullptr;
  // Owns the players: erasing an entry deletes its player, whose destructor cancels its timer.
  std::map<AnimationType, std::unique_ptr<AnimationPlayer>> players_;
};

}  // namespace ui

#endif  // UI_ANIMATION_ANIMATION_MANAGER_H_
