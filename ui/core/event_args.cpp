#include "ui/core/event_args.h"

namespace ui {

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
  WORD flags = 0;
  if (::GetKeyState(VK_LBUTTON) < 0) flags |= 0x01;
  if (::GetKeyState(VK_RBUTTON) < 0) flags |= 0x02;
  if (::GetKeyState(VK_SHIFT) < 0) flags |= 0x04;
  if (::GetKeyState(VK_CONTROL) < 0) flags |= 0x08;
  if (::GetKeyState(VK_MENU) < 0) flags |= 0x20;
  return flags;
}

}  // namespace ui
