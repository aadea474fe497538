// The lobby: the window a successful login opens. It shows the lesson and
// its room, who is signed in and in which role, and lets the user log off
// (the program starts again at the login window) or quit.
#ifndef APP_LOBBY_MEETING_FRONTPAGE_H_
#define APP_LOBBY_MEETING_FRONTPAGE_H_

#include <string>

#include "app/windows_manager/window_ex.h"

namespace ui {
struct EventArgs;
}  // namespace ui

namespace vel_chatroom {

class MeetingFrontpage : public vel_comp::WindowEx {
 public:
  static const wchar_t kClassName[];

  MeetingFrontpage() = default;
  ~MeetingFrontpage() override = default;

  std::wstring GetWindowClassName() const override { return kClassName; }
  std::wstring GetWindowId() const override { return kClassName; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  std::wstring GetSkinFolder() override { return L"chatroom"; }
  std::wstring GetSkinFile() override { return L"meeting_frontpage.xml"; }
  void InitWindow() override;
  // Closing the lobby quits the program.
  LRESULT OnClose(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;

  // Logs off: the program relaunches at the login window with the account
  // filled in.
  void LogOff();

 private:
  bool OnClicked(ui::EventArgs* event);
  void SetLabelText(const wchar_t* name, const std::wstring& text);
};

}  // namespace vel_chatroom

#endif  // APP_LOBBY_MEETING_FRONTPAGE_H_
