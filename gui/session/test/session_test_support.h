// What the chat window tests share: signing this process in with the
// message handlers registered as start-up registers them, and reading and
// typing into this process's session windows (UI thread, unless noted).
#ifndef GUI_SESSION_TEST_SESSION_TEST_SUPPORT_H_
#define GUI_SESSION_TEST_SESSION_TEST_SUPPORT_H_

#include <string>
#include <vector>

#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h
#include "app/test/driven/remote_client.h"
#include "sdk/msg_records.h"

namespace ui {
class Control;
}  // namespace ui

namespace vel_comp {

class MsgBubbleItem;
class SessionBox;
class SessionForm;

namespace session_test {

// Starts the binding against the local service and signs |account| of
// |lesson| in; the account id, empty on failure. From the test's thread.
std::string SignInForChat(const std::string& account, const std::string& lesson);
// Signs out and removes the account's data folder. From the test's thread.
void SignOut(const std::string& account);
// Closes every session window and message box without prompts. From the
// test's thread.
void CloseSessionWindows();

// The session window of this process, null for none.
SessionForm* Form();
SessionBox* Box(const std::string& session_id);
// The status mark a bubble shows: "sending", "resend", "send_failed",
// "receipt", "" for none, "gone" without a bubble.
std::string MarkOf(MsgBubbleItem* bubble);
std::string TextOf(MsgBubbleItem* bubble);
// The text of the label |name| inside |root|, "<none>" without one.
std::wstring LabelOf(ui::Control* root, const wchar_t* name);
// Names of the message list's rows, top to bottom.
std::vector<std::wstring> Rows(SessionBox* box);
// Types |text| into the active box's input and presses Return.
void TypeAndReturn(SessionForm* form, const std::wstring& text);
// A left-button drag in the window's client area, in four moves.
void DragIn(HWND hwnd, POINT from, POINT to);
// One page of the local history. From the test's thread.
std::vector<vel::IMMessage> LocalHistory(const std::string& id, int session_type);
// The session window of a driven client, as its requests name it.
inline const app_test::RemoteWindow kRemoteSession{L"SesssionForm", L"SesssionForm"};
// What a driven client's chat with |session| shows (its "session_state").
inline Json::Value RemoteState(app_test::RemoteClient* client, const std::string& session) {
  Json::Value args;
  args["id"] = session;
  return client->Action("session_state", args);
}

// A driven client's user brings its chat with |session| forward with a
// click on the chat ("session_front"): true once its window is in front
// with that chat shown, which reads it.
inline bool BringRemoteChatForward(app_test::RemoteClient* client, const std::string& session) {
  Json::Value args;
  args["id"] = session;
  if (!client->Action("session_front", args)["ok"].asBool()) return false;
  return app_test::RemoteClient::WaitUntil([&] {
    const Json::Value state = RemoteState(client, session);
    return state["foreground"].asBool() && state["active"].asBool();
  });
}

// The text of the message box that is open on the UI thread, empty for none.
std::wstring MsgBoxText();
// Clicks the named button ("btn_yes", "btn_no") of that message box.
void AnswerMsgBox(const wchar_t* button);

}  // namespace session_test
}  // namespace vel_comp

#endif  // GUI_SESSION_TEST_SESSION_TEST_SUPPORT_H_
