/*
 * Builds sticker names, and turns a catalog and a name into a picture path only after checking
 * both texts. GetStickerPath runs the checks before it joins the path, so separators, dots and
 * colons in either text never reach the file system.
 */
#include "module/emoji/sticker_catalog.h"

#include <windows.h>

#include "app/app_paths.h"
#include "base/util/string_printf.h"

namespace vel_comp {
namespace sticker {

namespace {

const size_t kMaxCatalogLength = 32;

bool IsPlainCatalog(const std::wstring& catalog) {
  if (catalog.empty() || catalog.size() > kMaxCatalogLength)
    return false;
  for (wchar_t c : catalog) {
    // Lower case only: the file system would match any case.
    const bool plain = (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_';
    if (!plain)
      return false;
  }
  return true;
}

bool IsNameOfCatalog(const std::wstring& catalog, const std::wstring& name) {
  // The size check comes first and holds the loop to three digits: "mochi" (5) needs 8 characters,
  // so "mochi01" fails here.
  if (name.size() != catalog.size() + 3 || name.compare(0, catalog.size(), catalog) != 0)
    return false;
  for (size_t i = catalog.size(); i < name.size(); ++i) {
    if (name[i] < L'0' || name[i] > L'9')
      return false;
  }
  return true;
}

}  // namespace

std::wstring StickerName(const std::wstring& catalog, int number) {
  // The precision pads to at least three digits: 7 gives "007", but 1000 gives four, which
  // GetStickerPath refuses.
  return vbase::StringPrintf(L"%s%.3d", catalog.c_str(), number);
}

std::wstring GetStickerPath(const std::wstring& catalog, const std::wstring& name) {
  if (!IsPlainCatalog(catalog) || !IsNameOfCatalog(catalog, name))
    return std::wstring();
  const std::wstring path = GetAppDirectory() + L"res\\stickers\\" + catalog + L"\\" + name + L".png";
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::wstring();
  return path;
}

}  // namespace sticker
}  // namespace vel_comp
