// The bubble of a text message: the text with its emoticons in a read-only
// rich edit that turns addresses into links (see message_link.h). Also
// shows team notifications that read like text and the whiteboard record.
#ifndef GUI_SESSION_CONTROL_BUBBLES_BUBBLE_TEXT_H_
#define GUI_SESSION_CONTROL_BUBBLES_BUBBLE_TEXT_H_

#include "gui/session/control/bubbles/bubble_item.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {

class MsgBubbleText : public MsgBubbleItem {
 public:
  MsgBubbleText() = default;

  SIZE EstimateSize(SIZE available) override;
  void InitControl(bool on_right) override;
  void InitInfo(const vel::IMMessage& msg) override;
  // Copies the selection, or the whole text when nothing is selected.
  void OnMenuCopy() override;

 private:
  bool OnMenu(ui::EventArgs* args);

  ui::Box* text_box_ = nullptr;
  ui::RichEdit* text_ = nullptr;
  // The width the text was last measured for.
  LONG measured_width_ = -1;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_BUBBLE_TEXT_H_
