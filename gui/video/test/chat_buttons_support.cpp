/*
 * Lets a driven client open a conversation and then clicks a button in this program's side of it.
 * RemoteGreets goes first: it returns once the message has produced a chat box here, and
 * ClickChatButton returns false without that box and its form.
 */
#include "gui/video/test/chat_buttons_support.h"

#include "app/test/app_test_support.h"
#include "app/test/login_test_support.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/test/session_test_support.h"

namespace chat_buttons {

bool RemoteGreets(app_test::RemoteClient* client, const std::string& me, const std::string& peer,
                  const std::wstring& text) {
  const app_test::RemoteWindow& chats = vel_comp::session_test::kRemoteSession;
  Json::Value open;
  open["id"] = me;
  open["type"] = 0;
  if (!client->Action("session_open", open)["ok"].asBool()) return false;
  // Typing needs the chat window, so its appearance is awaited first.
  if (!app_test::RemoteClient::WaitUntil([&] { return client->HasWindow(chats); })) return false;
  if (!client->Type(chats, L"input_edit", text) || !client->Key(chats, L"input_edit", VK_RETURN)) return false;
  return app_test::WaitOnUiThreadUntil([&] {
    vel_comp::SessionBox* box = vel_comp::session_test::Box(peer);
    return box && !box->bubbles_in_order().empty();
  });
}

bool ClickChatButton(const std::string& peer, const wchar_t* button) {
  bool clicked = false;
  app_test::RunOnUiThread([&] {
    vel_comp::SessionForm* form = vel_comp::session_test::Form();
    vel_comp::SessionBox* box = vel_comp::session_test::Box(peer);
    if (!form || !box) return;
    // A minimised window is restored and then painted synchronously, before the button is looked
    // up and clicked.
    if (::IsIconic(form->GetHWND())) ::ShowWindow(form->GetHWND(), SW_SHOWNOACTIVATE);
    ::RedrawWindow(form->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // Searching inside the box keeps a button of the same name in another chat from being hit.
    ui::Control* control = form->FindSubControl(box, button);
    clicked = control && control->IsVisible() && app_test::ClickOnUiThread(form, control);
  });
  return clicked;
}

}  // namespace chat_buttons
