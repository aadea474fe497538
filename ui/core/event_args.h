#ifndef UI_CORE_EVENT_ARGS_H_
#define UI_CORE_EVENT_ARGS_H_

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ui {

class Control;

// Event numbers; the skin names of those that skins may attach to are in
// EventTypeFromString. Types 0 to 3 are internal and reach HandleEvent only.
enum EventType {
  kEventInternalDoubleClick = 0,
  kEventInternalMenu = 1,
  kEventInternalSetFocus = 2,
  kEventInternalKillFocus = 3,
  kEventNone = 4,
  kEventAll = 6,
  kEventKeyDown = 8,
  kEventKeyUp = 9,
  kEventChar = 10,
  kEventSystemKey = 11,
  kEventMouseMove = 14,
  kEventMouseEnter = 15,
  kEventMouseLeave = 16,
  kEventMouseHover = 17,
  kEventMouseButtonDown = 18,
  kEventMouseButtonUp = 19,
  kEventMouseRightButtonDown = 20,
  kEventMouseDoubleClick = 21,
  kEventMouseMenu = 22,
  kEventMouseScrollWheel = 23,
  kEventSetFocus = 25,
  kEventKillFocus = 26,
  kEventWindowSize = 27,
  kEventSetCursor = 28,
  kEventClick = 29,
  kEventSelect = 30,
  kEventUnSelect = 31,
  kEventTextChange = 32,
  kEventCustomLinkClick = 33,
  kEventScrollChange = 34,
  kEventValueChange = 35,
  kEventReturn = 36,
  kEventTab = 37,
  kEventWindowClose = 38,
  kEventResize = 39,
  kEventNotify = 40,
};

inline bool IsMouseEvent(int type) {
  return type >= kEventMouseMove && type <= kEventMouseScrollWheel;
}

// The record handed to every handler of an event.
struct EventArgs {
  int type = kEventNone;
  Control* sender = nullptr;
  DWORD tick_count = 0;
  POINT mouse_point = {0, 0};
  wchar_t key_char = 0;
  WORD key_state = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
};

// A handler returns true to let the dispatch go on, false to end it.
typedef std::function<bool(EventArgs*)> EventCallback;
typedef std::vector<EventCallback> EventCallbackList;
typedef std::map<int, EventCallbackList> EventMap;

// Maps a skin event name ("buttondown", "select", ...) to its type; an
// unknown name gives kEventNone, which is never raised.
EventType EventTypeFromString(const std::wstring& name);

// Mouse buttons and modifier keys held right now: left 1, right 2, Shift 4,
// Ctrl 8, Alt 0x20.
WORD GetKeyStateFlags();

}  // namespace ui

#endif  // UI_CORE_EVENT_ARGS_H_
