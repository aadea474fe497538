// The custom notification composer: a text sent as a custom system
// notification (not a chat message) to the peer of a one-to-one session or
// to a team, online only or kept for offline delivery. One window serves
// every session; opening it for another session retargets it.
#ifndef GUI_SESSION_CUSTOM_MSG_FORM_H_
#define GUI_SESSION_CUSTOM_MSG_FORM_H_

#include <string>

#include "app/windows_manager/window_ex.h"
#include "ui/control/check_box.h"
#include "ui/control/label.h"

namespace ui {
class EventArgs;
class RichEdit;
}  // namespace ui

namespace vel_comp {

// The notification's attach: {"id":"2","content":text}, compact.
std::string CustomNotificationAttach(const std::string& text);

class CustomMsgForm : public WindowEx {
 public:
  static const wchar_t kClassName[];  // "CustomMsgForm"

  // Brings the composer forward (or opens it) and points it at a session:
  // |session_type| 0 one-to-one, 1 team; |name| is the session's display
  // name.
  static CustomMsgForm* ShowCustomMsgForm(const std::string& receiver, int session_type, const std::wstring& name);

  CustomMsgForm() = default;
  ~CustomMsgForm() override = default;

  std::wstring GetWindowClassName() const override { return kClassName; }
  void InitWindow() override;
  std::wstring GetSkinFolder() override { return L"session"; }
  std::wstring GetSkinFile() override { return L"custom_msg_form.xml"; }
  std::wstring GetWindowId() const override { return kClassName; }

  void SetSession(const std::string& receiver, int session_type, const std::wstring& name);

 private:
  bool OnClicked(ui::EventArgs* event);

  std::string receiver_;
  int session_type_ = 0;
  ui::RichEdit* re_attach_ = nullptr;
  ui::RichEdit* re_apns_ = nullptr;
  ui::RichEdit* re_msg_ = nullptr;
  ui::Label* receiver_label_ = nullptr;
  ui::CheckBox* msg_mode_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_CUSTOM_MSG_FORM_H_
