// The session box's side of its taskbar tab: every change of its picture
// tells the Desktop Window Manager that the tab's pictures are stale.
#include "gui/session/session_box.h"
#include "gui/session/taskbar/dwm_util.h"
#include "gui/session/taskbar/taskbar_tab_item.h"

namespace vel_comp {

namespace {

void InvalidateTabPictures(TaskbarTabItem* item) {
  if (item && item->supported() && item->taskbar_manager() && item->GetHWND())
    dwm::InvalidateIconicBitmaps(item->GetHWND());
}

}  // namespace

void SessionBox::SetPos(RECT rc) {
  ui::VBox::SetPos(rc);
  InvalidateTabPictures(taskbar_item_);
}

void SessionBox::Invalidate() {
  ui::VBox::Invalidate();
  InvalidateTabPictures(taskbar_item_);
}

}  // namespace vel_comp
