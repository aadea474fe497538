// The client's entry point.
#include <windows.h>

#include "app/client_main.h"
#include "capture/chat_image_viewer.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous_instance, wchar_t* command_line,
                    int show_command) {
  // RunClient's result becomes the process exit code, so the viewer has to be installed before
  // that call.
  vel_comp::InstallChatImageViewer();
  return RunClient(command_line);
}
