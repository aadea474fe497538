// The dialog a student sees when the teacher grants the right to speak:
// microphone, camera and whiteboard input to switch on. It only collects the
// three choices and hands them to the classroom's callback.
#ifndef GUI_CHATROOM_SPEEK_MODE_FORM_H_
#define GUI_CHATROOM_SPEEK_MODE_FORM_H_

#include <functional>
#include <string>

#include "app/windows_manager/window_ex.h"
#include "ui/core/event_args.h"

namespace vel_chatroom {

class SpeekModeForm : public vel_comp::WindowEx {
 public:
  typedef std::function<void(bool audio, bool video, bool board)> SelectedCallback;
  static const wchar_t kClassName[];

  SpeekModeForm() = default;

  std::wstring GetWindowClassName() const override { return kClassName; }
  void InitWindow() override;
  std::wstring GetSkinFolder() override { return L"chatroom"; }
  std::wstring GetSkinFile() override { return L"speekmode_form.xml"; }
  std::wstring GetWindowId() const override { return kClassName; }

  virtual bool Notify(ui::EventArgs* event) { return false; }
  virtual bool OnClicked(ui::EventArgs* event);

  void SetSelectedCallback(const SelectedCallback& callback) { selected_callback_ = callback; }

  // The one dialog: reused when open, else created, centred and shown.
  static SpeekModeForm* ShowSingle();

 private:
  SelectedCallback selected_callback_;
};

}  // namespace vel_chatroom

#endif  // GUI_CHATROOM_SPEEK_MODE_FORM_H_
