// Named actions of the one-to-one call scenario tests. Calls start from the
// call buttons of a chat; answering, hanging up and switching are clicks on
// the call window. These report what the pixels cannot tell and shorten the
// waits.
//   call_timeouts  {"waiting", "answer", "connect", "end_short", "end_long"}
//                  in milliseconds; missing ones keep the product's values
//   call_state     the call window's status, end reason, kind, which
//                  picture is big, the window's size, the microphone's
//                  volume and its button's image ({"open": false} without a
//                  call window)
#include <string>

#include "app/test/driven/client_agent.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "gui/video/video_form.h"
#include "sdk/vchat.h"

namespace app_test {
namespace {

vel_comp::VideoForm* CallWindow() {
  return dynamic_cast<vel_comp::VideoForm*>(vel_comp::WindowsManager::GetInstance()->GetWindow(
      vel_comp::VideoChatWindow::kClassName, vel_comp::VideoChatWindow::kClassName));
}

AgentActionRegistration call_timeouts("call_timeouts", [](const Json::Value& args) {
  vel_comp::VideoForm::Timeouts timeouts;
  const auto take = [&args](const char* name, int* value) {
    if (args[name].isInt() && args[name].asInt() > 0) *value = args[name].asInt();
  };
  take("waiting", &timeouts.waiting);
  take("answer", &timeouts.answer);
  take("connect", &timeouts.connect);
  take("end_short", &timeouts.end_short);
  take("end_long", &timeouts.end_long);
  vel_comp::VideoForm::SetTimeoutsForTesting(timeouts);
  return Json::Value(Json::objectValue);
});

AgentActionRegistration call_state("call_state", [](const Json::Value&) {
  Json::Value reply;
  vel_comp::VideoForm* form = CallWindow();
  reply["open"] = form != nullptr;
  if (!form) return reply;
  reply["status"] = form->status();
  reply["end_reason"] = form->end_reason();
  reply["video"] = form->is_video();
  reply["peer_big"] = form->peer_big();
  reply["in_call"] = form->IsInCall();
  RECT rc = {};
  ::GetWindowRect(form->GetHWND(), &rc);
  reply["width"] = static_cast<int>(rc.right - rc.left);
  reply["height"] = static_cast<int>(rc.bottom - rc.top);
  reply["maximized"] = ::IsZoomed(form->GetHWND()) != FALSE;
  reply["microphone_volume"] = vel::VChat::GetAudioVolumn(true);
  if (ui::Control* microphone = form->FindControl(L"microphone"))
    reply["microphone_image"] = vbase::UTF16ToUTF8(microphone->GetStateImage(ui::kControlStateNormal));
  return reply;
});

}  // namespace
}  // namespace app_test
