// What the driven client's named actions share: their failure reply, the
// reply of timed benchmark notes, the classroom window of the client, a
// tap on the board messages that classroom receives, and (paint_watch.h) a
// watch on a window's paints.
#ifndef APP_TEST_DRIVEN_ACTIONS_SUPPORT_H_
#define APP_TEST_DRIVEN_ACTIONS_SUPPORT_H_

#include <windows.h>

#include <json/json.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/test/driven/paint_watch.h"

namespace vel {
struct IMMessage;
}  // namespace vel

namespace vel_chatroom {
class ChatroomForm;
}  // namespace vel_chatroom

namespace app_test {

// {"ok": false, "error": |error|}
Json::Value Failure(const std::string& error);

// Texts a benchmark watch noted with the shared clock's time of each.
using TimedNotes = std::vector<std::pair<std::string, double>>;

// {"messages": [{"text", "t"}...]} of |notes|, in order.
Json::Value TimedNotesReply(const TimedNotes& notes);

// The client's classroom window, or null.
vel_chatroom::ChatroomForm* Classroom();

// From now on |tap| sees every board message of |session| once the
// classroom has handled it (on the UI thread). False when the session has
// no callbacks to add it to.
using BoardTap = std::function<void(const std::string& account, const std::string& data)>;
bool TapBoardMessages(const std::string& session, const BoardTap& tap);

// From now on |tap| sees each received chat message (one by one, and each
// of a batch) once the product's handlers are done with it, with the
// shared clock's time at which it reached them. One tap: a later one
// replaces it.
using ReceivedTap = std::function<void(const vel::IMMessage& msg, double arrived)>;
void TapReceivedMessages(const ReceivedTap& tap);

// The user's left click at the screen point |screen|: the desktop's pointer
// moves there (the X server's with it) and the button goes down and up as
// real input, which the system delivers, activating the window under it,
// once the UI thread reads its messages.
void ClickOnDesktop(POINT screen);

}  // namespace app_test

#endif  // APP_TEST_DRIVEN_ACTIONS_SUPPORT_H_
