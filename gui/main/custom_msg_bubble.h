// One custom notification in the system-message list: who sent it (and to
// which team), when, and its text, marked when it was sent online only.
#ifndef GUI_MAIN_CUSTOM_MSG_BUBBLE_H_
#define GUI_MAIN_CUSTOM_MSG_BUBBLE_H_

#include <string>

#include "sdk/msg_records.h"
#include "ui/box/list_box.h"
#include "ui/control/label.h"

namespace ui {
class RichEdit;
}  // namespace ui

namespace vel_comp {

// The text a custom notification shows: the online-only mark, the words
// sent with it and the content of its attach (or the attach itself when
// it is not the composer's object).
std::wstring CustomNotificationText(const vel::IMMessage& msg);

class CustomMsgBubble : public ui::ListContainerElement {
 public:
  CustomMsgBubble() = default;
  ~CustomMsgBubble() override = default;

  // Fills the row from its layout and the message; the row must be in its
  // list already.
  void InitControl(const vel::IMMessage& msg);
  void InitInfo(const vel::IMMessage& msg);
  void SetMsgText(const std::wstring& text);

 private:
  void InstallOleCallback();

  ui::RichEdit* text_ = nullptr;
  ui::Label* time_ = nullptr;
  ui::Label* sender_name_ = nullptr;
  ui::Control* head_ = nullptr;
  std::string sender_;
  std::string receiver_;
  int session_type_ = 0;
};

}  // namespace vel_comp

#endif  // GUI_MAIN_CUSTOM_MSG_BUBBLE_H_
