#include "ui/core/pointer_cursor.h"

namespace ui {
namespace {

// The UI thread owns the pointer's shape for its windows.
thread_local bool pointer_hidden = false;

}  // namespace

void HidePointerWhileTyping() {
  if (pointer_hidden) return;
  pointer_hidden = true;
  ::SetCursor(nullptr);
}

void ForgetPointerHidden() { pointer_hidden = false; }

}  // namespace ui
