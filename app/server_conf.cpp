/*
 * Turns the XML settings file into a map of attributes, and that map into keys, log settings and
 * the SDK's start-up record. The key getters go through ReadServerConfValue, which loads the map
 * itself, while BuildSdkConfig works on a map its caller has already loaded. The only state kept
 * between calls is the path override, which has no lock.
 */
#include "app/server_conf.h"

#include <stdio.h>

#include <tinyxml.h>

#include "app/app_paths.h"
#include "base/file/file_util.h"
#include "base/util/string_number_conversions.h"

namespace {

// Defaults of the deployment's keys; an installation that already holds data
// keeps the values that wrote it.
const char kDefaultAppKey[] = "5c087b90008701a19ce4b025058f3946";
const char kDefaultSdkDatabaseKey[] = "Kolvane";
const char kDefaultLoginDatabaseKey[] = "3f9a1c7e5b2d4086a1e7c3f5b9d20648";
const char kDefaultLoginPasswordKey[] = "7d24bde895850535019fe29d818e674f";

// The static is built on first use and handed out by reference, so the setter assigns straight
// into it. Set the override before other threads read settings.
std::wstring& ServerConfPathOverride() {
  static std::wstring path;
  return path;
}

// The attribute's value, or |fallback| when it is absent or empty.
std::string ReadNonEmptyValue(const std::string& name, const char* fallback) {
  // A missing attribute and an empty one both arrive here as an empty string, so a single test
  // covers both.
  std::string value = ReadServerConfValue(name);
  return value.empty() ? std::string(fallback) : value;
}

// The pointer leads into the caller's map and holds only while that entry exists. Null means
// absent; a present but empty value gives a pointer to an empty string, a difference
// BuildSdkConfig depends on.
const std::string* FindAttribute(const ServerConfAttributes& attributes, const char* name) {
  auto it = attributes.find(name);
  return it == attributes.end() ? nullptr : &it->second;
}

}  // namespace

std::wstring GetServerConfPath() {
  const std::wstring& path = ServerConfPathOverride();
  return path.empty() ? GetAppDirectory() + L"server_conf.txt" : path;
}

void SetServerConfPathForTesting(const std::wstring& path) { ServerConfPathOverride() = path; }

ServerConfAttributes LoadServerConfAttributes(const std::wstring& path) {
  ServerConfAttributes attributes;
  // TinyXML's overload for a path takes narrow characters, so the file is opened here by its wide
  // path and passed on as a FILE*.
  vbase::ScopedStdioFile file(_wfopen(path.c_str(), L"rb"));
  if (!file.get())
    return attributes;
  TiXmlDocument document;
  if (!document.LoadFile(file.get()))
    return attributes;
  const TiXmlElement* root = document.RootElement();
  if (!root)
    return attributes;
  for (const TiXmlAttribute* attribute = root->FirstAttribute(); attribute;
       attribute = attribute->Next()) {
    attributes[attribute->Name()] = attribute->Value();
  }
  return attributes;
}

std::string ReadServerConfValue(const std::string& name) {
  ServerConfAttributes attributes = LoadServerConfAttributes(GetServerConfPath());
  const std::string* value = FindAttribute(attributes, name.c_str());
  return value ? *value : std::string();
}

std::string GetAppKey() { return ReadNonEmptyValue("kAppKey", kDefaultAppKey); }

std::string GetSdkDatabaseKey() {
  return ReadNonEmptyValue("kVELDbEncryptKey", kDefaultSdkDatabaseKey);
}

std::string GetLoginDatabaseKey() {
  return ReadNonEmptyValue("kLoginDbKey", kDefaultLoginDatabaseKey);
}

std::string GetLoginPasswordKey() {
  return ReadNonEmptyValue("kLoginPasswordKey", kDefaultLoginPasswordKey);
}

int ParseServerConfInt(const std::string& text) {
  // The parse result is not checked: by the header's rule "12abc" gives 12 and "abc" gives 0.
  int32_t value = 0;
  vbase::ParseInt32(text, &value);
  return value;
}

vel::SDKConfig BuildSdkConfig(const ServerConfAttributes& attributes) {
  vel::SDKConfig config;
  bool private_server = false;
  // Presence decides, not content: kVELLbsAddress="" empties lbs_address and still marks a private
  // server. An absent attribute leaves the field as SDKConfig's constructor set it.
  auto text = [&](const char* name, std::string* field, bool marks_private) {
    if (const std::string* value = FindAttribute(attributes, name)) {
      *field = *value;
      private_server = private_server || marks_private;
    }
  };
  auto single_entry = [&](const char* name, std::list<std::string>* field, bool marks_private) {
    if (const std::string* value = FindAttribute(attributes, name)) {
      // The whole value becomes one list entry; it is not split at separators.
      field->push_back(*value);
      private_server = private_server || marks_private;
    }
  };
  auto number = [&](const char* name, int32_t* field, bool marks_private) {
    if (const std::string* value = FindAttribute(attributes, name)) {
      *field = ParseServerConfInt(*value);
      private_server = private_server || marks_private;
    }
  };

  text("kVELLbsAddress", &config.lbs_address, true);
  text("kVELVosLbsAddress", &config.vos_lbs_address, true);
  text("kVELRsaPublicKeyModule", &config.rsa_public_key_module, true);
  single_entry("kVELDefaultLinkAddress", &config.default_link_address, true);
  single_entry("kVELDefaultVosUploadAddress", &config.default_vos_upload_address, true);
  // The download address alone does not make a private server.
  single_entry("kVELDefaultVosDownloadAddress", &config.default_vos_download_address, false);
  single_entry("kVELDefaultVosAccessAddress", &config.default_vos_access_address, true);
  number("kVELRsaVersion", &config.rsa_version, true);
  number("kVELSDKLogLevel", &config.sdk_log_level, false);
  number("kVELPreloadImageQuality", &config.preload_image_quality, false);
  text("kVELPreloadImageResize", &config.preload_image_resize, false);
  // Set after all the reads, since any of them may raise the flag. With only kVELSDKLogLevel
  // present it stays false; adding kVELRsaVersion="0" makes it true.
  config.use_private_server = private_server;
  return config;
}

void ReadServerConfLogSettings(int* log_level, int* file_size_limit) {
  // One load serves both settings. Callers must set their defaults beforehand, as an absent
  // attribute leaves its output untouched.
  ServerConfAttributes attributes = LoadServerConfAttributes(GetServerConfPath());
  if (const std::string* value = FindAttribute(attributes, "kVELSDKLogLevel"))
    *log_level = ParseServerConfInt(*value);
  if (const std::string* value = FindAttribute(attributes, "LimitFileSize"))
    *file_size_limit = ParseServerConfInt(*value);
}
