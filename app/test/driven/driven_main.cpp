// The driven test client: the client itself with the test agent listening
// on its standard input, so that a test can operate it from another
// process.
#include <windows.h>

#include "app/client_main.h"
#include "app/test/driven/client_agent.h"
#include "capture/chat_image_viewer.h"
#include "gui/chatroom/meeting_frontpage.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous_instance, wchar_t* command_line,
                    int show_command) {
  app_test::StartClientAgent();
  vel_comp::InstallChatImageViewer();
  // No file manager opens from a driven client: the folder that the lobby's
  // menu hands to the shell shows in the client's log instead.
  vel_chatroom::MeetingFrontpage::SetFolderShellForTesting([](const std::wstring&) { return true; });
  return RunClient(command_line);
}
