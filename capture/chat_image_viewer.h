// Lets the chat's picture bubbles open their pictures in the image viewer.
// The client's entry points call it once, on the thread that becomes the UI
// thread, before the UI starts.
#ifndef CAPTURE_CHAT_IMAGE_VIEWER_H_
#define CAPTURE_CHAT_IMAGE_VIEWER_H_

namespace vel_comp {

void InstallChatImageViewer();

}  // namespace vel_comp

#endif  // CAPTURE_CHAT_IMAGE_VIEWER_H_
