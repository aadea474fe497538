// Texts of the services from the language table, and the filling of their
// placeholders. Table texts are data: they are never used as printf
// formats, so a stray "%" in a translation cannot read past the values.
#ifndef MODULE_SERVICE_LANG_TEXT_H_
#define MODULE_SERVICE_LANG_TEXT_H_

#include <string>
#include <vector>

namespace vel_comp {

// The language table's text of |id|; empty when the table lacks it.
std::wstring LangText(const wchar_t* id);

// |format| with its placeholders filled in order by |values|
// (ui::StringUtil::FillByPosition).
std::wstring FillText(const std::wstring& format, const std::vector<std::wstring>& values);

// FillText of the table text of |id|.
std::wstring LangFill(const wchar_t* id, const std::vector<std::wstring>& values);

}  // namespace vel_comp

#endif  // MODULE_SERVICE_LANG_TEXT_H_
