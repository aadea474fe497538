#include "module/service/lang_text.h"

#include "ui/utils/multi_lang_support.h"

namespace vel_comp {

std::wstring LangText(const wchar_t* id) {
  return ui::MutiLanSupport::GetInstance()->GetStringById(id);
}

std::wstring FillText(const std::wstring& format, const std::vector<std::wstring>& values) {
  std::wstring result;
  result.reserve(format.size());
  size_t next_value = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const wchar_t c = format[i];
    const wchar_t following = i + 1 < format.size() ? format[i + 1] : L'\0';
    if (c == L'%' && (following == L's' || following == L'd')) {
      if (next_value < values.size()) result += values[next_value];
      ++next_value;
      ++i;
    } else if (c == L'%' && following == L'%') {
      result += L'%';
      ++i;
    } else {
      result += c;
    }
  }
  return result;
}

std::wstring LangFill(const wchar_t* id, const std::vector<std::wstring>& values) {
  return FillText(LangText(id), values);
}

}  // namespace vel_comp
