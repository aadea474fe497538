/*
 * Hands pictures opened from chat bubbles to the shared ImageViewManager through a callback that
 * captures nothing, converting the UTF-8 message id to UTF-16 on the way.
 */
#include "capture/chat_image_viewer.h"

#include "base/util/unicode_conversion.h"
#include "capture/image_view_form.h"
#include "gui/session/control/bubbles/image_view_link.h"

namespace vel_comp {

void InstallChatImageViewer() {
  SetImageViewOpener([](const std::wstring& path, bool resize_to_image, bool forbid_save, const std::string& msg_id) {
    return ImageViewManager::GetInstance()->ShowImageViewForm(path, resize_to_image, forbid_save,
                                                              vbase::UTF8ToUTF16(msg_id));
  });
}

}  // namespace vel_comp
