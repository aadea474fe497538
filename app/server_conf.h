// The settings file "server_conf.txt" beside the executable: an XML
// document whose first element carries every setting as an attribute. The
// file is read only, and parsed again on every read; a missing or broken
// file reads as one without attributes, so every setting takes its default.
#ifndef APP_SERVER_CONF_H_
#define APP_SERVER_CONF_H_

#include <map>
#include <string>

#include "sdk/client_records.h"

// Attribute name -> value (both UTF-8).
typedef std::map<std::string, std::string> ServerConfAttributes;

// The full path of the settings file.
std::wstring GetServerConfPath();
// Lets a test read another file; an empty path restores the real one.
void SetServerConfPathForTesting(const std::wstring& path);

// The attributes of the first element of the file at |path|; empty when the
// file is missing, unreadable, not well-formed or has no element.
ServerConfAttributes LoadServerConfAttributes(const std::wstring& path);

// The text of one attribute of the settings file; empty when absent.
std::string ReadServerConfValue(const std::string& name);

// The SDK application key: "kAppKey" when present and non-empty, else the
// deployment's default key.
std::string GetAppKey();
// The key of the SDK's local databases ("kVELDbEncryptKey").
std::string GetSdkDatabaseKey();
// The page codec key of the login database ("kLoginDbKey").
std::string GetLoginDatabaseKey();
// The key that encrypts passwords stored in the login database
// ("kLoginPasswordKey").
std::string GetLoginPasswordKey();

// Fills the SDK's start-up record from the settings: server addresses, RSA
// settings, log level and preload options. The private-server settings are
// switched on when any address (the download address alone excepted) or an
// RSA setting is present.
vel::SDKConfig BuildSdkConfig(const ServerConfAttributes& attributes);

// "kVELSDKLogLevel" into |log_level| and "LimitFileSize" into
// |file_size_limit| (megabytes), each only when present.
void ReadServerConfLogSettings(int* log_level, int* file_size_limit);

// The settings' integer reading: leading white space and a sign, then the
// leading digits (0 when none), saturated at the 32-bit limits.
int ParseServerConfInt(const std::string& text);

#endif  // APP_SERVER_CONF_H_
