// The bubble of a sticker message: one of the pictures of the sticker
// catalogs the program ships. A name that is not one shows nothing.
#ifndef GUI_SESSION_CONTROL_BUBBLES_BUBBLE_STICKER_H_
#define GUI_SESSION_CONTROL_BUBBLES_BUBBLE_STICKER_H_

#include <string>

#include "gui/session/control/bubbles/bubble_item.h"

namespace vel_comp {

class MsgBubbleSticker : public MsgBubbleItem {
 public:
  MsgBubbleSticker() = default;

  void InitControl(bool on_right) override;
  void InitInfo(const vel::IMMessage& msg) override;

  // The sticker's picture, empty when none is shown.
  std::wstring picture() const;

 private:
  ui::Box* sticker_box_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_BUBBLE_STICKER_H_
