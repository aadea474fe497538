#include "app/test/driven/client_agent.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_paths.h"
#include "app/test/driven/paint_watch.h"
#include "app/thread_ids.h"
#include "app/windows_manager/windows_manager.h"
#include "base/framework/thread_manager.h"
#include "base/util/unicode_conversion.h"
#include "ui/control/combo.h"
#include "ui/control/label.h"
#include "ui/box/scrollable_box.h"
#include "ui/core/box.h"
#include "ui/core/shadow_window.h"
#include "ui/core/window.h"
#include "ui/richedit/rich_edit.h"

namespace app_test {
namespace {

std::map<std::string, AgentAction>& Actions() {
  static std::map<std::string, AgentAction> actions;
  return actions;
}

std::wstring Wide(const Json::Value& value) { return vbase::UTF8ToUTF16(value.asString()); }

std::string Narrow(const std::wstring& wide) { return vbase::UTF16ToUTF8(wide); }

Json::Value Failure(const std::string& error) {
  Json::Value reply;
  reply["ok"] = false;
  reply["error"] = error;
  return reply;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[128] = {};
  ::GetClassNameW(hwnd, name, 128);
  return name;
}

// A form's shadow drawn apart is part of that form, not a window of its own.
BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM param) {
  if (ui::ShadowWindow::IsShadowWindow(hwnd)) return TRUE;
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  return TRUE;
}

// The UI thread's top-level windows, visible ones first.
std::vector<HWND> UiWindows() {
  std::vector<HWND> all;
  ::EnumThreadWindows(::GetCurrentThreadId(), &CollectWindow, reinterpret_cast<LPARAM>(&all));
  std::vector<HWND> ordered;
  for (HWND hwnd : all)
    if (::IsWindowVisible(hwnd)) ordered.push_back(hwnd);
  for (HWND hwnd : all)
    if (!::IsWindowVisible(hwnd)) ordered.push_back(hwnd);
  return ordered;
}

// The toolkit window a request names: by the windows manager when it gives
// an id, else the first (visible) top-level window of that class.
ui::Window* FindWindowOf(const Json::Value& request) {
  const std::wstring window_class = Wide(request["window"]);
  const std::wstring window_id = Wide(request["id"]);
  if (!window_id.empty())
    return vel_comp::WindowsManager::GetInstance()->GetWindow(window_class, window_id);
  for (HWND hwnd : UiWindows()) {
    if (ClassOf(hwnd) != window_class)
      continue;
    auto* window = reinterpret_cast<ui::Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // An open combo's drop-down keeps its entries in a window of its own
    // on the same native window.
    if (auto* drop = dynamic_cast<ui::CComboWnd*>(window))
      return &drop->GetInnerWindow();
    return window;
  }
  return nullptr;
}

// The middle of |rc|, a control's place, where it shows: lists place their
// rows in scrolled content.
POINT ShownMiddle(ui::Control* control, const RECT& rc) {
  POINT middle = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  for (ui::Control* at = control->GetParent(); at; at = at->GetParent()) {
    if (auto* scrolled = dynamic_cast<ui::ScrollableBox*>(at)) {
      const SIZE offset = scrolled->GetScrollPos();
      middle.x -= offset.cx;
      middle.y -= offset.cy;
    }
  }
  return middle;
}

// The control named |name| inside |parent|, the shallowest first: a chat's
// own controls are found without walking every row of its long list first,
// which made each request cost more as the chat grew. What lies outside the
// boxes' rows (a scroll bar) is searched for last.
ui::Control* FindInside(ui::Window* window, ui::Control* parent, const std::wstring& name) {
  std::deque<ui::Box*> boxes;
  if (auto* box = dynamic_cast<ui::Box*>(parent)) boxes.push_back(box);
  for (; !boxes.empty(); boxes.pop_front()) {
    for (int i = 0; i < boxes.front()->GetCount(); ++i) {
      ui::Control* child = boxes.front()->GetItemAt(i);
      if (_wcsicmp(child->GetName().c_str(), name.c_str()) == 0) return child;
      if (auto* inner = dynamic_cast<ui::Box*>(child)) boxes.push_back(inner);
    }
  }
  return window->FindSubControl(parent, name);
}

// A control by its name, or by a path "outer/inner/name" of names, each
// looked for inside the one before (list rows repeat their controls' names,
// and a session window's chats repeat theirs).
ui::Control* FindControlOf(ui::Window* window, const std::wstring& name) {
  if (name.empty()) return nullptr;
  size_t slash = name.find(L'/');
  const std::wstring first = name.substr(0, slash);
  ui::Control* found = window->FindControl(first);
  // A row named after it was added (or an entry a combo's drop-down took
  // over) is missing from the window's name map: the tree is searched then.
  if (!found) found = window->FindSubControl(nullptr, first);
  while (found && slash != std::wstring::npos) {
    const size_t start = slash + 1;
    slash = name.find(L'/', start);
    found = FindInside(window, found, name.substr(start, slash == std::wstring::npos ? slash : slash - start));
  }
  return found;
}

std::wstring TextOf(ui::Control* control) {
  if (auto* edit = dynamic_cast<ui::RichEdit*>(control)) return edit->GetText();
  if (auto* combo = dynamic_cast<ui::Combo*>(control)) return combo->GetText();
  if (auto* label = dynamic_cast<ui::Label*>(control)) return label->GetText();
  if (auto* label_box = dynamic_cast<ui::LabelBox*>(control)) return label_box->GetText();
  return std::wstring();
}

bool VisibleWithParents(ui::Control* control) {
  for (ui::Control* at = control; at; at = at->GetParent()) {
    if (!at->IsVisible()) return false;
  }
  return true;
}

// Whether the user can see |control| of |hwnd|: a menu that lost the focus
// has hidden its content, though its window is still there for a moment.
bool Shown(ui::Control* control, HWND hwnd) {
  return VisibleWithParents(control) && ::IsWindowVisible(hwnd);
}

Json::Value RectValue(const RECT& rc) {
  Json::Value value(Json::arrayValue);
  value.append(static_cast<int>(rc.left));
  value.append(static_cast<int>(rc.top));
  value.append(static_cast<int>(rc.right));
  value.append(static_cast<int>(rc.bottom));
  return value;
}

// The user's typing goes to the window in front; one already there is not
// activated again, which would walk every top-level window of the desktop.
void BringToFront(HWND hwnd) {
  if (::GetForegroundWindow() != hwnd) ::SetForegroundWindow(hwnd);
}

void SendMouse(HWND hwnd, UINT message, WPARAM keys, POINT point) {
  ::SendMessageW(hwnd, message, keys, MAKELPARAM(point.x, point.y));
}

// Writes the window's freshly painted back buffer inside |rc| to |path|:
// width and height as two 32-bit numbers, then 0x00RRGGBB pixels row by
// row from the top.
bool WriteCapture(ui::Window* window, RECT rc, const std::wstring& path, Json::Value* reply) {
  HWND hwnd = window->GetHWND();
  ::InvalidateRect(hwnd, nullptr, FALSE);
  ::UpdateWindow(hwnd);
  const DWORD* bits = static_cast<const DWORD*>(window->GetBackgroundBits());
  RECT client = {};
  ::GetClientRect(hwnd, &client);
  if (!bits || client.right <= 0 || client.bottom <= 0) return false;
  rc.left = std::max<LONG>(rc.left, 0);
  rc.top = std::max<LONG>(rc.top, 0);
  rc.right = std::min<LONG>(rc.right, client.right);
  rc.bottom = std::min<LONG>(rc.bottom, client.bottom);
  const int width = rc.right - rc.left;
  const int height = rc.bottom - rc.top;
  if (width <= 0 || height <= 0) return false;
  std::vector<uint32_t> out(2 + static_cast<size_t>(width) * height);
  out[0] = static_cast<uint32_t>(width);
  out[1] = static_cast<uint32_t>(height);
  for (int y = 0; y < height; ++y) {
    // The back buffer is a bottom-up bitmap of the client area.
    const DWORD* row = bits + static_cast<size_t>(client.bottom - 1 - (rc.top + y)) * client.right;
    for (int x = 0; x < width; ++x)
      out[2 + static_cast<size_t>(y) * width + x] = row[rc.left + x] & 0xFFFFFF;
  }
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (!file) return false;
  const bool written = fwrite(out.data(), sizeof(uint32_t), out.size(), file) == out.size();
  fclose(file);
  (*reply)["width"] = width;
  (*reply)["height"] = height;
  return written;
}

// The images a control showed at its window's paints, by window and
// control path: what a user saw, however short, where polling from the test
// can miss a picture that lasts one notice of a busy client.
std::map<std::pair<HWND, std::wstring>, std::vector<std::string>>& WatchedImages() {
  static std::map<std::pair<HWND, std::wstring>, std::vector<std::string>> images;
  return images;
}

// "watch_images": from now notes each image the control shows (an empty
// name while hidden) at the window's paints, without repeats; with "stop"
// the watch ends and the reply's "images" are those seen.
Json::Value WatchImages(ui::Window* window, const Json::Value& request, Json::Value reply) {
  HWND hwnd = window->GetHWND();
  const std::wstring path = Wide(request["control"]);
  const auto key = std::make_pair(hwnd, path);
  const std::string watch = "images:" + Narrow(path);
  if (request["stop"].asBool()) {
    WatchPaints(hwnd, watch, nullptr);
    reply["images"] = Json::Value(Json::arrayValue);
    for (const std::string& image : WatchedImages()[key]) reply["images"].append(image);
    WatchedImages().erase(key);
    return reply;
  }
  WatchedImages()[key].clear();
  WatchPaints(hwnd, watch, [window, hwnd, path, key](double) {
    ui::Control* control = FindControlOf(window, path);
    const std::string image =
        control && Shown(control, hwnd) ? Narrow(control->GetBkImage()) : std::string();
    std::vector<std::string>& seen = WatchedImages()[key];
    if (seen.empty() || seen.back() != image) seen.push_back(image);
  });
  return reply;
}

// Runs one request on the UI thread.
Json::Value Handle(const Json::Value& request) {
  const std::string op = request["op"].asString();
  Json::Value reply;
  reply["ok"] = true;
  if (op == "windows") {
    reply["windows"] = Json::Value(Json::arrayValue);
    for (HWND hwnd : UiWindows()) {
      Json::Value entry;
      wchar_t title[256] = {};
      ::GetWindowTextW(hwnd, title, 256);
      entry["class"] = Narrow(ClassOf(hwnd));
      entry["title"] = Narrow(title);
      entry["visible"] = ::IsWindowVisible(hwnd) != FALSE;
      entry["hwnd"] = static_cast<Json::UInt64>(reinterpret_cast<uintptr_t>(hwnd));
      reply["windows"].append(entry);
    }
    return reply;
  }
  if (op == "data_folder") {
    reply["folder"] = Narrow(GetUserAppDataDir(request["account"].asString()));
    return reply;
  }
  if (op == "action") {
    auto found = Actions().find(request["name"].asString());
    if (found == Actions().end()) return Failure("no such action");
    Json::Value result = found->second(request["args"]);
    if (!result.isObject()) result = Json::Value(Json::objectValue);
    if (!result.isMember("ok")) result["ok"] = true;
    return result;
  }

  ui::Window* window = FindWindowOf(request);
  if (!window) return Failure("no such window");
  HWND hwnd = window->GetHWND();
  reply["hwnd"] = static_cast<Json::UInt64>(reinterpret_cast<uintptr_t>(hwnd));
  reply["visible"] = ::IsWindowVisible(hwnd) != FALSE;
  if (op == "window") return reply;
  if (op == "watch_images") return WatchImages(window, request, reply);
  if (op == "close") {
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return reply;
  }

  const std::wstring control_name = Wide(request["control"]);
  ui::Control* control = FindControlOf(window, control_name);
  if (op == "capture") {
    RECT rc = {0, 0, 1 << 15, 1 << 15};
    if (!control_name.empty()) {
      if (!control) return Failure("no such control");
      rc = control->GetPos();
    }
    if (!WriteCapture(window, rc, Wide(request["path"]), &reply)) return Failure("capture failed");
    return reply;
  }
  if (op == "visible") {
    reply["visible"] = control != nullptr && Shown(control, hwnd);
    return reply;
  }
  if (!control) return Failure("no such control");
  if (op == "image") {
    reply["image"] = Narrow(control->GetBkImage());
    return reply;
  }
  const bool pointing = op == "click" || op == "right_click" || op == "drag" || op == "hover";
  RECT rc = control->GetPos();
  if (::IsRectEmpty(&rc) || pointing) {
    // A window opened a moment ago is laid out by its first paint, and a
    // list that changed since the last paint may have moved its rows: the
    // user points at what the screen shows.
    ::InvalidateRect(hwnd, nullptr, FALSE);
    ::UpdateWindow(hwnd);
    rc = control->GetPos();
  }
  if (::IsRectEmpty(&rc) && op != "text" && op != "rect" && op != "children")
    return Failure("control not laid out");
  if (op == "text") {
    reply["text"] = Narrow(TextOf(control));
  } else if (op == "rect") {
    reply["rect"] = RectValue(rc);
  } else if (op == "children") {
    reply["children"] = Json::Value(Json::arrayValue);
    if (auto* box = dynamic_cast<ui::Box*>(control)) {
      for (int i = 0; i < box->GetCount(); ++i) {
        ui::Control* item = box->GetItemAt(i);
        Json::Value entry;
        entry["name"] = Narrow(item->GetName());
        entry["text"] = Narrow(TextOf(item));
        entry["visible"] = item->IsVisible();
        reply["children"].append(entry);
      }
    }
  } else if (op == "click") {
    // The pointer comes first, since some controls show only under it; a
    // control not shown then is not there to be clicked.
    const POINT middle = ShownMiddle(control, rc);
    SendMouse(hwnd, WM_MOUSEMOVE, 0, middle);
    if (!Shown(control, hwnd)) return Failure("control not shown");
    SendMouse(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    // The button may have destroyed the window.
    if (::IsWindow(hwnd)) SendMouse(hwnd, WM_LBUTTONUP, 0, middle);
  } else if (op == "hover") {
    // A message alone would be undone: the system tracks the real pointer
    // and reports it leaving the window when it is elsewhere.
    const POINT middle = ShownMiddle(control, rc);
    POINT screen = middle;
    ::ClientToScreen(hwnd, &screen);
    ::SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::SetCursorPos(screen.x, screen.y);
    SendMouse(hwnd, WM_MOUSEMOVE, 0, middle);
  } else if (op == "right_click") {
    // The press, the context menu the system sends for it (in screen
    // coordinates, whichever message it comes with), then the release.
    const POINT middle = ShownMiddle(control, rc);
    POINT screen = middle;
    ::ClientToScreen(hwnd, &screen);
    SendMouse(hwnd, WM_MOUSEMOVE, 0, middle);
    if (!Shown(control, hwnd)) return Failure("control not shown");
    SendMouse(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, middle);
    if (::IsWindow(hwnd)) SendMouse(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), screen);
    if (::IsWindow(hwnd)) SendMouse(hwnd, WM_RBUTTONUP, 0, middle);
  } else if (op == "type") {
    // Focus and keystrokes in one go: nothing may take the focus in between.
    if (request.get("activate", true).asBool()) BringToFront(hwnd);
    control->SetFocus();
    for (wchar_t ch : Wide(request["text"]))
      ::SendMessageW(hwnd, WM_CHAR, ch, 1);
  } else if (op == "key") {
    if (request.get("activate", true).asBool()) BringToFront(hwnd);
    control->SetFocus();
    const WPARAM key = request["vk"].asUInt();
    ::SendMessageW(hwnd, WM_KEYDOWN, key, 1);
    if (::IsWindow(hwnd)) ::SendMessageW(hwnd, WM_KEYUP, key, 0xC0000001);
  } else if (op == "wheel") {
    // The wheel over the control's middle: positive notches roll away from
    // the user (up). The point of WM_MOUSEWHEEL is in screen coordinates.
    POINT point = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ::ClientToScreen(hwnd, &point);
    const int notches = request["notches"].asInt();
    const short delta = static_cast<short>(notches < 0 ? -WHEEL_DELTA : WHEEL_DELTA);
    for (int i = 0; i < std::abs(notches) && ::IsWindow(hwnd); ++i)
      ::SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(point.x, point.y));
  } else if (op == "drag") {
    const Json::Value& points = request["points"];
    if (!points.isArray() || points.size() < 2) return Failure("a drag needs two points");
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    for (Json::ArrayIndex i = 0; i < points.size() && ::IsWindow(hwnd); ++i) {
      const POINT point = {rc.left + static_cast<LONG>(points[i][0].asDouble() * (width - 1)),
                           rc.top + static_cast<LONG>(points[i][1].asDouble() * (height - 1))};
      if (i == 0) {
        SendMouse(hwnd, WM_MOUSEMOVE, 0, point);
        SendMouse(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, point);
      } else if (i + 1 == points.size()) {
        SendMouse(hwnd, WM_MOUSEMOVE, MK_LBUTTON, point);
        if (::IsWindow(hwnd)) SendMouse(hwnd, WM_LBUTTONUP, 0, point);
      } else {
        SendMouse(hwnd, WM_MOUSEMOVE, MK_LBUTTON, point);
      }
    }
  } else {
    return Failure("unknown op");
  }
  return reply;
}

// One reply a line on standard output.
void WriteReply(const Json::Value& reply) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  const std::string line = Json::writeString(builder, reply) + "\n";
  static std::mutex output;
  std::lock_guard<std::mutex> lock(output);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()),
              &written, nullptr);
}

// Posts |request| to the UI thread, retrying until thread 0 is registered.
void RunOnUi(const Json::Value& request) {
  auto task = [request] {
    Json::Value reply;
    try {
      reply = Handle(request);
    } catch (const std::exception& error) {
      reply = Failure(error.what());
    }
    reply["seq"] = request["seq"];
    WriteReply(reply);
  };
  for (int tries = 0; tries < 3000; ++tries) {
    if (vbase::ThreadManager::PostTask(kThreadUI, task)) return;
    ::Sleep(10);
  }
  Json::Value reply = Failure("the UI thread did not start");
  reply["seq"] = request["seq"];
  WriteReply(reply);
}

void ReadRequests() {
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  std::string pending;
  char buffer[4096];
  DWORD read = 0;
  while (::ReadFile(input, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    pending.append(buffer, read);
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      Json::Value request;
      Json::CharReaderBuilder builder;
      std::string errors;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      if (!reader->parse(line.data(), line.data() + line.size(), &request, &errors) ||
          !request.isObject()) {
        WriteReply(Failure("not a JSON object"));
        continue;
      }
      if (request["op"].asString() == "process") {
        // Answered at once: a client started through Wine's loader is
        // found by it, before its UI thread runs.
        Json::Value reply;
        reply["ok"] = true;
        reply["pid"] = static_cast<Json::UInt>(::GetCurrentProcessId());
        reply["seq"] = request["seq"];
        WriteReply(reply);
        continue;
      }
      RunOnUi(request);
    }
  }
}

}  // namespace

void RegisterAgentAction(const std::string& name, const AgentAction& action) {
  Actions()[name] = action;
}

void StartClientAgent() {
  // A client started through a Linux program (see RemoteClient) talks over
  // the two named pipes that VEL_AGENT_PIPE names instead of its standard
  // input and output.
  wchar_t name[MAX_PATH] = {};
  const DWORD n = ::GetEnvironmentVariableW(kAgentPipeVariable, name, MAX_PATH);
  if (n > 0 && n < MAX_PATH) {
    const std::wstring pipe(name, n);
    HANDLE input = ::CreateFileW((pipe + L"-in").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE output = ::CreateFileW((pipe + L"-out").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (input != INVALID_HANDLE_VALUE) ::SetStdHandle(STD_INPUT_HANDLE, input);
    if (output != INVALID_HANDLE_VALUE) ::SetStdHandle(STD_OUTPUT_HANDLE, output);
  }
  std::thread(&ReadRequests).detach();
}

}  // namespace app_test
