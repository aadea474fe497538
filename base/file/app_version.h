// Reader of the version file "app_ver.dll" beside the executable: despite
// its extension an XML text whose root element's first child carries the
// attributes "version" (decimal) and "version_flag" (text).
#ifndef BASE_FILE_APP_VERSION_H_
#define BASE_FILE_APP_VERSION_H_

#include <string>

// False when the file is missing, is not XML or lacks the version element;
// the outputs then keep what the caller put in them. A missing "version"
// gives 0 and a missing "version_flag" an empty text.
bool ReadAppVersion(int& version, std::wstring& version_flag);
// The same for a version file at |path|.
bool ReadAppVersionFile(const std::wstring& path, int& version, std::wstring& version_flag);

#endif  // BASE_FILE_APP_VERSION_H_
