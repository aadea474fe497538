#ifndef UI_RENDER_TEXT_BITMAP_CACHE_H_
#define UI_RENDER_TEXT_BITMAP_CACHE_H_

#include <windows.h>

#include <functional>

#include "ui/render/text_key.h"

namespace ui {

// Texts drawn once into a transparent surface and kept as premultiplied
// pixels. GDI+ draws a text by blending its antialiased pixels over the
// target, so blending the kept pixels over the target later gives the same
// picture, at a small fraction of the cost of laying the text out again
// (most of a millisecond per text under Wine). A list that scrolls by one
// row thus draws one new text instead of every visible one.
// UI thread only, like all painting.
class TextBitmapCache {
 public:
  // Draws the text of |key| with its layout rectangle's top-left at |origin|
  // of |dc|. On a miss |render| draws it onto a transparent surface, with the
  // layout rectangle it is given. False when the text is not cached (it may
  // reach further outside its layout rectangle than the surface keeps, or the
  // device context maps coordinates in another way); the caller then draws
  // it directly.
  static bool Draw(HDC dc, POINT origin, const TextKey& key,
                   const std::function<void(HDC, const RECT&)>& render);
  static void Clear();
};

}  // namespace ui

#endif  // UI_RENDER_TEXT_BITMAP_CACHE_H_
