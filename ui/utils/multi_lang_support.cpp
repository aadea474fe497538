/*
 * Keeps one table of texts by id, read from a UTF-8 file with one id=text pair per line. Loading
 * empties the table, trims the lines and passes the non-empty ones to the parser; a lookup turns
 * escapes into real line breaks in a copy. Nothing here locks the table, so a load must not
 * overlap a lookup on another thread.
 */
#include "ui/utils/multi_lang_support.h"

#include <cstdio>

#include "ui/utils/string_util.h"

namespace ui {

namespace {

// Blanks and control characters below 30 are trimmed; 30 and 31 stay.
bool IsTrimmed(wchar_t c) { return c == L' ' || c < 30; }

std::wstring TrimBothEnds(const std::wstring& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

MutiLanSupport* MutiLanSupport::GetInstance() {
  static MutiLanSupport instance;
  return &instance;
}

bool MutiLanSupport::LoadStringTable(const std::wstring& path) {
  table_.clear();
  FILE* file = _wfopen(path.c_str(), L"r");
  if (!file) return false;
  std::list<std::wstring> lines;
  char buffer[4096];
  while (fgets(buffer, sizeof(buffer), file)) {
    std::wstring line;
    StringUtil::UTF8ToUTF16(buffer, line);
    line = TrimBothEnds(line);
    if (!line.empty()) lines.push_back(line);
  }
  fclose(file);
  AnalyzeStringTable(lines);
  return true;
}

void MutiLanSupport::AnalyzeStringTable(const std::list<std::wstring>& lines) {
  for (const std::wstring& line : lines) {
    std::list<std::wstring> parts = StringUtil::Split(line, L"=");
    // "a=b=c" gives three parts and "a=" only one, so both are skipped.
    if (parts.size() != 2) continue;
    std::wstring id = TrimBothEnds(parts.front());
    std::wstring text = TrimBothEnds(parts.back());
    if (id.empty() || text.empty()) continue;
    // This makes ";id=text" a comment line.
    if (id.find(L';') != std::wstring::npos) continue;
    // A repeated id keeps its last text.
    table_[id] = text;
  }
}

std::wstring MutiLanSupport::GetStringById(const std::wstring& id) {
  if (id.empty()) return std::wstring();
  auto it = table_.find(id);
  if (it == table_.end()) return std::wstring();
  std::wstring text = it->second;
  StringUtil::ReplaceAll(L"\\r", L"\r", text);
  StringUtil::ReplaceAll(L"\\n", L"\n", text);
  return text;
}

}  // namespace ui
