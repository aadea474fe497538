// Small helpers the bubble kinds share.
#ifndef GUI_SESSION_CONTROL_BUBBLES_BUBBLE_UTIL_H_
#define GUI_SESSION_CONTROL_BUBBLES_BUBBLE_UTIL_H_

#include <string>

// IsMd5Text, shared with the session utilities.
#include "module/service/session_util.h"

namespace ui {
class Control;
}

namespace vel_comp {

// The first control named |name| in |root|'s tree (|root| included),
// whether or not the tree is placed in a window yet.
ui::Control* FindSubControlByName(ui::Control* root, const std::wstring& name);

// Whether a file (not a folder) exists at |path|.
bool IsExistingFile(const std::wstring& path);

// Whether |derived| exists and was written no earlier than |source|.
bool IsFileUpToDate(const std::wstring& derived, const std::wstring& source);

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_BUBBLE_UTIL_H_
