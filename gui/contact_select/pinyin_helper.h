// The process's pinyin table, loaded once from "translation.bin" beside the
// executable: turns display names into the search keys of the contact lists.
#ifndef GUI_CONTACT_SELECT_PINYIN_HELPER_H_
#define GUI_CONTACT_SELECT_PINYIN_HELPER_H_

#include <string>

#include "gui/contact_select/pinyin_table.h"

class PinyinHelper {
 public:
  static PinyinHelper* GetInstance();

  // Full spelling and initials of the text; Latin and other non-Han text
  // passes through as UTF-8. Both give an empty text when no table is
  // loaded. The result is this object's buffer, valid until the next call
  // of the same kind (UI thread only).
  const std::string& ConvertToFullSpelling(const std::wstring& text);
  const std::string& ConvertToInitials(const std::wstring& text);

  bool LoadTable();
  static std::wstring GetTablePath();

  // Test hook: loads another file in place of the table (false leaves none).
  bool LoadTableFrom(const std::wstring& path);

 private:
  PinyinHelper() = default;
  const std::string& Convert(const std::wstring& text, bool initials, std::string& out);

  vel_comp::PinyinTable table_;
  std::string full_spelling_;
  std::string initials_;
};

#endif  // GUI_CONTACT_SELECT_PINYIN_HELPER_H_
