// The sticker catalogs the client ships: pictures named after their catalog
// and a three-digit number, "res\stickers\<catalog>\<catalog>NNN.png" beside
// the program. A sticker named in a message shows only when it names one of
// these pictures; nothing from outside becomes any other path.
#ifndef MODULE_EMOJI_STICKER_CATALOG_H_
#define MODULE_EMOJI_STICKER_CATALOG_H_

#include <string>

namespace vel_comp {
namespace sticker {

// The name of sticker |number| (1, 2, ...) of |catalog|: "%s%.3d".
std::wstring StickerName(const std::wstring& catalog, int number);

// The picture of sticker |name| of |catalog|, or empty unless the catalog
// is a plain name (lower-case ASCII letters, digits and underscores, at
// most 32), the name is the catalog followed by three digits, and the
// picture is there.
std::wstring GetStickerPath(const std::wstring& catalog, const std::wstring& name);

}  // namespace sticker
}  // namespace vel_comp

#endif  // MODULE_EMOJI_STICKER_CATALOG_H_
