// The small wait window shown while a new room is being created. It closes
// when the lobby ends the creation.
#ifndef GUI_CHATROOM_CREATE_SIGNAL_FORM_H_
#define GUI_CHATROOM_CREATE_SIGNAL_FORM_H_

#include <string>

#include "app/windows_manager/window_ex.h"
#include "ui/core/event_args.h"

namespace vel_chatroom {

class CreateSignalForm : public vel_comp::WindowEx {
 public:
  static const wchar_t kClassName[];

  CreateSignalForm() = default;

  std::wstring GetWindowClassName() const override { return kClassName; }
  void InitWindow() override;
  std::wstring GetSkinFolder() override { return L"chatroom"; }
  std::wstring GetSkinFile() override { return L"createsignal_form.xml"; }
  std::wstring GetWindowId() const override { return kClassName; }

  virtual bool Notify(ui::EventArgs* event) { return false; }
  virtual bool OnClicked(ui::EventArgs* event) { return false; }

  // The one wait window: activated when open, else created layered,
  // centred and shown.
  static void ShowSingle();
};

}  // namespace vel_chatroom

#endif  // GUI_CHATROOM_CREATE_SIGNAL_FORM_H_
