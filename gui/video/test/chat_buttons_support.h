// What the call and whiteboard tests between client processes share to
// start from the chats, as users do: the driven client opens its chat with
// this program's user and writes (a first chat has no user path), and this
// program clicks the buttons of the chat window that the message opened.
#ifndef GUI_VIDEO_TEST_CHAT_BUTTONS_SUPPORT_H_
#define GUI_VIDEO_TEST_CHAT_BUTTONS_SUPPORT_H_

#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <string>

#include "app/test/driven/remote_client.h"

namespace chat_buttons {

// |client| opens its chat with |me| by name and writes |text| with Return;
// true once this program's chat with |peer| (the client's account) shows a
// message. From the test's thread.
bool RemoteGreets(app_test::RemoteClient* client, const std::string& me, const std::string& peer,
                  const std::wstring& text);

// Clicks |button| of this program's chat with |peer| where it shows, after
// bringing its window up without activating it (a chat that a message
// opened is minimised); false without such a visible button. From the
// test's thread.
bool ClickChatButton(const std::string& peer, const wchar_t* button);

}  // namespace chat_buttons

#endif  // GUI_VIDEO_TEST_CHAT_BUTTONS_SUPPORT_H_
