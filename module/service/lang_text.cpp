/*
 * Looks up texts by id in the UI toolkit's language table and fills their placeholders by
 * position; LangFill chains the two steps.
 */
#include "module/service/lang_text.h"

#include "ui/utils/multi_lang_support.h"
#include "ui/utils/string_util.h"

namespace vel_comp {

std::wstring LangText(const wchar_t* id) {
  return ui::MutiLanSupport::GetInstance()->GetStringById(id);
}

std::wstring FillText(const std::wstring& format, const std::vector<std::wstring>& values) {
  return ui::StringUtil::FillByPosition(format, values);
}

std::wstring LangFill(const wchar_t* id, const std::vector<std::wstring>& values) {
  return FillText(LangText(id), values);
}

}  // namespace vel_comp
