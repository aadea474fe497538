/*
 * Builds JSON replies, finds the classroom window, clicks on the desktop and puts test taps behind
 * the product's own message handlers. A board tap wraps the callback one session already has, so
 * that session's callbacks must be set first. A chat tap instead sits in a static variable which
 * two callbacks, registered once, read for each message.
 */
#include "app/test/driven/actions_support.h"

#include <list>

#include "app/test/driven/shared_clock.h"
#include "app/windows_manager/windows_manager.h"
#include "gui/chatroom/chatroom_form.h"
#include "gui/session/callback/session_callback.h"
#include "module/rts/rts_manager.h"
#include "sdk/talk.h"

namespace app_test {

Json::Value Failure(const std::string& error) {
  Json::Value reply;
  reply["ok"] = false;
  reply["error"] = error;
  return reply;
}

void ClickOnDesktop(POINT screen) {
  // SendInput alone would move only Wine's own cursor, which the X
  // server's next pointer event puts back.
  ::SetCursorPos(screen.x, screen.y);
  // Zeroed offsets and no move flag make both events act where SetCursorPos left the pointer.
  INPUT inputs[2] = {};
  inputs[0].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].type = INPUT_MOUSE;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ::SendInput(2, inputs, sizeof(INPUT));
}

Json::Value TimedNotesReply(const TimedNotes& notes) {
  Json::Value reply;
  reply["messages"] = Json::Value(Json::arrayValue);
  for (const auto& note : notes) {
    Json::Value entry;
    entry["text"] = note.first;
    entry["t"] = note.second;
    reply["messages"].append(entry);
  }
  return reply;
}

vel_chatroom::ChatroomForm* Classroom() {
  for (vel_comp::WindowEx* window : vel_comp::WindowsManager::GetAllChatroomForms()) {
    if (auto* form = dynamic_cast<vel_chatroom::ChatroomForm*>(window))
      return form;
  }
  return nullptr;
}

bool TapBoardMessages(const std::string& session, const BoardTap& tap) {
  vel_comp::RtsManager* manager = vel_comp::RtsManager::GetInstance();
  const vel_comp::RtsChannelCallbacks* callbacks = manager->FindChannelCallbacks(session);
  if (!callbacks)
    return false;
  // Working on a copy keeps the session's other callbacks as they are; only received_data is
  // replaced.
  vel_comp::RtsChannelCallbacks tapped = *callbacks;
  // Held by value, since the wrapper outlives this call and must still reach the earlier handler.
  const auto classroom = callbacks->received_data;
  tapped.received_data = [classroom, tap](const std::string& id, int channel_type,
                                          const std::string& account, const std::string& data) {
    if (classroom)
      classroom(id, channel_type, account, data);
    tap(account, data);
  };
  manager->SetChannelCallbacks(session, tapped);
  return true;
}

void TapReceivedMessages(const ReceivedTap& tap) {
  static ReceivedTap current;
  static bool registered = false;
  // Set before the early return, so a later call only swaps the tap; an empty one turns tapping
  // off.
  current = tap;
  if (registered) return;
  registered = true;
  vel::Talk::RegReceiveCb([](const vel::IMMessage& msg) {
    const double arrived = SharedClockMs();
    TalkCallback::OnReceiveMsgCallback(msg);
    if (current) current(msg, arrived);
  });
  vel::Talk::RegReceiveMsgsCb([](const std::list<vel::IMMessage>& msgs) {
    // Taken before the product's handler runs, so its work does not count; a batch of three
    // messages gives three taps with this same time.
    const double arrived = SharedClockMs();
    TalkCallback::OnReceiveMsgsCallback(msgs);
    for (const vel::IMMessage& msg : msgs) {
      if (current) current(msg, arrived);
    }
  });
}

}  // namespace app_test
