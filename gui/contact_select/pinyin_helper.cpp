/*
 * Holds the one PinyinTable of the process, loaded on first use, and runs both conversions through
 * Convert, each into a buffer of its own. A file that is missing or refused leaves the table
 * empty, and the conversions then give empty text.
 */
#include "gui/contact_select/pinyin_helper.h"

#include "base/file/file_util.h"

PinyinHelper* PinyinHelper::GetInstance() {
  // Created once and not deleted. A failed load is not tried again here; a later LoadTable call
  // does so.
  static PinyinHelper* instance = [] {
    PinyinHelper* helper = new PinyinHelper();
    helper->LoadTable();
    return helper;
  }();
  return instance;
}

std::wstring PinyinHelper::GetTablePath() {
  return vbase::GetCurrentModuleDirectory() + L"translation.bin";
}

bool PinyinHelper::LoadTable() {
  if (table_.loaded()) return true;
  return LoadTableFrom(GetTablePath());
}

bool PinyinHelper::LoadTableFrom(const std::wstring& path) {
  table_.Clear();
  // The size is checked before the file is read, so an oversized file costs
  // nothing.
  const int64_t size = vbase::QueryFileSize(path);
  // The header, 65536 offsets of 4 bytes and a 4 MiB block: 8 + 262144 + 4194304 = 4456456 bytes
  // at most.
  const int64_t most = 8 + 4 * static_cast<int64_t>(vel_comp::PinyinTable::kMaxEntries) +
                       vel_comp::PinyinTable::kMaxBlockSize;
  std::string data;
  if (size < 8 || size > most || !vbase::ReadFileData(path, data)) return false;
  return table_.Parse(data);
}

const std::string& PinyinHelper::Convert(const std::wstring& text, bool initials,
                                         std::string& out) {
  out.clear();
  if (!text.empty() && table_.loaded()) table_.AppendText(text.data(), text.size(), initials, out);
  return out;
}

const std::string& PinyinHelper::ConvertToFullSpelling(const std::wstring& text) {
  return Convert(text, false, full_spelling_);
}

const std::string& PinyinHelper::ConvertToInitials(const std::wstring& text) {
  return Convert(text, true, initials_);
}
