#include "app/sdk_startup.h"

#include "app/login/login_flow.h"
#include "app/modal_wnd/async_modal_runner.h"
#include "app/server_conf.h"
#include "gui/chatroom/chatroom_callback.h"
#include "gui/chatroom/meeting_frontpage.h"
#include "gui/contact_select/contact_select_form.h"
#include "gui/session/callback/session_callback.h"
#include "gui/profile_form/head_modify_form.h"
#include "gui/team_info/team_notify_form.h"
#include "gui/session/session_manager.h"
#include "module/audio/audio_manager.h"
#include "module/emoji/emoji_info.h"
#include "module/rts/rts_callback.h"
#include "module/service/callback/data_sync_callback.h"
#include "module/service/callback/team_callback.h"
#include "module/video/video_callback.h"
#include "sdk/chatroom.h"
#include "sdk/client.h"
#include "sdk/data_sync.h"
#include "sdk/doc_trans.h"
#include "sdk/http_tool.h"
#include "sdk/msglog.h"
#include "sdk/rts.h"
#include "sdk/sysmsg.h"
#include "sdk/talk.h"
#include "sdk/team.h"
#include "sdk/vchat.h"
#include "sdk/vos.h"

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
  // Received chat messages reach the session manager and its windows.
  vel_comp::SessionManager::InstallLinks();
  vel_chatroom::InitChatroomCallbacks();
  // Classroom commands sent as custom notifications go through the lobby.
  vel_comp::SetClassroomCommandHandler(&vel_chatroom::MeetingFrontpage::OnReceiveCustomNotification);
  // Team requests open their team's request window.
  vel_comp::TeamNotifyForm::InstallFactory();
  // The team window changes its head image in the head image editor.
  vel_comp::HeadModifyForm::InstallTeamIconEditor();
  // The team window's invite tile picks friends in the contact selection.
  vel_comp::ContactSelectForm::InstallInviteeChooser();
}

void RegisterGlobalSdkCallbacks() {
  // Paired with vel::VChat::Cleanup in CleanupSdk.
  vel::VChat::Init(std::string());
  vel_http::Init();
  vel::DataSync::RegCompleteCb(&vel_comp::OnDataSyncCompleteCallback);
  vel::Client::RegAutoReloginCb(&OnReLoginCallback);
  vel::Client::RegKickoutCb(&OnKickoutCallback);
  vel::Client::RegDisconnectCb(&OnDisconnectCallback);
  vel::Client::RegMultispotLoginNotifyCb(&OnMultispotLoginCallback);
  vel::Client::RegKickoutOtherClientCb(&OnKickoutOtherClientCallback);
  vel::Client::RegSyncMultiportPushConfigCb(&vel_comp::OnMultiportPushConfigResult);
  vel::Talk::RegAckCb(&TalkCallback::OnSendMsgCallback);
  vel::Talk::RegReceiveCb(&TalkCallback::OnReceiveMsgCallback);
  vel::Talk::RegRecallMsgCb(&TalkCallback::OnReceiveRecallMsgCallback);
  vel::Talk::RegReceiveMsgsCb(&TalkCallback::OnReceiveMsgsCallback);
  vel::MsgLog::RegStatusChangedCb(&TalkCallback::OnMsgStatusChangedCallback);
  vel::Team::RegTeamEventCb(&OnTeamEventCallback);
  vel::SysMsg::RegCustomNotificationAckCb(&TalkCallback::OnSendCustomSysmsgCallback);
  vel::SysMsg::RegSysmsgCb(&OnReceiveSysmsgCallback);
  vel::Vos::RegDownloadCb(&vel_comp::OnAttachmentDownloadResult);
  vel::VChat::SetVideoDataCb(true, &vel_comp::OnCaptureVideoDataCallback);
  vel::VChat::SetVideoDataCb(false, &vel_comp::OnReceiveVideoDataCallback);
  vel::VChat::SetCbFunc(&vel_comp::OnVChatEventCallback);
  vel_comp::RegisterRtsCallbacks();
  vel::DocTrans::RegNotifyCb(&vel_comp::OnDocTransNotify);
  // Last: the emoticon table, read once before any sign-in.
  vel_comp::emoji::LoadEmoji();
}

void CleanupSdk() {
  vel_comp::CleanupAudioModule();
  vel::VChat::Cleanup();
  vel::Client::Cleanup();
  AsyncModalRunnerManager::GetInstance()->CancelAll();
}
