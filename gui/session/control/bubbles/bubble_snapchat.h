// The bubble of a burn-after-reading picture: a placeholder of the theme with
// "click to view"; a click fetches the real picture, shows it once in the
// viewer without saving, then deletes the message, its bubble and the
// downloaded file.
#ifndef GUI_SESSION_CONTROL_BUBBLES_BUBBLE_SNAPCHAT_H_
#define GUI_SESSION_CONTROL_BUBBLES_BUBBLE_SNAPCHAT_H_

#include <string>

#include "gui/session/control/bubbles/bubble_image.h"

namespace vel_comp {

class MsgBubbleSnapChat : public MsgBubbleImage {
 public:
  MsgBubbleSnapChat() = default;

  void InitInfo(const vel::IMMessage& msg) override;
  bool ViewImage() override;

  // The placeholder picture of a side in the current theme.
  static std::wstring PlaceholderPath(bool on_right);

 private:
  // Shows |path| once, then removes the message everywhere.
  void ViewOnceAndBurn(const std::wstring& path);

  std::wstring burn_path_;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_BUBBLE_SNAPCHAT_H_
