/*
 * Holds one viewer function for the whole program and passes each request to open a picture on to
 * it.
 */
#include "gui/session/control/bubbles/image_view_link.h"

#include "base/log/log.h"

namespace vel_comp {
namespace {

ImageViewOpener& Opener() {
  // Built on first use, so a viewer can be installed however early in start-up.
  static ImageViewOpener opener;
  return opener;
}

}  // namespace

void SetImageViewOpener(const ImageViewOpener& opener) { Opener() = opener; }

bool OpenImageView(const std::wstring& path, bool resize_to_image, bool forbid_save,
                   const std::string& msg_id) {
  if (!Opener()) {
    VLOG_WAR(L"no image viewer to show {0}") << path;
    return false;
  }
  return Opener()(path, resize_to_image, forbid_save, msg_id);
}

}  // namespace vel_comp
