/*
 * Reads the version number and flag from an XML file through TinyXML. It checks the document's
 * structure first and writes the outputs last.
 */
#include "base/file/app_version.h"

#include <stdio.h>

#include <tinyxml.h>

#include "base/file/file_util.h"
#include "base/util/string_number_conversions.h"
#include "base/util/unicode_conversion.h"

namespace {
const wchar_t kVersionFileName[] = L"app_ver.dll";
}  // namespace

bool ReadAppVersion(int& version, std::wstring& version_flag) {
  // The directory ends with a separator, so the name is appended directly. If the directory is
  // empty, the bare name is looked up in the current directory.
  return ReadAppVersionFile(vbase::GetCurrentModuleDirectory() + kVersionFileName, version,
                            version_flag);
}

bool ReadAppVersionFile(const std::wstring& path, int& version, std::wstring& version_flag) {
  TiXmlDocument document;
  {
    // The inner scope closes the file as soon as it is parsed.
    vbase::ScopedStdioFile file(_wfopen(path.c_str(), L"rb"));
    if (file.get() == nullptr) return false;
    if (!document.LoadFile(file.get())) return false;
  }
  const TiXmlElement* root = document.FirstChildElement();
  if (root == nullptr) return false;
  // Elements are found by position; their names are not checked.
  const TiXmlElement* version_element = root->FirstChildElement();
  if (version_element == nullptr) return false;

  const char* number = version_element->Attribute("version");
  const char* flag = version_element->Attribute("version_flag");
  // The parser's success flag is not consulted: " 42" still gives 42.
  int32_t parsed = 0;
  if (number != nullptr) vbase::ParseInt32(std::string(number), &parsed);
  version = parsed;
  version_flag = flag != nullptr ? vbase::UTF8ToUTF16(std::string(flag)) : std::wstring();
  return true;
}
