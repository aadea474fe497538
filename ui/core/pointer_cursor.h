#ifndef UI_CORE_POINTER_CURSOR_H_
#define UI_CORE_POINTER_CURSOR_H_

#include <windows.h>

namespace ui {

// Hides the pointer while the user types. Text services ask for this with
// every character, and under Wine every SetCursor is a round trip to its
// server: once hidden, the pointer is not hidden again until the system has
// asked a window of ours for a shape (the pointer moved or a window came
// under it), which shows it.
void HidePointerWhileTyping();

// A window of ours was asked for the pointer's shape: the next hiding counts.
void ForgetPointerHidden();

}  // namespace ui

#endif  // UI_CORE_POINTER_CURSOR_H_
