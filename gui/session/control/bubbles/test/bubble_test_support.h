// A chat list in a window of its own, with the product's skins: bubbles are
// built into it as the session box builds them, and the tests click, read
// marks and read pixels back. Bubble notices that reach the list are kept.
#ifndef GUI_SESSION_CONTROL_BUBBLES_TEST_BUBBLE_TEST_SUPPORT_H_
#define GUI_SESSION_CONTROL_BUBBLES_TEST_BUBBLE_TEST_SUPPORT_H_

#include <windows.h>

#include <string>
#include <vector>

#include "app/windows_manager/window_ex.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "gui/session/control/bubbles/bubble_notice.h"
#include "sdk/msg_records.h"
#include "ui/box/list_box.h"

namespace bubble_test {

const char kSelf[] = "bubble-self";
const char kPeer[] = "bubble-peer";

struct Notice {
  std::wstring bubble;  // the bubble's name: its client message id
  int code = -1;
};

// The session box stand-in: a list "msg_list" that fills the window.
class ChatHost : public vel_comp::WindowEx {
 public:
  std::wstring GetWindowClassName() const override { return L"BubbleChatHost"; }
  std::wstring GetWindowId() const override { return L"BubbleChatHost"; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override;
  void InitWindow() override;
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

  ui::ListBox* list = nullptr;
  std::vector<Notice> notices;
  std::vector<std::wstring> links;
};

// A message of |kind| between the user and the peer; |own| sends it.
vel::IMMessage MakeMessage(int type, bool own, const std::string& id, const std::string& body = "");

// Builds |bubble| for |msg| into the host's list as the session box does
// (row skin by side, add, InitControl, InitInfo, session, time); UI thread.
vel_comp::MsgBubbleItem* AddBubbleOf(ChatHost* host, vel_comp::MsgBubbleItem* bubble,
                                     const vel::IMMessage& msg, bool on_right, bool show_time);
template <typename T>
T* AddBubble(ChatHost* host, const vel::IMMessage& msg, bool on_right, bool show_time = false) {
  return static_cast<T*>(AddBubbleOf(host, new T(), msg, on_right, show_time));
}
vel_comp::MsgBubbleNotice* AddNotice(ChatHost* host, const vel::IMMessage& msg, bool fixed_text);

// Test window life: created shown (without activation) at 100,100.
ChatHost* OpenHost(int width, int height);
void CloseHost(ChatHost* host);
// Lays the window out and paints it; on the UI thread.
void PaintNow(ChatHost* host);
// The control's rectangle in window coordinates (the list's scroll offset
// applied); on the UI thread.
RECT OnScreen(ChatHost* host, ui::Control* control);
// A left click at the middle of |control|, sent as mouse messages.
void ClickOn(ChatHost* host, ui::Control* control);
// The visible controls of |names| inside |row|.
std::vector<std::wstring> VisibleOf(ui::Control* row, const std::vector<std::wstring>& names);
// The colour of the client pixel (0xRRGGBB) after a paint.
DWORD PixelAt(ChatHost* host, int x, int y);

// Starts the misc thread (id 2) once for the program; its system thread id.
DWORD EnsureMiscThread();

// The status marks of a row.
const std::vector<std::wstring>& StatusMarkNames();

}  // namespace bubble_test

#endif  // GUI_SESSION_CONTROL_BUBBLES_TEST_BUBBLE_TEST_SUPPORT_H_
