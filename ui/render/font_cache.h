#ifndef UI_RENDER_FONT_CACHE_H_
#define UI_RENDER_FONT_CACHE_H_

#include <windows.h>

namespace Gdiplus {
class Font;
}

namespace ui {

// GDI+ fonts of the global fonts, made once per font handle: making a GDI+
// font from a LOGFONT costs close to a tenth of a millisecond under Wine,
// more than most texts take to draw. UI thread only, like all painting.
class FontCache {
 public:
  // The GDI+ font of the global font |font_index| (an index out of range
  // means font 0); null when there is no global font or GDI+ cannot make it,
  // and the caller then uses the device context's own font.
  static Gdiplus::Font* Get(HDC dc, int font_index);
  // The handle that identifies Get's font in other caches; null as for Get.
  static HFONT GetHandle(int font_index);
  // Drops every font; called before the global fonts are deleted, since a
  // later font may reuse a deleted handle.
  static void Clear();
};

}  // namespace ui

#endif  // UI_RENDER_FONT_CACHE_H_
