// The reader of the pinyin table "translation.bin": any file either loads
// or is refused, and a loaded table's lookups stay inside it. The first byte
// picks the input as a whole file, or as a table laid out around it (a right
// count, the input's bytes as offsets and as the string block), which
// random files rarely reach. The input's start also serves as wide text.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "gui/contact_select/pinyin_table.h"

namespace {

void PutLittleEndian32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string LayOutTable(const uint8_t* data, size_t size) {
  const uint32_t count = vel_comp::PinyinTable::kMinEntries + (size > 1 ? data[1] : 0);
  const uint32_t block = static_cast<uint32_t>(size);
  std::string file;
  PutLittleEndian32(file, count);
  PutLittleEndian32(file, block);
  for (uint32_t i = 0; i < count; ++i)
    PutLittleEndian32(file, size > 3 ? data[i % size] | (data[(i + 1) % size] << 8) : i);
  file.append(reinterpret_cast<const char*>(data), size);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string file = (data[0] & 1)
      ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1)
      : LayOutTable(data + 1, size - 1);
  vel_comp::PinyinTable table;
  const bool loaded = table.Parse(file);
  if (loaded != table.loaded()) __builtin_trap();
  if (!loaded) return 0;

  std::wstring text;
  for (size_t i = 0; i + 1 < size && i < 64; i += 2)
    text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  for (uint32_t c = vel_comp::PinyinTable::kFirstChar; c <= vel_comp::PinyinTable::kLastChar;
       c += 97)
    text.push_back(static_cast<wchar_t>(c));
  std::string full, initials;
  table.AppendText(text.data(), text.size(), false, full);
  table.AppendText(text.data(), text.size(), true, initials);
  if (initials.size() > full.size()) __builtin_trap();
  return 0;
}
