// How the picture bubbles reach the image viewer, which lives with the
// screenshots and registers itself at start-up. Until a viewer is set,
// opening a picture does nothing and says so. UI thread only.
#ifndef GUI_SESSION_CONTROL_BUBBLES_IMAGE_VIEW_LINK_H_
#define GUI_SESSION_CONTROL_BUBBLES_IMAGE_VIEW_LINK_H_

#include <functional>
#include <string>

namespace vel_comp {

// Shows |path| in the viewer: sized to the picture with |resize_to_image|,
// without "save as" with |forbid_save|, for the message |msg_id| (may be
// empty). Returns whether the viewer took the picture.
typedef std::function<bool(const std::wstring& path, bool resize_to_image, bool forbid_save,
                           const std::string& msg_id)>
    ImageViewOpener;

// Installs the viewer; an empty function removes it.
void SetImageViewOpener(const ImageViewOpener& opener);
bool OpenImageView(const std::wstring& path, bool resize_to_image, bool forbid_save,
                   const std::string& msg_id);

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_IMAGE_VIEW_LINK_H_
