/*
 * Gives the login tests a running UI, an SDK signed in to the fixture's service and a view of the
 * traffic between them. Lesson requests reach the relay's loopback port, where one thread accepts
 * connections and one more per connection reads, answers and records; the relay's mutex guards the
 * lists and the canned answer these threads share with the test. UI helpers hand their work to the
 * UI thread through RunOnUiThread and pass references to locals, so they count on it to finish
 * before it returns. The capture functions copy the window's pixels from the screen for comparison
 * or for a PNG.
 */
#include "app/test/login_test_support.h"

#include <ws2tcpip.h>
#include <gdiplus.h>

#include <algorithm>
#include <memory>

#include "app/app_paths.h"
#include "app/command_line.h"
#include "app/login/login_form.h"
#include "app/main_thread.h"
#include "app/sdk_startup.h"
#include "app/server_conf.h"
#include "app/test/app_test_support.h"
#include "localcloud/libs/test/standin_harness.h"
#include "sdk/chatroom.h"
#include "sdk/client.h"
#include "ui/box/scrollable_box.h"
#include "ui/core/control.h"
#include "ui/core/global_resources.h"
#include "ui/core/window.h"
#include "ui/richedit/rich_edit.h"

namespace app_test {

void UseProgramSkins(bool english) {
  // Startup runs on the first call only, always with the default theme; later calls, and the rest
  // of the first one, merely switch the resource path and the language value.
  static bool started = false;
  RunOnUiThread([english] {
    const std::wstring themes = ProgramFolder() + L"themes\\";
    if (!started) {
      started = true;
      ui::GlobalResources::Startup(themes + L"default\\", nullptr);
    }
    ui::GlobalResources::SetResourcePath(themes + (english ? L"enus\\" : L"default\\"));
    SetCommandLineValue(kSwitchLanguage, english ? L"enus" : L"");
  });
}

namespace {

// send may accept only part of the data, so the loop resumes at the first unsent byte: if 4 of 10
// bytes go out, the next call starts at offset 4 with 6 left.
bool SendAll(SOCKET socket, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    int n = ::send(socket, data.data() + sent, static_cast<int>(data.size() - sent), 0);
    if (n <= 0)
      return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Waits until |socket| has data, checking |stopping| (when given) every
// tenth of a second: a socket blocked in recv is not woken by a shutdown
// from another thread under Wine, and the HTTP tool keeps its idle
// connection open for half a minute.
bool WaitReadable(SOCKET socket, const std::atomic<bool>* stopping) {
  while (!stopping || !*stopping) {
    // select overwrites the set it is given, so it is refilled on every round.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval tenth = {0, 100000};
    // Winsock ignores the first argument. Without |stopping| the null timeout waits indefinitely;
    // with it, a result of 0 means the tenth of a second passed and the flag is checked again,
    // while a negative result ends the wait as a failure.
    const int ready = ::select(0, &readable, nullptr, nullptr, stopping ? &tenth : nullptr);
    if (ready != 0)
      return ready > 0;
  }
  return false;
}

// Reads one HTTP message (head and a Content-Length body) from |socket|,
// keeping whatever came after it in |pending|; gives up once |stopping|.
bool ReadMessage(SOCKET socket, std::string* pending, std::string* head, std::string* body,
                 const std::atomic<bool>* stopping = nullptr) {
  // The head is complete at the first blank line, which may already be in |pending| from an
  // earlier read. A peer that closes between messages makes recv return 0, so false is also the
  // normal end of a kept-alive connection.
  size_t head_end;
  while ((head_end = pending->find("\r\n\r\n")) == std::string::npos) {
    char buffer[4096];
    if (!WaitReadable(socket, stopping))
      return false;
    int n = ::recv(socket, buffer, sizeof(buffer), 0);
    if (n <= 0)
      return false;
    pending->append(buffer, static_cast<size_t>(n));
  }
  *head = pending->substr(0, head_end);
  size_t length = 0;
  // Header names are case-insensitive, so the search runs on a lowered copy while |head| keeps its
  // original spelling for the record. The search key is 17 characters long, hence the + 17 to
  // reach the number; without the header the length stays 0 and the body is empty.
  std::string lower = *head;
  for (char& c : lower)
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  size_t at = lower.find("\r\ncontent-length:");
  if (at != std::string::npos)
    length = static_cast<size_t>(atoi(lower.c_str() + at + 17));
  // The 4 is the blank line "\r\n\r\n", which goes into neither |head| nor |body|: a head of 100
  // bytes with a length of 20 makes a message of 124 bytes.
  const size_t total = head_end + 4 + length;
  while (pending->size() < total) {
    char buffer[4096];
    if (!WaitReadable(socket, stopping))
      return false;
    int n = ::recv(socket, buffer, sizeof(buffer), 0);
    if (n <= 0)
      return false;
    pending->append(buffer, static_cast<size_t>(n));
  }
  *body = pending->substr(head_end + 4, length);
  // Only this message is removed, so the start of a following one is kept for the next call.
  pending->erase(0, total);
  return true;
}

// |host| has to be a dotted IPv4 address, since inet_pton resolves no names. The caller owns the
// returned socket and closes it.
SOCKET ConnectTo(const std::string& host, int port) {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

}  // namespace

RecordingHttpRelay::RecordingHttpRelay(const std::string& host, int port)
    : target_host_(host), target_port_(port) {
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
  listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // The port is left at 0, which lets the system choose a free one; getsockname then reads it back
  // for base_address().
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::listen(listener_, 8);
  int size = sizeof(address);
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  // The thread starts last, when the listener it uses is ready.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

RecordingHttpRelay::~RecordingHttpRelay() {
  // The order matters: the flag and the closed listener end AcceptLoop, and only after its join
  // can no further client or worker be added, so the lists may be walked to the end.
  stopping_ = true;
  ::closesocket(listener_);
  acceptor_.join();
  {
    // The lock is given up before the workers are joined, because a worker in Serve may still need
    // it to record its exchange.
    std::lock_guard<std::mutex> lock(mutex_);
    for (SOCKET client : clients_)
      ::shutdown(client, SD_BOTH);
  }
  for (std::thread& worker : workers_)
    worker.join();
}

std::string RecordingHttpRelay::base_address() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordingHttpRelay::Exchange> RecordingHttpRelay::exchanges() {
  // Returns a copy, so the caller can examine it while workers go on recording.
  std::lock_guard<std::mutex> lock(mutex_);
  return exchanges_;
}

void RecordingHttpRelay::AnswerWith(const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  own_answer_ = body;
}

void RecordingHttpRelay::AcceptLoop() {
  while (!stopping_) {
    SOCKET client = ::accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET)
      return;
    std::lock_guard<std::mutex> lock(mutex_);
    clients_.push_back(client);
    workers_.emplace_back([this, client] { Serve(client); });
  }
}

// Serves one client connection, request after request, until it closes, a relay step fails or the
// relay is stopping.
void RecordingHttpRelay::Serve(SOCKET client) {
  std::string pending;
  std::string head;
  std::string body;
  while (ReadMessage(client, &pending, &head, &body, &stopping_)) {
    Exchange exchange;
    size_t line_end = head.find("\r\n");
    exchange.request_line = head.substr(0, line_end);
    // |at| stands on the "\r\n" before each header. For "G\r\nA: 1\r\nB: 2" it is 1, then 7: the
    // first round takes 4 characters from index 3, the second finds no further break and takes the
    // rest.
    size_t at = line_end;
    while (at != std::string::npos && at < head.size()) {
      size_t next = head.find("\r\n", at + 2);
      exchange.headers.push_back(head.substr(at + 2, next == std::string::npos ? std::string::npos
                                                                               : next - at - 2));
      at = next;
    }
    exchange.body = body;
    std::string own_answer;
    {
      // The answer is copied per request so that the lock is not held during network traffic;
      // AnswerWith affects requests that get here after it.
      std::lock_guard<std::mutex> lock(mutex_);
      own_answer = own_answer_;
    }
    std::string reply_pending, reply_head, reply_body;
    bool relayed = false;
    if (!own_answer.empty()) {
      reply_head = "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
                   "Content-Length: " + std::to_string(own_answer.size());
      reply_body = own_answer;
      relayed = true;
    } else {
      // Each relayed request gets its own connection to the service, even when the client keeps
      // its connection open. The blank line cut off by ReadMessage is put back.
      SOCKET service = ConnectTo(target_host_, target_port_);
      relayed = service != INVALID_SOCKET && SendAll(service, head + "\r\n\r\n" + body) &&
                ReadMessage(service, &reply_pending, &reply_head, &reply_body);
      if (service != INVALID_SOCKET)
        ::closesocket(service);
    }
    exchange.reply_body = reply_body;
    {
      // Recorded before the reply is sent, so a test that sees the effect of a reply also finds
      // its exchange. A request that could not be relayed is recorded too, with an empty reply
      // body, and its connection is then closed unanswered.
      std::lock_guard<std::mutex> lock(mutex_);
      exchanges_.push_back(exchange);
    }
    if (!relayed || !SendAll(client, reply_head + "\r\n\r\n" + reply_body))
      break;
  }
  ::closesocket(client);
}

namespace {

bool g_sdk_started = false;

}  // namespace

bool StartSdkAgainstService(const std::string& lesson_address, const std::string& link_address) {
  const localcloud::testing::ServiceInfo& service = localcloud::testing::Service();
  if (!service.ok)
    return false;
  // The settings (they hold the application key) stay for the whole run and
  // go when the test program ends.
  static TempFolder folder;
  // A later call returns true but its addresses are ignored; those of the first call stay in force
  // for the process.
  if (g_sdk_started)
    return true;
  g_sdk_started = true;
  const std::wstring path = folder.path() + L"server_conf.txt";
  WriteTextFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config kAppKey=\"" +
                          service.app_key + "\" kVELDefaultLinkAddress=\"" +
                          (link_address.empty() ? service.link : link_address) +
                          "\" kLessonServerAddress=\"" + lesson_address +
                          "\" kVELSDKLogLevel=\"5\" kVELDbEncryptKey=\"test\" />\n");
  SetServerConfPathForTesting(path);
  InitSdk();
  return true;
}

void EndProgramWithSdk() {
  StopUiThread();
  if (!g_sdk_started)
    return;
  vel_chatroom::ChatRoom::Cleanup();
  CleanupSdk();
}

namespace {

// The data folders that the logins of a test program create (the log, the
// image and audio folders of the account), removed when the program ends.
class UserFoldersOfTheRun {
 public:
  ~UserFoldersOfTheRun() {
    for (const std::wstring& folder : folders_)
      RemoveFolder(folder);
  }
  void Add(const std::wstring& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!folder.empty() && std::find(folders_.begin(), folders_.end(), folder) == folders_.end())
      folders_.push_back(folder);
  }

 private:
  std::mutex mutex_;
  std::vector<std::wstring> folders_;
};

// Built at the first login and destroyed at program exit, which is when the folders are removed.
UserFoldersOfTheRun& UserFolders() {
  static UserFoldersOfTheRun folders;
  return folders;
}

}  // namespace

bool KeepAliveBackend::Login(const std::string& app_key, const std::string& account,
                             const std::string& token,
                             const vel::Client::LoginCallback& callback) {
  // Counts attempts, not successes: a sign-in that the SDK refuses raises it as well.
  ++logins;
  // Without an account the SDK names its own data folder, shared by all.
  if (!account.empty())
    UserFolders().Add(GetUserAppDataDir(account));
  return vel::Client::Login(app_key, account, token, callback);
}

void KeepAliveBackend::Relogin() { vel::Client::Relogin(); }

void KeepAliveBackend::Logout(int logout_type, const vel::Client::LogoutCallback& callback) {
  vel::Client::Logout(logout_type, callback);
}

// The form is returned even if it has not become visible within the wait; null means only that
// none was created.
LoginForm* OpenLoginForm() {
  LoginForm* form = nullptr;
  RunOnUiThread([&form] { form = ShowLoginForm(LoginForm::kClassName); });
  if (!form)
    return nullptr;
  // Shown once the fade-in has run.
  WaitOnUiThreadUntil([form] { return ::IsWindowVisible(form->GetHWND()) != FALSE; });
  return form;
}

void TypeInto(ui::Window* window, const wchar_t* name, const std::wstring& text) {
  // Focus and keystrokes in one go: nothing may take the focus in between.
  RunOnUiThread([window, name, &text] {
    ui::Control* edit = window->FindControl(name);
    if (!edit)
      return;
    ::SetForegroundWindow(window->GetHWND());
    edit->SetFocus();
    for (wchar_t ch : text)
      ::SendMessageW(window->GetHWND(), WM_CHAR, ch, 1);
  });
  FlushUiThread();
}

// The control is looked up on the UI thread, and an unknown name results in no click and no error.
void ClickControl(ui::Window* window, const wchar_t* name) {
  RunOnUiThread([window, name] { ClickOnUiThread(window, window->FindControl(name)); });
}

bool ClickOnUiThread(ui::Window* window, ui::Control* control) {
  if (!control)
    return false;
  const HWND hwnd = window->GetHWND();
  // A user clicks what has been painted: a layout still pending (a page just
  // switched, say) is done first, or the press lands where the control was.
  if (window->IsArrangePending())
    ::SendMessageW(hwnd, WM_PAINT, 0, 0);
  RECT rc = control->GetPos();
  // Inside scrolled boxes a control's place is in the content's own space.
  for (ui::Control* parent = control->GetParent(); parent; parent = parent->GetParent()) {
    // A control at top 500 in a box scrolled down by 300 is seen at 200; the offsets of nested
    // boxes add up.
    if (auto* scrolled = dynamic_cast<ui::ScrollableBox*>(parent)) {
      const SIZE scroll = scrolled->GetScrollPos();
      ::OffsetRect(&rc, -scroll.cx, -scroll.cy);
    }
  }
  const LPARAM point = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, point);
  ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, point);
  if (::IsWindow(hwnd))
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, point);
  return true;
}

Pixels CaptureClientWhen(HWND hwnd, const std::function<bool(const Pixels&)>& shows) {
  Pixels pixels;
  // 3000 rounds with 10 ms of sleep make at least 30 seconds. |shows| is not asked about a capture
  // of zero width.
  for (int round = 0; round < 3000; ++round) {
    pixels = CaptureClient(hwnd);
    if (pixels.width > 0 && shows(pixels))
      break;
    ::Sleep(10);
  }
  return pixels;
}

Pixels CaptureClient(HWND hwnd) {
  Pixels pixels;
  RECT client = {};
  ::GetClientRect(hwnd, &client);
  POINT origin = {0, 0};
  ::ClientToScreen(hwnd, &origin);
  // A client rectangle starts at 0,0, so right and bottom are the width and height. For an empty
  // area |rgb| stays empty, and At must not be used on it.
  pixels.width = client.right;
  pixels.height = client.bottom;
  if (pixels.width <= 0 || pixels.height <= 0)
    return pixels;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = pixels.width;
  // A negative height makes the bitmap top-down, so the first row in memory is the top one, as At
  // expects. At 32 bits a pixel the rows have no padding and can be copied as one block.
  info.bmiHeader.biHeight = -pixels.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, pixels.width, pixels.height, screen, origin.x, origin.y, SRCCOPY);
  ::GdiFlush();
  const DWORD* source = static_cast<const DWORD*>(bits);
  // The pixels are copied before DeleteObject frees the memory behind |bits|, and after GdiFlush
  // has made sure the BitBlt is finished. The top byte carries no colour and is cleared so that
  // values compare as 0xRRGGBB.
  pixels.rgb.assign(source, source + static_cast<size_t>(pixels.width) * pixels.height);
  for (DWORD& value : pixels.rgb)
    value &= 0xFFFFFF;
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return pixels;
}

bool SavePng(const Pixels& pixels, const std::wstring& path) {
  if (pixels.rgb.empty())
    return false;
  // Works on a copy with full alpha, since captured pixels have a top byte of 0 and would be saved
  // transparent: 0x336699 becomes 0xFF336699. The Bitmap uses this buffer directly, so it has to
  // outlive the Save. GDI+ must already be started.
  std::vector<DWORD> argb(pixels.rgb);
  for (DWORD& value : argb)
    value |= 0xFF000000;
  Gdiplus::Bitmap bitmap(pixels.width, pixels.height, pixels.width * 4, PixelFormat32bppARGB,
                         reinterpret_cast<BYTE*>(argb.data()));
  UINT count = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&count, &size);
  // |size| is in bytes and exceeds |count| structures, because the strings that the entries point
  // to, such as MimeType, lie in the same buffer.
  std::vector<BYTE> buffer(size);
  Gdiplus::ImageCodecInfo* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  Gdiplus::GetImageEncoders(count, size, codecs);
  for (UINT i = 0; i < count; ++i) {
    if (std::wstring(codecs[i].MimeType) == L"image/png")
      return bitmap.Save(path.c_str(), &codecs[i].Clsid, nullptr) == Gdiplus::Ok;
  }
  return false;
}

}  // namespace app_test
