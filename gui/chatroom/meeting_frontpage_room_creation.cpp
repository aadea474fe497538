// The lobby's road to a new room: the request to the application server,
// its reply, and the classroom of the new room through the audio/video room.
#include "gui/chatroom/meeting_frontpage.h"

#include <limits>

#include <json/json.h>

#include "app/login/login_session.h"
#include "app/modal_wnd/msgbox.h"
#include "app/server_conf.h"
#include "app/thread_ids.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "gui/chatroom/create_signal_form.h"
#include "sdk/http_tool.h"

namespace vel_chatroom {

namespace {

const char kCreateRoomPath[] = "/api/chatroom/create";
// Used when the server configuration names no address; it has no path, because CreateRoomUrl
// appends one.
const char kDefaultAppServerAddress[] = "http://127.0.0.1:37181";

}  // namespace

// Takes the first non-empty value: the room-creation setting, then the general one, then the
// built-in default. The path is appended to whichever wins, so a configured value has to be a base
// address without it.
std::string MeetingFrontpage::CreateRoomUrl() {
  std::string address = ReadServerConfValue("kVELChatRoomCreate");
  if (address.empty())
    address = ReadServerConfValue("kAppServerAddress");
  if (address.empty())
    address = kDefaultAppServerAddress;
  return address + kCreateRoomPath;
}

std::string MeetingFrontpage::BuildCreateRoomBody(const std::string& creator,
                                                  const std::string& name,
                                                  const std::string& announcement,
                                                  const std::string& ext) {
  Json::Value body(Json::objectValue);
  body["creator"] = creator;
  body["name"] = name;
  body["announcement"] = announcement;
  body["broadcasturl"] = "testurl";
  body["ext"] = ext;
  Json::StreamWriterBuilder builder;
  // An empty indentation makes the writer put the whole object on one line.
  builder["indentation"] = "";
  return Json::writeString(builder, body);
}

void MeetingFrontpage::CreateRoom(const std::string& name, const std::string& announcement,
                                  const std::string& ext) {
  if (!CanEnterRoom()) {
    ShowMsgBox(GetHWND(), L"已存在正在进行的会话", L"提示", L"确定", L"", MsgBoxCallback());
    return;
  }
  // Set before the request goes out, so that CanEnterRoom turns away a second call while the reply
  // is pending.
  room_creating_ = true;
  CreateSignalForm::ShowSingle();
  const std::string body =
      BuildCreateRoomBody(LoginSession::GetInstance()->GetAccount(), name, announcement, ext);
  // The reply arrives after this method has returned, so the callback is tied weakly to the lobby.
  auto completed = ToWeakCallback([this](bool success, int status, const std::string& reply) {
    OnCreateRoomResponse(success, status, reply);
  });
  vel_http::HttpRequest request(CreateRoomUrl(), body.data(), body.size(), completed);
  AddServiceHeaders(&request);
  request.Post();
}

// Gives an id only if the transport succeeded with status 200, the body is an object, its res is
// the number 200 and its msg a whole number. With res 200, a msg of 30801 gives 30801, while
// 30801.5, the text "30801" or a missing msg gives 0.
int64_t MeetingFrontpage::ParseCreateRoomReply(bool success, int http_status,
                                               const std::string& body) {
  if (!success || http_status != 200) {
    VLOG_ERR(L"Invoke get my room info error. Error code: {0}.") << http_status;
    return 0;
  }
  Json::Value reply;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // Looking up a member by name is an error on an array or a bare number, so those must be turned
  // away before res is read.
  if (!reader->parse(body.data(), body.data() + body.size(), &reply, &errors) ||
      !reply.isObject()) {
    return 0;
  }
  const Json::Value& res = reply["res"];
  if (!res.isIntegral() || res.asInt64() != 200) {
    // asString throws on an array or object, so such a res is logged as empty text.
    VLOG_ERR(L"Invoke get my room info error. Json rescode: {0}, {1}.")
        << (res.isConvertibleTo(Json::stringValue) ? res.asString() : std::string()) << body;
    return 0;
  }
  const Json::Value& msg = reply["msg"];
  if (msg.isInt64())
    return msg.asInt64();
  if (msg.isDouble()) {
    const double value = msg.asDouble();
    if (value == static_cast<double>(static_cast<int64_t>(value)) && value >= -9.2e18 &&
        value <= 9.2e18) {
      return static_cast<int64_t>(value);
    }
  }
  VLOG_ERR(L"Invoke get my room info error. Reason: Not an int64: {0}.") << body;
  return 0;
}

void MeetingFrontpage::OnCreateRoomResponse(bool success, int http_status,
                                            const std::string& body) {
  // On the HTTP tool's thread: parse and log here, act on the UI thread.
  const int64_t room_id = ParseCreateRoomReply(success, http_status, body);
  // The id is captured by value because body need not outlive this call. An id of 0 means that the
  // parser found none, so the creation ends there.
  vbase::ThreadManager::PostTask(kThreadUI, ToWeakCallback([this, room_id] {
                                   if (room_id != 0)
                                     CreateVChatRoom(room_id, kVChatCustomInfo);
                                   else
                                     OnCreateRoomEnd(0);
                                 }));
}

}  // namespace vel_chatroom
