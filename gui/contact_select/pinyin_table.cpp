/*
 * Checks the table's bytes once in Parse, so that the later lookups can index without checks of
 * their own. AppendText joins surrogate pairs and hands each code point to AppendSpelling, which
 * asks Lookup and falls back to AppendUtf8. Output is appended, so callers clear their buffer
 * first.
 */
#include "gui/contact_select/pinyin_table.h"

#include <string.h>

namespace vel_comp {

namespace {

// Reads through unsigned char, so bytes from 0x80 up are not sign-extended, and needs no
// alignment. The bytes 08 01 00 00 give 264.
uint32_t ReadLittleEndian32(const char* p) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

}  // namespace

void AppendUtf8(uint32_t c, std::string& out) {
  // Surrogates and values past the Unicode range have no UTF-8 form and become U+FFFD. As an
  // example of the branches, U+5F20 takes the three-byte one and gives E5 BC A0.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void PinyinTable::Clear() {
  index_.clear();
  block_.clear();
}

bool PinyinTable::Parse(const std::string& file) {
  Clear();
  if (file.size() < 8) return false;
  const uint32_t count = ReadLittleEndian32(file.data());
  const uint32_t size = ReadLittleEndian32(file.data() + 4);
  // The lower bound, 20902 entries, covers U+4E00 to U+9FA5, which is why Lookup need not compare
  // its subscript with the index size.
  if (count < kMinEntries || count > kMaxEntries || size == 0 || size > kMaxBlockSize)
    return false;
  // The file holds exactly the header, the index and the block.
  if (file.size() != 8 + 4 * static_cast<uint64_t>(count) + size) return false;
  const char* block = file.data() + 8 + 4 * static_cast<size_t>(count);
  // A NUL at the block's end ends every string that starts inside it.
  if (block[size - 1] != '\0') return false;
  std::vector<uint32_t> index(count);
  for (uint32_t i = 0; i < count; ++i) {
    index[i] = ReadLittleEndian32(file.data() + 8 + 4 * static_cast<size_t>(i));
    if (index[i] >= size) return false;
  }
  // Reached once every offset has passed, so a refused file leaves the table empty and not half
  // filled.
  index_.swap(index);
  block_.assign(block, size);
  return true;
}

const char* PinyinTable::Lookup(uint32_t code_point) const {
  if (code_point < kFirstChar || code_point > kLastChar || index_.empty()) return nullptr;
  const char* spelling = block_.data() + index_[code_point - kFirstChar];
  // An empty string in the block marks a character without a spelling.
  return *spelling != '\0' ? spelling : nullptr;
}

void PinyinTable::AppendSpelling(uint32_t code_point, bool initial_only,
                                 std::string& out) const {
  const char* spelling = Lookup(code_point);
  if (spelling == nullptr)
    AppendUtf8(code_point, out);
  else if (initial_only)
    out.push_back(*spelling);
  else
    out.append(spelling);
}

void PinyinTable::AppendText(const wchar_t* text, size_t length, bool initials_only,
                             std::string& out) const {
  for (size_t i = 0; i < length; ++i) {
    uint32_t c = static_cast<uint32_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
      const uint32_t low = static_cast<uint32_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its partner
        // stays as it is, and AppendUtf8 replaces it.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    AppendSpelling(c, initials_only, out);
  }
}

}  // namespace vel_comp
