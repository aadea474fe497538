// Two controls that keep the classroom board in proportion whatever the
// window size: the box that holds the board layers pads its content to a
// centred rectangle of a fixed ratio, and the document page picture under
// the board takes the largest rectangle of its image's proportions that fits.
#ifndef GUI_CHATROOM_BOARD_TOOL_BOX_H_
#define GUI_CHATROOM_BOARD_TOOL_BOX_H_

#include "base/callback/weak_callback.h"
#include "ui/core/box.h"
#include "ui/core/control.h"

namespace vel_chatroom {

class BoardToolBox : public ui::HBox, public virtual vbase::SupportWeakCallback {
 public:
  BoardToolBox() = default;

  void SetBoardSize(int width, int height) {
    aspect_width_ = width;
    aspect_height_ = height;
  }
  SIZE EstimateSize(SIZE available) override;

 private:
  int aspect_width_ = 800;
  int aspect_height_ = 600;
};

class BoardImage : public ui::Control, public virtual vbase::SupportWeakCallback {
 public:
  BoardImage() = default;
  SIZE EstimateSize(SIZE available) override;
};

// The centred rectangle of ratio |ratio_w|:|ratio_h| inside |available|,
// as the paddings around it (left/right, top/bottom).
SIZE FitBoardPadding(SIZE available, int ratio_w, int ratio_h);
// The largest size of the image's proportions that fits |available|.
SIZE FitImageSize(SIZE available, int image_w, int image_h);

}  // namespace vel_chatroom

#endif  // GUI_CHATROOM_BOARD_TOOL_BOX_H_
