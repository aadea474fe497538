#include "app/sdk_startup.h"

#include "app/login/login_flow.h"
#include "app/modal_wnd/async_modal_runner.h"
#include "app/server_conf.h"
#include "module/audio/audio_manager.h"
#include "sdk/chatroom.h"
#include "sdk/client.h"
#include "sdk/http_tool.h"
#include "sdk/vchat.h"

namespace {

// The name of the SDK's data folder below the user's application-data folder.
const char kSdkDataFolderName[] = "Velmora";

}  // namespace

void InitSdk() {
  vel::SDKConfig config = BuildSdkConfig(LoadServerConfAttributes(GetServerConfPath()));
  config.database_encrypt_key = GetSdkDatabaseKey();
  // The libraries load from the system's search path, beside the executable.
  vel::Client::Init(GetAppKey(), kSdkDataFolderName, std::string(), config);
  vel_chatroom::ChatRoom::Init(std::string(), std::string());
  RegisterGlobalSdkCallbacks();
}

void RegisterGlobalSdkCallbacks() {
  vel_http::Init();
  vel::Client::RegAutoReloginCb(&OnReLoginCallback);
  vel::Client::RegKickoutCb(&OnKickoutCallback);
  vel::Client::RegDisconnectCb(&OnDisconnectCallback);
  vel::Client::RegMultispotLoginNotifyCb(&OnMultispotLoginCallback);
  vel::Client::RegKickoutOtherClientCb(&OnKickoutOtherClientCallback);
}

void CleanupSdk() {
  vel_comp::CleanupAudioModule();
  vel::VChat::Cleanup();
  vel::Client::Cleanup();
  AsyncModalRunnerManager::GetInstance()->CancelAll();
}
