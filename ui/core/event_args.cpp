/*
 * Turns skin event names into event types and, independently of that, packs the mouse buttons and
 * modifier keys held down into one flag word.
 */
#include "ui/core/event_args.h"

namespace ui {

// Scans the table in order for an exact, case-sensitive match, so "Select" gives kEventNone. Types
// without an entry, such as kEventClick, cannot be reached by name.
EventType EventTypeFromString(const std::wstring& name) {
  struct NamedType {
    const wchar_t* name;
    EventType type;
  };
  static const NamedType kNames[] = {
      {L"all", kEventAll},
      {L"keydown", kEventKeyDown},
      {L"keyup", kEventKeyUp},
      {L"char", kEventChar},
      {L"syskey", kEventSystemKey},
      {L"mousemove", kEventMouseMove},
      {L"mouseenter", kEventMouseEnter},
      {L"mouseleave", kEventMouseLeave},
      {L"mousehover", kEventMouseHover},
      {L"buttondown", kEventMouseButtonDown},
      {L"buttonup", kEventMouseButtonUp},
      {L"rbuttondown", kEventMouseRightButtonDown},
      {L"doubleclick", kEventMouseDoubleClick},
      {L"menu", kEventMouseMenu},
      {L"scrollwheel", kEventMouseScrollWheel},
      {L"setfocus", kEventSetFocus},
      {L"killfocus", kEventKillFocus},
      {L"setcursor", kEventSetCursor},
      {L"select", kEventSelect},
      {L"unselect", kEventUnSelect},
      {L"scrollchange", kEventScrollChange},
      {L"valuechange", kEventValueChange},
      {L"return", kEventReturn},
      {L"tab", kEventTab},
      {L"windowclose", kEventWindowClose},
  };
  for (const NamedType& entry : kNames) {
    if (name == entry.name) return entry.type;
  }
  return kEventNone;
}

WORD GetKeyStateFlags() {
  // One read of the whole table: each GetKeyState is a round trip to the
  // Wine server, and every control event asks.
  BYTE keys[256] = {};
  // A failed read reports nothing held instead of an error.
  if (!::GetKeyboardState(keys)) return 0;
  // The high bit of a key's byte means down; the low bit is the toggle state and is ignored.
  auto down = [&](int key) { return (keys[key] & 0x80) != 0; };
  // Shift and Ctrl together give 0x04 | 0x08 = 0x0C.
  WORD flags = 0;
  if (down(VK_LBUTTON)) flags |= 0x01;
  if (down(VK_RBUTTON)) flags |= 0x02;
  if (down(VK_SHIFT)) flags |= 0x04;
  if (down(VK_CONTROL)) flags |= 0x08;
  if (down(VK_MENU)) flags |= 0x20;
  return flags;
}

}  // namespace ui
