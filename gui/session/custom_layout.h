// The layout of a session window's tab box: every page is placed, also the
// pages of tabs not shown, so that a hidden session box keeps an up-to-date
// position and size (its taskbar thumbnail and preview paint it there).
#ifndef GUI_SESSION_CUSTOM_LAYOUT_H_
#define GUI_SESSION_CUSTOM_LAYOUT_H_

#include <vector>

#include "ui/core/layout.h"

namespace vel_comp {

class CustomLayout : public ui::Layout {
 public:
  SIZE ArrangeChild(const std::vector<ui::Control*>& items, RECT rc) override;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_CUSTOM_LAYOUT_H_
