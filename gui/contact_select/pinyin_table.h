// The pinyin table "translation.bin" held in memory: a count, the size of the
// string block, one 32-bit offset per character from U+4E00 into the block,
// then the block of NUL-ended spellings (all little-endian). Parsing checks
// every offset against the block, so lookups never leave it. Plain C++, no
// Windows, so the parser also builds natively for fuzzing.
#ifndef GUI_CONTACT_SELECT_PINYIN_TABLE_H_
#define GUI_CONTACT_SELECT_PINYIN_TABLE_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace vel_comp {

class PinyinTable {
 public:
  static constexpr uint32_t kFirstChar = 0x4E00;
  static constexpr uint32_t kLastChar = 0x9FA5;
  static constexpr uint32_t kMinEntries = kLastChar - kFirstChar + 1;
  // Tables beyond these bounds are refused before anything is allocated.
  static constexpr uint32_t kMaxEntries = 0x10000;
  static constexpr uint32_t kMaxBlockSize = 4u << 20;

  // Takes the table from the whole file's bytes; false (and no table) for a
  // short, truncated, oversized or inconsistent file.
  bool Parse(const std::string& file);
  bool loaded() const { return !index_.empty(); }
  void Clear();

  // Appends the spelling (or its first letter) of one code point. Characters
  // without a spelling, outside the table or not Han, are appended as
  // themselves in UTF-8, so they only ever match themselves.
  void AppendSpelling(uint32_t code_point, bool initial_only, std::string& out) const;
  // Walks wide text (UTF-16 on Windows; surrogate pairs are joined).
  void AppendText(const wchar_t* text, size_t length, bool initials_only,
                  std::string& out) const;

 private:
  const char* Lookup(uint32_t code_point) const;

  std::vector<uint32_t> index_;
  std::string block_;
};

void AppendUtf8(uint32_t code_point, std::string& out);

}  // namespace vel_comp

#endif  // GUI_CONTACT_SELECT_PINYIN_TABLE_H_
