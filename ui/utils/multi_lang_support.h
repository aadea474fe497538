#ifndef UI_UTILS_MULTI_LANG_SUPPORT_H_
#define UI_UTILS_MULTI_LANG_SUPPORT_H_

#include <list>
#include <map>
#include <string>

namespace ui {

// The process-wide language table: text ids mapped to user-visible texts,
// loaded once at start-up from the gdstrings.ini of the language folder
// (lang\zh_CN or lang\en_US, GlobalResources::GetLanguagePath).
class MutiLanSupport {
 public:
  static MutiLanSupport* GetInstance();

  MutiLanSupport() = default;
  virtual ~MutiLanSupport() = default;

  // Empties the table and loads the file; false when it cannot be opened.
  bool LoadStringTable(const std::wstring& path);
  // The text of |id| with "\r" and "\n" escapes replaced; empty when unknown.
  std::wstring GetStringById(const std::wstring& id);

 private:
  void AnalyzeStringTable(const std::list<std::wstring>& lines);

  std::map<std::wstring, std::wstring> table_;
};

}  // namespace ui

#endif  // UI_UTILS_MULTI_LANG_SUPPORT_H_
