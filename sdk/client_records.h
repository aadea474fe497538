// Records of the client module: the start-up settings and the login,
// kick-out and multi-device results, with their JSON readers.
#ifndef SDK_CLIENT_RECORDS_H_
#define SDK_CLIENT_RECORDS_H_

#include <cstdint>
#include <list>
#include <string>

#include <json/json.h>

#include "sdk/sdk_defines.h"

namespace vel {

// Settings handed to vel::Client::Init.
struct SDKConfig {
  std::string database_encrypt_key;   // "db_encrypt_key"
  bool preload_attach = true;         // "preload_attach"
  int32_t preload_image_quality = -1; // "preload_image_quality"
  std::string preload_image_resize;   // "preload_image_resize"
  int32_t sdk_log_level = 5;          // "sdk_log_level"
  bool sync_session_ack = true;       // "sync_session_ack"
  int32_t login_max_retry_times = 0;  // "login_retry_max_times"

  // The private server's settings are written only when this is set.
  bool use_private_server = false;
  std::string lbs_address;                              // "lbs"
  std::string vos_lbs_address;                          // "vos_lbs"
  std::list<std::string> default_link_address;          // "default_link"
  std::list<std::string> default_vos_upload_address;    // "default_vos_upload"
  std::list<std::string> default_vos_download_address;  // "default_vos_download"
  std::list<std::string> default_vos_access_address;    // "default_vos_access"
  std::string rsa_public_key_module;                    // "rsa_public_key_module"
  int32_t rsa_version = 0;                              // "rsa_version"
};

// The JSON text that "vel_client_init" takes.
std::string BuildClientInitJson(const std::string& app_key, const SDKConfig& config);

// Another logged-in device of the same account.
struct OtherClientPres {
  std::string app_account;  // "app_account"
  int32_t client_type = 0;  // "client_type"
  std::string client_os;    // "client_os"
  std::string mac_address;  // "mac"
  std::string device_id;    // "device_id"
  int64_t login_time = 0;   // "login_time"
};

// Result of a login step or of an automatic relogin. Login is complete with
// code 200 at login step 3.
struct LoginRes {
  VELResCode res_code = VELResCode(0);            // "err_code"
  bool relogin = false;                           // "relogin"
  int32_t login_step = 0;                         // "login_step"
  std::list<OtherClientPres> other_clients;       // "other_clients_pres"
  bool retrying = true;                           // "retrying"
};

// This client was kicked out.
struct KickoutRes {
  int32_t client_type = 0;  // "client_type"
  int32_t kick_reason = 0;  // "reason_code"
};

// Other devices of the account logged in or out.
struct MultiSpotLoginRes {
  int32_t notify_type = 0;                   // "multi_spot_notiy_type"
  std::list<OtherClientPres> other_clients;  // "other_clients_pres"
};

// Result of kicking other devices.
struct KickOtherRes {
  VELResCode res_code = VELResCode(0);  // "err_code"
  std::list<std::string> device_ids;    // "device_ids"
};

// Appends one record per element; false, adding nothing, for a non-array.
bool ParseOtherClientsPres(const Json::Value& array, std::list<OtherClientPres>& clients);

// Each fills the record from a JSON object text and returns true; a text
// that is not a JSON object leaves the record as it is and returns false.
bool ParseLoginRes(const std::string& text, LoginRes& result);
bool ParseKickoutRes(const std::string& text, KickoutRes& result);
bool ParseMultiSpotLoginRes(const std::string& text, MultiSpotLoginRes& result);
bool ParseKickOtherRes(const std::string& text, KickOtherRes& result);

// The multi-device push setting: "switch_open" 1 is on, 2 off.
std::string BuildMultiportPushConfigJson(bool switch_on);
// False when the text is not a JSON object; on is "switch_open" equal to 1.
bool ParseMultiportPushConfig(const std::string& text, bool& switch_on);

}  // namespace vel

#endif  // SDK_CLIENT_RECORDS_H_
