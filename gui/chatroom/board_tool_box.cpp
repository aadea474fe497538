/*
 * Computes sizes that keep a fixed proportion, and applies them while the layout measures its
 * controls. The box turns the spare space into padding around its content, while the picture sets
 * its own fixed size.
 */
#include "gui/chatroom/board_tool_box.h"

#include <algorithm>

#include "ui/core/layout.h"
#include "ui/image/image.h"

namespace vel_chatroom {

// For 1000x600 and a ratio of 800:600 the height is the tighter side: the width becomes 801 and
// the padding 99 and 0. A ratio with a side of zero or less gives no padding.
SIZE FitBoardPadding(SIZE available, int ratio_w, int ratio_h) {
  const int w = available.cx;
  const int h = available.cy;
  int fw = w;
  int fh = h;
  // 64-bit products: a large window times a large ratio must not wrap.
  if (ratio_h > 0 && ratio_w > 0) {
    if (static_cast<int64_t>(ratio_w) * h > static_cast<int64_t>(ratio_h) * w)
      fh = static_cast<int>(static_cast<int64_t>(ratio_h) * w / ratio_w + 1);
    else
      fw = static_cast<int>(static_cast<int64_t>(ratio_w) * h / ratio_h + 1);
  }
  return SIZE{(w - fw) / 2, (h - fh) / 2};
}

// Both image sides must be above zero, as they are divisors; BoardImage checks this first. The
// added 1 can pass the available size, so the caller clamps the result.
SIZE FitImageSize(SIZE available, int image_w, int image_h) {
  const int64_t w = available.cx;
  const int64_t h = available.cy;
  if (w * image_h > h * image_w)
    return SIZE{static_cast<int>(h * image_w / image_h + 1), static_cast<int>(h)};
  return SIZE{static_cast<int>(w), static_cast<int>(w * image_h / image_w + 1)};
}

SIZE BoardToolBox::EstimateSize(SIZE available) {
  SIZE padding = FitBoardPadding(available, aspect_width_, aspect_height_);
  const RECT wanted{padding.cx, padding.cy, padding.cx, padding.cy};
  const RECT current = GetLayout()->GetPadding();
  // The padding is set only when it differs, so measuring again at the same size leaves the layout
  // alone.
  if (!::EqualRect(&wanted, &current))
    GetLayout()->SetPadding(wanted);
  return ui::Box::EstimateSize(available);
}

SIZE BoardImage::EstimateSize(SIZE available) {
  // The image is loaded before measuring, since its proportions come from the cache. Without a
  // usable image the fixed size is left as it was.
  ui::Image& image = GetBkImageRecord();
  if (!image.image_cache)
    GetImage(image);
  if (image.image_cache && image.image_cache->width > 0 && image.image_cache->height > 0 &&
      available.cx > 0 && available.cy > 0) {
    SIZE fitted = FitImageSize(available, image.image_cache->width, image.image_cache->height);
    SetFixedWidth(std::min<int>(available.cx, fitted.cx), false);
    SetFixedHeight(std::min<int>(available.cy, fitted.cy));
  }
  return ui::Control::EstimateSize(available);
}

}  // namespace vel_chatroom
