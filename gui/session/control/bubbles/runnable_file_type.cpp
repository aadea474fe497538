/*
 * Judges from a path's name alone whether opening it could run something; the file is not read and
 * need not exist. The path is cut down to the extension Windows would act on, which is then put to
 * the system's own check and to a fixed list. A match in either is enough.
 */
#include "gui/session/control/bubbles/runnable_file_type.h"

#include <windows.h>
#include <shlwapi.h>

#include <set>

#include "base/util/string_util.h"

namespace vel_comp {

namespace {

// Types that run, install, mount or open scripts when opened, after
// Windows' own list of dangerous types.
const std::set<std::wstring>& RunnableExtensions() {
  // Entries must be lower-case and without the dot, the form IsRunnableFileType looks up; one
  // written otherwise would never match.
  static const std::set<std::wstring> extensions = {
      L"ade", L"adp", L"app", L"appcontent-ms", L"application", L"appinstaller", L"appref-ms", L"appx",
      L"appxbundle", L"asp", L"aspx", L"asx", L"bas", L"bat", L"bgi", L"cer", L"chm", L"cmd", L"cnt", L"com",
      L"cpl", L"crt", L"csh", L"der", L"diagcab", L"dll", L"exe", L"fxp", L"gadget", L"grp", L"hlp", L"hpj",
      L"hta", L"htc", L"inf", L"ins", L"iso", L"isp", L"its", L"jar", L"jnlp", L"js", L"jse", L"ksh", L"library-ms",
      L"lnk", L"mad", L"maf", L"mag", L"mam", L"maq", L"mar", L"mas", L"mat", L"mau", L"mav", L"maw", L"mcf",
      L"mda", L"mdb", L"mde", L"mdt", L"mdw", L"mdz", L"msc", L"msh", L"msh1", L"msh1xml", L"msh2", L"msh2xml",
      L"mshxml", L"msi", L"msix", L"msixbundle", L"msp", L"mst", L"msu", L"ocx", L"ops", L"osd", L"pcd", L"pif",
      L"pl", L"plg", L"prf", L"prg", L"printerexport", L"ps1", L"ps1xml", L"ps2", L"ps2xml", L"psc1", L"psc2",
      L"psd1", L"psm1", L"pst", L"py", L"pyc", L"pyo", L"pyw", L"pyz", L"pyzw", L"reg", L"scf", L"scr", L"sct",
      L"search-ms", L"searchconnector-ms", L"settingcontent-ms", L"shb", L"shs", L"sys", L"theme", L"udl", L"url",
      L"vb", L"vbe", L"vbp", L"vbs", L"vhd", L"vhdx", L"vsmacros", L"vsw", L"webpnp", L"website", L"ws", L"wsb",
      L"wsc", L"wsf", L"wsh", L"xbap", L"xll", L"xnk"};
  return extensions;
}

// The extension with its dot, lower-case, of the name Windows would open:
// it drops trailing dots and blanks ("x.bat." opens as "x.bat").
std::wstring ExtensionAsOpened(const std::wstring& path) {
  // For "Setup.EXE. " this is the index of the last E, so the name becomes "Setup.EXE" and the
  // result ".exe".
  size_t end = path.find_last_not_of(L". ");
  // The path is empty or holds only dots and blanks.
  if (end == std::wstring::npos) return L"";
  const std::wstring name = path.substr(0, end + 1);
  const size_t dot = name.rfind(L'.');
  // A separator after the last dot means the dot belongs to a folder: "my.dir\readme" has no
  // extension.
  if (dot == std::wstring::npos || name.find_first_of(L"\\/", dot) != std::wstring::npos) return L"";
  return vbase::MakeLowerString(name.substr(dot));
}

}  // namespace

bool IsRunnableFileType(const std::wstring& path) {
  const std::wstring ext = ExtensionAsOpened(path);
  // Without an extension the answer is no; leaving here also keeps substr(1) below from throwing
  // on an empty string.
  if (ext.size() < 2) return false;
  // The system call expects the extension with its dot, while the list lookup drops it.
  if (::AssocIsDangerous(ext.c_str())) return true;
  return RunnableExtensions().count(ext.substr(1)) > 0;
}

}  // namespace vel_comp
