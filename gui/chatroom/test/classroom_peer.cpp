/*
 * Plays a class member beside the program under test, and starts and stops that program. Peer
 * calls its library through functions looked up by name, and the event callbacks write JSON
 * records into the shared inbox notes, each tagged with a kind. The waiting methods search notes
 * for the record they need, so a listener has to be registered before the event happens.
 * SetHeadImage waits on promises instead.
 */
#include "gui/chatroom/test/classroom_peer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>

#include "app/app_paths.h"
#include "app/login/login_flow_backend.h"
#include "app/test/app_test_support.h"
#include "app/windows_manager/windows_manager.h"
#include "localcloud/libs/include/localcloud/vel_talk_api.h"
#include "localcloud/libs/include/localcloud/vel_user_api.h"
#include "localcloud/libs/include/localcloud/vel_vos_api.h"
#include "localcloud/libs/include/localcloud/vel_vchat_api.h"
#include "sdk/chatroom.h"
#include "sdk/sysmsg_records.h"

namespace vel_chatroom {
namespace classroom_test {

using localcloud::testing::Inbox;
using localcloud::testing::Service;

namespace {

// The content is parsed here so that WaitForNotification can look inside it by key. The inbox
// comes back as the const user_data given at registration, hence the const_cast.
void VEL_CALL OnSysmsg(const char* content, const char*, const void* user_data) {
  Json::Value record(Json::objectValue);
  record["kind"] = "sysmsg";
  record["message"] = localcloud::testing::ParseText(content);
  static_cast<Inbox*>(const_cast<void*>(user_data))->Add(record);
}

void VEL_CALL OnRoomCreated(int code, int64_t, const char*, const void* user_data) {
  Json::Value record(Json::objectValue);
  record["kind"] = "vchat_room";
  record["code"] = code;
  static_cast<Inbox*>(const_cast<void*>(user_data))->Add(record);
}

void VEL_CALL OnCallEvent(int type, int64_t channel_id, int code, const char*, const void* user_data) {
  Json::Value record(Json::objectValue);
  record["kind"] = "call";
  record["type"] = type;
  record["channel_id"] = Json::Int64(channel_id);
  record["code"] = code;
  static_cast<Inbox*>(const_cast<void*>(user_data))->Add(record);
}

// An empty string stands for a failed upload, whether the code was not 200 or the url was null, so
// SetHeadImage has one thing to test.
void VEL_CALL OnUploaded(int code, const char* url, const char*, const void* user_data) {
  static_cast<std::promise<std::string>*>(const_cast<void*>(user_data))
      ->set_value(code == 200 && url ? url : "");
}

void VEL_CALL OnCardUpdated(int code, const char*, const void* user_data) {
  static_cast<std::promise<int>*>(const_cast<void*>(user_data))->set_value(code);
}

}  // namespace

// Asks once more after the last sleep, so done runs up to rounds + 1 times: 3 rounds give at most
// four checks over about 30 ms, and 0 rounds still check once.
bool WaitUntil(const std::function<bool()>& done, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    if (done())
      return true;
    ::Sleep(10);
  }
  return done();
}

void Step(int step) {
  std::fprintf(stderr, "[ step %d ]\n", step);
  std::fflush(stderr);
}

// The room id is written as a string, the command as a number: room 7 and command 3 give
// {"data":{"command":3,"room_id":"7"},"type":10}. A null uids leaves the key out, while an empty
// vector writes an empty array.
std::string Command(int64_t room_id, int command, const std::vector<std::string>* uids) {
  Json::Value envelope(Json::objectValue);
  envelope["type"] = 10;
  envelope["data"]["room_id"] = std::to_string(room_id);
  envelope["data"]["command"] = command;
  if (uids) {
    envelope["data"]["uids"] = Json::Value(Json::arrayValue);
    for (const std::string& uid : *uids)
      envelope["data"]["uids"].append(uid);
  }
  Json::FastWriter writer;
  std::string text = writer.write(envelope);
  // FastWriter ends its text with a newline, which is dropped here.
  text.pop_back();
  return text;
}

// The relay has to exist before the SDK starts, as the SDK is given its address. A failed ASSERT
// only returns from this function, so the caller has to check for it.
void StartProgram(std::unique_ptr<app_test::RecordingHttpRelay>* relay,
                  app_test::KeepAliveBackend* backend) {
  ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
  relay->reset(new app_test::RecordingHttpRelay(Service().http_host, Service().http_port));
  app_test::UseProgramSkins(false);
  app_test::RunOnUiThread([backend] { SetLoginFlowBackendForTesting(backend); });
  ASSERT_TRUE(app_test::StartSdkAgainstService((*relay)->base_address()));
}

// Windows go first and the UI thread is flushed after them, while the test's backend and the relay
// still exist. Only then is the backend reset and the relay ended.
void StopProgram(std::initializer_list<const wchar_t*> box_classes,
                 std::unique_ptr<app_test::RecordingHttpRelay>* relay) {
  const std::vector<const wchar_t*> names(box_classes);
  app_test::RunOnUiThread([&names] {
    for (vel_comp::WindowEx* window : vel_comp::WindowsManager::GetInstance()->GetAllWindows())
      ::DestroyWindow(window->GetHWND());
    for (const wchar_t* name : names) {
      for (HWND box : app_test::FindUiThreadWindows(name))
        ::DestroyWindow(box);
    }
  });
  app_test::FlushUiThread();
  app_test::RunOnUiThread([] { SetLoginFlowBackendForTesting(nullptr); });
  relay->reset();
}

Peer::Peer(const std::string& name, int64_t room_id) : room_id_(room_id), standin_(name) {}

bool Peer::Start(const std::string& account, const std::string& lesson, bool enter) {
  if (!standin_.Init(Service().link))
    return false;
  // Registered before the sign-in, so that messages delivered right after it are noted as well.
  // The decltype only supplies the function's type; the function itself is found by its name.
  standin_.Vel<decltype(&vel_sysmsg_reg_sysmsg_cb)>("vel_sysmsg_reg_sysmsg_cb")("", OnSysmsg, &notes);
  if (standin_.SignIn(account, lesson) != 200)
    return false;
  return !enter || standin_.EnterRoom(room_id_) == 200;
}

bool Peer::Enter() { return standin_.EnterRoom(room_id_) == 200; }

// Blocks twice in a row: up to 20 s for the upload, then up to 10 s for the card, which needs the
// uploaded address. A timeout, an empty address or a code other than 200 gives false.
bool Peer::SetHeadImage(const std::string& path) {
  std::promise<std::string> uploaded;
  standin_.Vel<decltype(&vel_vos_upload)>("vel_vos_upload")(path.c_str(), OnUploaded, &uploaded, nullptr, nullptr);
  std::future<std::string> url = uploaded.get_future();
  if (url.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    return false;
  const std::string address = url.get();
  if (address.empty())
    return false;
  Json::Value card(Json::objectValue);
  card["accid"] = standin_.account;
  card["icon"] = address;
  Json::FastWriter writer;
  std::promise<int> updated;
  standin_.Vel<decltype(&vel_user_update_my_user_name_card)>("vel_user_update_my_user_name_card")(
      writer.write(card).c_str(), "", OnCardUpdated, &updated);
  std::future<int> code = updated.get_future();
  return code.wait_for(std::chrono::seconds(10)) == std::future_status::ready && code.get() == 200;
}

void Peer::SendRoom(int msg_type, const std::string& attach) {
  const std::string msg =
      ChatRoom::CreateRoomMessage(msg_type, localcloud::testing::UniqueMessageId("peer"), attach, ChatRoomMessageSetting());
  standin_.Chatroom<decltype(&vel_chatroom_send_msg)>("vel_chatroom_send_msg")(room_id_, msg.c_str(), "");
}

void Peer::SendNotification(const std::string& to, const std::string& attach) {
  vel::SysMessage message;
  message.type = 100;
  message.receiver_accid = to;
  message.sender_accid = standin_.account;
  message.attach = attach;
  message.client_msg_id = localcloud::testing::UniqueMessageId("peer");
  message.msg_setting.need_push = 0;
  message.msg_setting.need_offline = 0;
  standin_.Vel<decltype(&vel_sysmsg_send_custom_notification)>("vel_sysmsg_send_custom_notification")(
      message.ToJsonString().c_str(), "");
}

void Peer::UpdateRoomExt(const std::string& ext) {
  ChatRoomInfo info;
  info.id = room_id_;
  info.creator_id = standin_.account;
  info.ext = ext;
  standin_.Chatroom<decltype(&vel_chatroom_update_room_info_async)>(
      "vel_chatroom_update_room_info_async")(room_id_, info.ToJsonString().c_str(), true,
                                             ext.c_str(), "", nullptr, nullptr);
}

void Peer::MuteRoom(bool muted) {
  // Only the mute flag: the room's other fields stay as they are.
  Json::Value info(Json::objectValue);
  info["mute_all"] = muted ? 1 : 0;
  Json::FastWriter writer;
  standin_.Chatroom<decltype(&vel_chatroom_update_room_info_async)>(
      "vel_chatroom_update_room_info_async")(room_id_, writer.write(info).c_str(), false, "", "",
                                             nullptr, nullptr);
}

void Peer::Exit() { standin_.Chatroom<decltype(&vel_chatroom_exit)>("vel_chatroom_exit")(room_id_, ""); }

int Peer::CreateVChatRoom() {
  standin_.Vel<decltype(&vel_vchat_init)>("vel_vchat_init")("");
  // Marks the end of the inbox before asking, so that the answer to an earlier request is not
  // taken for this one. Without an answer in time the result is -1.
  const size_t mark = notes.Size();
  standin_.Vel<decltype(&vel_vchat_create_room)>("vel_vchat_create_room")(
      std::to_string(room_id_).c_str(), "", "", OnRoomCreated, &notes);
  const Json::Value result = notes.WaitForKind("vchat_room", localcloud::testing::kEventWaitMs, mark);
  return result.isNull() ? -1 : result["code"].asInt();
}

void Peer::ListenForCalls() {
  standin_.Vel<decltype(&vel_vchat_init)>("vel_vchat_init")("");
  standin_.Vel<decltype(&vel_vchat_set_cb_func)>("vel_vchat_set_cb_func")(OnCallEvent, &notes);
}

// Needs ListenForCalls before the call rings, or there is no record to find. When none is found
// the && stops before the ack, so a null record's channel id is never sent.
bool Peer::AnswerCall(bool accept) {
  const int kInvitation = 2;
  const Json::Value rang =
      notes.WaitFor([&](const Json::Value& r) { return r["kind"] == "call" && r["type"] == kInvitation; });
  return !rang.isNull() && standin_.Vel<decltype(&vel_vchat_callee_ack)>("vel_vchat_callee_ack")(
                               rang["channel_id"].asInt64(), accept, "", nullptr);
}

// Records of other kinds have no message, which reads as an empty string here, so a non-empty
// attach passes over them.
Json::Value Peer::WaitForNotification(const std::string& attach) {
  return notes.WaitFor([&attach](const Json::Value& r) {
    return r["message"]["content"]["attach"].asString() == attach;
  });
}

}  // namespace classroom_test
}  // namespace vel_chatroom
