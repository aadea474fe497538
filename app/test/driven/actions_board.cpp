// Named actions of the classroom board's scenario tests. What a user sees
// of the board is read with captures; these report what the pixels cannot
// tell: how the board commands arrived (one message or several, from whom)
// and on which member's layer they were drawn. Nothing here draws or sends;
// drawing is a mouse drag on "my_board" as a user makes it.
//   board_watch     from now on keeps a copy of every board message the
//                   classroom receives (and forgets earlier ones)
//   board_received  those messages: sender, size, number of commands, the
//                   text (its start and end when long)
//   board_state     the board session, the layers with their operations
//                   and the shown document page
#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "app/test/driven/actions_support.h"
#include "app/test/driven/client_agent.h"
#include "gui/chatroom/chatroom_form.h"
#include "gui/video/board_layer_control.h"
#include "ui/core/box.h"

namespace app_test {
namespace {

const size_t kWholeTextChars = 4096;  // longer messages are reported by their ends
const size_t kEndChars = 64;

struct BoardMessage {
  std::string sender;
  std::string data;
};

std::vector<BoardMessage>& Received() {
  static std::vector<BoardMessage> messages;
  return messages;
}

// The session whose callbacks carry the tap.
std::string& TappedSession() {
  static std::string session;
  return session;
}

Json::Value LayerValue(const ui::BoardLayerControl* layer) {
  Json::Value value(Json::objectValue);
  const std::list<ui::MultiBoardOpInfo> ops = layer->GetAllDrawOps();
  value["ops"] = static_cast<Json::UInt>(ops.size());
  Json::Value colors(Json::arrayValue);
  std::vector<uint32_t> seen;
  for (const ui::MultiBoardOpInfo& op : ops) {
    const uint32_t color = static_cast<uint32_t>(op.color) & 0xFFFFFF;
    if (std::find(seen.begin(), seen.end(), color) == seen.end()) {
      seen.push_back(color);
      colors.append(color);
    }
  }
  value["colors"] = colors;
  return value;
}

AgentActionRegistration board_watch("board_watch", [](const Json::Value&) {
  vel_chatroom::ChatroomForm* form = Classroom();
  if (!form || form->board_session_id().empty())
    return Failure("the board is not joined");
  const std::string session = form->board_session_id();
  Received().clear();
  Json::Value reply;
  reply["session"] = session;
  if (TappedSession() == session)
    return reply;
  if (!TapBoardMessages(session, [](const std::string& account, const std::string& data) {
        Received().push_back(BoardMessage{account, data});
      }))
    return Failure("the board session has no callbacks");
  TappedSession() = session;
  return reply;
});

AgentActionRegistration board_received("board_received", [](const Json::Value&) {
  Json::Value reply;
  reply["messages"] = Json::Value(Json::arrayValue);
  for (const BoardMessage& message : Received()) {
    Json::Value entry;
    entry["from"] = message.sender;
    entry["size"] = static_cast<Json::UInt>(message.data.size());
    entry["commands"] =
        static_cast<Json::UInt>(std::count(message.data.begin(), message.data.end(), ';'));
    if (message.data.size() <= kWholeTextChars) {
      entry["text"] = message.data;
    } else {
      entry["head"] = message.data.substr(0, kEndChars);
      entry["tail"] = message.data.substr(message.data.size() - kEndChars);
    }
    reply["messages"].append(entry);
  }
  return reply;
});

AgentActionRegistration board_state("board_state", [](const Json::Value&) {
  vel_chatroom::ChatroomForm* form = Classroom();
  if (!form)
    return Failure("no classroom");
  Json::Value reply;
  reply["joined"] = form->board_joined();
  reply["session"] = form->board_session_id();
  reply["speaker"] = form->is_speaker();
  auto* own = dynamic_cast<ui::BoardLayerControl*>(form->FindControl(L"my_board"));
  if (!own)
    return Failure("no own layer");
  reply["own"] = LayerValue(own);
  auto* box = dynamic_cast<ui::Box*>(own->GetParent());
  const int own_index = box ? box->GetItemIndex(own) : -1;
  reply["members"] = Json::Value(Json::objectValue);
  for (const auto& board : form->member_boards()) {
    auto* layer = dynamic_cast<ui::BoardLayerControl*>(board.second);
    if (!layer)
      continue;
    Json::Value value = LayerValue(layer);
    value["below_own"] =
        box && box->GetItemIndex(layer) >= 0 && box->GetItemIndex(layer) < own_index;
    reply["members"][board.first] = value;
  }
  reply["doc_id"] = form->current_doc().id;
  reply["page"] = form->current_page();
  reply["page_count"] = static_cast<int>(form->current_doc().page_num);
  return reply;
});

}  // namespace
}  // namespace app_test
