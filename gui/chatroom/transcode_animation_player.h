// Drives the transcoding bar of a document row. The service reports no
// progress while it converts, so the bar creeps towards its end (half of the
// remaining distance every 30 seconds) and, once the document is done, runs
// linearly to the end.
#ifndef GUI_CHATROOM_TRANSCODE_ANIMATION_PLAYER_H_
#define GUI_CHATROOM_TRANSCODE_ANIMATION_PLAYER_H_

#include "ui/animation/animation_player.h"

namespace vel_chatroom {

class TranscodeAnimationPlayer : public ui::AnimationPlayerBase {
 public:
  TranscodeAnimationPlayer() { ResetValues(); }

  void ResetValues() override;
  int GetCurrentValue() override;

  bool IsLinear() const { return linear_; }
  void SetLinear(bool linear) { linear_ = linear; }

 private:
  bool linear_ = false;
};

}  // namespace vel_chatroom

#endif  // GUI_CHATROOM_TRANSCODE_ANIMATION_PLAYER_H_
