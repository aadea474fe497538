// The tool functions of "vel.dll": application-data folders, digests and
// identifiers.
#pragma once

#include <string>

namespace localcloud {

// "<local application data>\<app data dir>\", created when missing.
std::string LocalAppDataDir(const std::string& app_data_dir);
// The account's folder below it, created when missing. An account that
// could step out of that folder (separators, "..", drive letters) yields "".
std::string UserAppDataDir(const std::string& app_data_dir, const std::string& account);
std::string Md5Hex(const std::string& data);
// "" when the file cannot be read.
std::string FileMd5Hex(const std::string& utf8_path);
// A random (version 4) UUID in lower case.
std::string NewUuid();

}  // namespace localcloud
