// Named actions of the chat scenario tests. The client opens a chat when a
// message arrives or from a card, which is reached from a chat: a first
// chat, and an advanced team's chat, have no user path, so a test opens
// one by name; everything else is typed and clicked in the session window.
// The state action reports what the pixels cannot tell.
//   session_open   {"id": session id, "type": 0 or 1}: opens the session
//   session_state  {"id": session id}: whether its box is open, its title,
//                  its messages in list order (client id, sender, body,
//                  type, the status mark shown, top and bottom in the list's
//                  content), the list's scroll position and height, and
//                  whether its window is in front
//   session_front  {"id": session id}: brings the session's window to the
//                  front, as the user's click on its taskbar button does
#include <string>
#include <utility>
#include <vector>

#include "app/test/driven/actions_support.h"
#include "app/test/driven/client_agent.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "gui/session/merge_item.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/session_manager.h"
#include "sdk/talk.h"
#include "ui/core/window.h"
#include "ui/richedit/rich_edit.h"

namespace app_test {
namespace {

std::string MarkOf(vel_comp::MsgBubbleItem* bubble) {
  for (const wchar_t* mark : {L"status_sending", L"status_resend", L"status_send_failed", L"status_receipt"}) {
    ui::Control* control = bubble->GetWindow()->FindSubControl(bubble, mark);
    if (control && control->IsVisible()) return vbase::UTF16ToUTF8(mark + 7);
  }
  return std::string();
}

AgentActionRegistration session_open("session_open", [](const Json::Value& args) {
  Json::Value reply;
  const std::string id = args["id"].asString();
  reply["ok"] = !id.empty() && vel_comp::SessionManager::GetInstance()->OpenSessionBox(args["type"].asInt(), false,
                                                                                     id) != nullptr;
  if (!reply["ok"].asBool()) reply["error"] = "the session did not open";
  return reply;
});

AgentActionRegistration session_front("session_front", [](const Json::Value& args) {
  Json::Value reply;
  vel_comp::SessionBox* box = vel_comp::SessionManager::GetInstance()->FindSessionBox(args["id"].asString());
  if (!box || !box->session_form()) {
    reply["ok"] = false;
    reply["error"] = "no such session";
    return reply;
  }
  box->session_form()->ActiveSessionBox(box->GetSessionId());
  ::SetForegroundWindow(box->session_form()->GetHWND());
  box->OnActivate();
  reply["foreground"] = ::GetForegroundWindow() == box->session_form()->GetHWND();
  return reply;
});

AgentActionRegistration session_state("session_state", [](const Json::Value& args) {
  Json::Value reply;
  vel_comp::SessionBox* box = vel_comp::SessionManager::GetInstance()->FindSessionBox(args["id"].asString());
  reply["open"] = box != nullptr;
  if (!box) return reply;
  reply["title"] = vbase::UTF16ToUTF8(box->GetTitleName());
  Json::Value messages(Json::arrayValue);
  const RECT list_rc = box->msg_list()->GetPos();
  for (vel_comp::MsgBubbleItem* bubble : box->bubbles_in_order()) {
    Json::Value m;
    m["id"] = bubble->GetMessageRecord().client_msg_id;
    m["from"] = bubble->GetMessageRecord().sender_accid;
    m["body"] = bubble->GetMessageRecord().content;
    m["type"] = bubble->GetMessageRecord().type;
    m["mark"] = MarkOf(bubble);
    m["top"] = static_cast<int>(bubble->GetPos().top - list_rc.top);
    m["bottom"] = static_cast<int>(bubble->GetPos().bottom - list_rc.top);
    messages.append(m);
  }
  reply["messages"] = messages;
  reply["scroll_y"] = static_cast<int>(box->msg_list()->GetScrollPos().cy);
  reply["list_height"] = static_cast<int>(list_rc.bottom - list_rc.top);
  vel_comp::SessionForm* form = box->session_form();
  reply["active"] = form && form->active_box() == box;
  reply["foreground"] = form && ::GetForegroundWindow() == form->GetHWND();
  return reply;
});

}  // namespace
}  // namespace app_test
