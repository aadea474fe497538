// The SDK start-up registers its process-wide callbacks in a fixed order.
// The stand-in libraries write down each registration they receive (see
// localcloud/libs/common/registration_record.h); this test starts the SDK
// as the program does and compares what they saw.
#include "app/sdk_startup.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/server_conf.h"
#include "app/test/app_test_support.h"
#include "sdk/chatroom.h"

namespace {

// The registrations of the start-up, in order, as the libraries name them.
// Each subsystem adds its step here, at its place, when it lands. Not seen
// by the libraries, and so not listed: loading the emoticon table (the last
// step of the global callbacks).
const std::vector<std::string> kExpectedOrder = {
    "vel_vchat_init",                                // audio/video module
    "vel_http_init",                                 // HTTP tool library
    "vel_data_sync_reg_complete_cb",                 // data sync (teams)
    "vel_client_reg_auto_relogin_cb",                // login flow ...
    "vel_client_reg_kickout_cb",
    "vel_client_reg_disconnect_cb",
    "vel_client_reg_multispot_login_notify_cb",
    "vel_client_reg_kickout_other_client_cb",        // ... login flow
    "vel_client_reg_sync_multiport_push_config_cb",  // profile window
    "vel_talk_reg_ack_cb",                           // messages: sending ...
    "vel_talk_reg_receive_cb",                       // receiving
    "vel_talk_reg_recall_msg_cb",                    // recalls
    "vel_talk_reg_receive_msgs_cb",                  // batches
    "vel_msglog_reg_status_changed_cb",              // ... read receipts
    "vel_team_reg_team_event_cb",                    // team events
    "vel_sysmsg_reg_custom_notification_ack_cb",     // custom notification acks
    "vel_sysmsg_reg_sysmsg_cb",                      // system messages
    "vel_vos_reg_download_cb",                       // attachment downloads
    "vel_vchat_set_video_data_cb",                   // captured frames
    "vel_vchat_set_video_data_cb",                   // received frames
    "vel_vchat_set_cb_func",                         // video manager events
    "vel_rts_set_start_notify_cb_func",              // whiteboard sessions ...
    "vel_rts_set_ack_notify_cb_func",
    "vel_rts_set_sync_ack_notify_cb_func",
    "vel_rts_set_connect_notify_cb_func",
    "vel_rts_set_member_change_cb_func",
    "vel_rts_set_hangup_notify_cb_func",
    "vel_rts_set_control_notify_cb_func",
    "vel_rts_set_rec_data_cb_func",                  // ... whiteboard sessions
    "vel_doctrans_reg_notify_cb",                    // document transcoding
    // After the global callbacks (and the unseen emoticon table): InitSdk's
    // own last step, the classroom's chat-room callbacks.
    "vel_chatroom_reg_receive_msg_cb",
    "vel_chatroom_reg_send_msg_ack_cb",
    "vel_chatroom_reg_enter_cb",
    "vel_chatroom_reg_exit_cb",
    "vel_chatroom_reg_receive_notification_cb",
    "vel_chatroom_reg_link_condition_cb",
};

std::vector<std::string> ReadLines(const std::wstring& path) {
  std::istringstream text(app_test::ReadTextFile(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);)
    lines.push_back(line);
  return lines;
}

TEST(SdkStartupOrderTest, GlobalCallbacksAreRegisteredInTheirOrder) {
  app_test::TempFolder folder;
  const std::wstring record = folder.path() + L"registrations.txt";
  // No settings file: every setting takes its default.
  SetServerConfPathForTesting(folder.path() + L"server_conf.txt");
  ASSERT_TRUE(::SetEnvironmentVariableW(L"VELCLOUD_REGISTRATION_RECORD", record.c_str()));

  InitSdk();
  const std::vector<std::string> seen = ReadLines(record);

  ::SetEnvironmentVariableW(L"VELCLOUD_REGISTRATION_RECORD", nullptr);
  vel_chatroom::ChatRoom::Cleanup();
  CleanupSdk();
  SetServerConfPathForTesting(L"");
  EXPECT_EQ(kExpectedOrder, seen);
}

}  // namespace
