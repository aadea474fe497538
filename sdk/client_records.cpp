/*
 * Converts between the client module's records and the JSON texts exchanged with vel.dll. The
 * builders fill a JSON tree and write it out as text. The result readers first demand a JSON
 * object, then copy member by member into the caller's record, so a refused text changes nothing.
 * Device lists go through one shared reader.
 */
#include "sdk/client_records.h"

#include "sdk/json_util.h"

namespace vel {

namespace {

// Appends the list element by element, so an empty list writes no key.
void AppendAddressList(const std::list<std::string>& addresses, Json::Value& object,
                       const char* key) {
  // JsonCpp creates the member as null on first access and append turns it into an array, so "a"
  // and "b" give ["a","b"] under the key.
  for (const std::string& address : addresses)
    object[key].append(address);
}

// Valid JSON is not enough: 5 or [1] parses but is refused, because the readers look members up by
// name.
bool ParseObjectText(const std::string& text, Json::Value& object) {
  return ParseJsonText(text, object) && object.isObject();
}

}  // namespace

std::string BuildClientInitJson(const std::string& app_key, const SDKConfig& config) {
  Json::Value root;
  // This reference stays valid while app_key and the server section are added, as JsonCpp keeps
  // object members in a map. The app key goes beside global_config, not into it.
  Json::Value& global = root["global_config"];
  global["db_encrypt_key"] = config.database_encrypt_key;
  global["preload_attach"] = config.preload_attach;
  global["preload_image_quality"] = config.preload_image_quality;
  global["preload_image_resize"] = config.preload_image_resize;
  global["sdk_log_level"] = config.sdk_log_level;
  global["sync_session_ack"] = config.sync_session_ack;
  global["login_retry_max_times"] = config.login_max_retry_times;
  root["app_key"] = app_key;
  // The flag decides, not the addresses: filled-in addresses are left out while it is false. When
  // it is true, empty lbs and vos_lbs strings are still written, whereas empty lists are omitted.
  if (config.use_private_server) {
    Json::Value& server = root["private_server_setting"];
    server["lbs"] = config.lbs_address;
    server["vos_lbs"] = config.vos_lbs_address;
    AppendAddressList(config.default_link_address, server, "default_link");
    AppendAddressList(config.default_vos_upload_address, server, "default_vos_upload");
    AppendAddressList(config.default_vos_download_address, server, "default_vos_download");
    AppendAddressList(config.default_vos_access_address, server, "default_vos_access");
    server["rsa_public_key_module"] = config.rsa_public_key_module;
    server["rsa_version"] = config.rsa_version;
  }
  return JsonValueToString(root);
}

bool ParseOtherClientsPres(const Json::Value& array, std::list<OtherClientPres>& clients) {
  if (!array.isArray())
    return false;
  for (const Json::Value& item : array) {
    OtherClientPres client;
    client.app_account = JsonAsString(JsonMember(item, "app_account"));
    // Read as unsigned and stored as signed with the same bits, so 4294967295 would become -1. The
    // other type, step and reason fields are read likewise.
    client.client_type = static_cast<int32_t>(JsonAsUInt32(JsonMember(item, "client_type")));
    client.client_os = JsonAsString(JsonMember(item, "client_os"));
    client.mac_address = JsonAsString(JsonMember(item, "mac"));
    client.device_id = JsonAsString(JsonMember(item, "device_id"));
    client.login_time = JsonAsInt64(JsonMember(item, "login_time"));
    clients.push_back(client);
  }
  return true;
}

bool ParseLoginRes(const std::string& text, LoginRes& result) {
  Json::Value object;
  if (!ParseObjectText(text, object))
    return false;
  result.res_code = VELResCode(JsonAsInt32(JsonMember(object, "err_code")));
  result.relogin = JsonAsBool(JsonMember(object, "relogin"));
  result.login_step = static_cast<int32_t>(JsonAsUInt32(JsonMember(object, "login_step")));
  // The result is ignored on purpose of the list being optional: without an array the other fields
  // still count and the list stays as it was.
  ParseOtherClientsPres(JsonMember(object, "other_clients_pres"), result.other_clients);
  // The record's default of true survives only when the text is refused; for an object this line
  // overwrites it.
  result.retrying = JsonAsBool(JsonMember(object, "retrying"));
  return true;
}

bool ParseKickoutRes(const std::string& text, KickoutRes& result) {
  Json::Value object;
  if (!ParseObjectText(text, object))
    return false;
  result.client_type = static_cast<int32_t>(JsonAsUInt32(JsonMember(object, "client_type")));
  result.kick_reason = static_cast<int32_t>(JsonAsUInt32(JsonMember(object, "reason_code")));
  return true;
}

bool ParseMultiSpotLoginRes(const std::string& text, MultiSpotLoginRes& result) {
  Json::Value object;
  if (!ParseObjectText(text, object))
    return false;
  // The key is matched letter by letter, so its spelling must stay as it is here and in the
  // header.
  result.notify_type =
      static_cast<int32_t>(JsonAsUInt32(JsonMember(object, "multi_spot_notiy_type")));
  ParseOtherClientsPres(JsonMember(object, "other_clients_pres"), result.other_clients);
  return true;
}

bool ParseKickOtherRes(const std::string& text, KickOtherRes& result) {
  Json::Value object;
  if (!ParseObjectText(text, object))
    return false;
  result.res_code = VELResCode(JsonAsInt32(JsonMember(object, "err_code")));
  JsonArrayToStringList(JsonMember(object, "device_ids"), result.device_ids);
  return true;
}

std::string BuildMultiportPushConfigJson(bool switch_on) {
  Json::Value object;
  object["switch_open"] = switch_on ? 1 : 2;
  return JsonValueToString(object);
}

bool ParseMultiportPushConfig(const std::string& text, bool& switch_on) {
  Json::Value object;
  if (!ParseObjectText(text, object))
    return false;
  // Any number other than 1 means off, so both 2 and 0 give false. On the early return the
  // caller's value is untouched, which is why DeliverPushConfig sets it to false beforehand.
  switch_on = JsonAsInt32(JsonMember(object, "switch_open")) == 1;
  return true;
}

}  // namespace vel
