// Whether opening a received file runs something (a program, a script, a
// shortcut, an installer, a help file with scripts...). Windows is asked
// where it can say; a list of its runnable types stands in where it
// cannot (older systems, Wine).
#ifndef GUI_SESSION_CONTROL_BUBBLES_RUNNABLE_FILE_TYPE_H_
#define GUI_SESSION_CONTROL_BUBBLES_RUNNABLE_FILE_TYPE_H_

#include <string>

namespace vel_comp {

// |path|'s type, as Windows sees it (trailing dots and blanks dropped, any
// case), is one that runs when opened.
bool IsRunnableFileType(const std::wstring& path);

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_RUNNABLE_FILE_TYPE_H_
