/*
 * Starts one client process for a test and operates it by JSON requests, one a line, each answered
 * by the reply with the same number. Launch connects through the child's standard input and
 * output, or through named pipes and Wine's loader when a Linux environment is set; either way
 * HoldInJob ties the process's life to this object. The window methods build a request, send it
 * through Call and read the reply, where a failure is a null value that reads as false, zero or
 * empty. A client's pipes and its buffer of unread bytes have no lock, so one client takes one
 * call at a time.
 */
#include <winsock2.h>  // before the header's windows.h: login_test_support.h needs it

#include "app/test/driven/remote_client.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <thread>

#include "app/test/driven/client_agent.h"
#include "base/util/unicode_conversion.h"
#include "localcloud/libs/test/standin_harness.h"

namespace app_test {
namespace {

std::string Narrow(const std::wstring& wide) { return vbase::UTF16ToUTF8(wide); }

// Widens each byte by itself, which is right for ASCII only; other text needs UTF8ToUTF16.
std::wstring WideAscii(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Wine's loader: its Linux path.
std::wstring WineLoader() {
  wchar_t value[MAX_PATH] = {};
  // The result is the length without the terminator, 0 when the variable is unset, or the size
  // needed when the buffer is too small. The last two cases take the default path.
  const DWORD n = ::GetEnvironmentVariableW(L"VEL_WINE", value, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(value, n) : L"/usr/lib/wine/wine64";
}

// Whether a client connects to the named pipe |end| within two minutes
// (Wine may take long to start a program on a busy machine). The wait
// runs on a thread of its own, left behind when nobody comes.
struct PipeWait {
  HANDLE end;
  std::atomic<bool> connected{false};
};

DWORD WINAPI WaitForPipeClient(void* argument) {
  auto* w = static_cast<PipeWait*>(argument);
  // ERROR_PIPE_CONNECTED means that the client came between the pipe's creation and this call,
  // which counts as connected.
  w->connected = ::ConnectNamedPipe(w->end, nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED;
  return 0;
}

bool Connected(HANDLE end) {
  // On the heap because the waiting thread may outlast this call: after a timeout it can still
  // write to the object, so only a thread that has ended lets it be deleted.
  auto* wait = new PipeWait{end};
  HANDLE thread = ::CreateThread(nullptr, 0, &WaitForPipeClient, wait, 0, nullptr);
  if (!thread) {
    delete wait;
    return false;
  }
  const bool ended = ::WaitForSingleObject(thread, 120000) == WAIT_OBJECT_0;
  ::CloseHandle(thread);
  const bool connected = ended && wait->connected;
  if (ended) delete wait;
  return connected;
}

// This process's environment block with |variables| set in it.
std::wstring EnvironmentBlockWith(const std::vector<std::pair<std::string, std::string>>& variables) {
  // The block is a run of NAME=value strings, each ended by a null, with one more null at the end.
  // An inherited entry that a new variable replaces is left out, so no name stands twice.
  std::wstring block;
  wchar_t* strings = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry && *entry; entry += wcslen(entry) + 1) {
    const std::wstring text(entry);
    bool replaced = false;
    for (const auto& variable : variables) {
      // The "=" is part of the comparison, and case is ignored as Windows does for these names:
      // setting PATH drops "Path=C:\x" but keeps "PATHEXT=.EXE", whose fifth character differs.
      const std::wstring name = vbase::UTF8ToUTF16(variable.first) + L"=";
      replaced = replaced || _wcsnicmp(text.c_str(), name.c_str(), name.size()) == 0;
    }
    if (!replaced) block += text + L'\0';
  }
  if (strings) ::FreeEnvironmentStringsW(strings);
  for (const auto& variable : variables)
    block += vbase::UTF8ToUTF16(variable.first + "=" + variable.second) + L'\0';
  block += L'\0';
  return block;
}

}  // namespace

// Ends the client before the members go: termination does not wait for the process, so up to ten
// seconds are given for it to let go of its files before the capture folder is removed.
RemoteClient::~RemoteClient() {
  if (job_) {
    ::TerminateJobObject(job_, 1);
    if (process_) ::WaitForSingleObject(process_, 10000);
    ::CloseHandle(job_);
  }
  if (process_) ::CloseHandle(process_);
  if (to_agent_) ::CloseHandle(to_agent_);
  if (from_agent_) ::CloseHandle(from_agent_);
}

bool RemoteClient::Launch(ClientCopy* copy, const std::wstring& arguments) {
  // One object holds one client: once a process is held, even an ended one, a second launch is
  // refused.
  if (process_) return false;
  const std::wstring program = L"\"" + copy->folder() + L"velmora_driven.exe\" " + arguments;
  if (linux_environment_.empty()) {
    if (!StartWithPipes(program, copy->folder())) return false;
  } else if (!StartThroughLinux(program, copy->folder())) {
    return false;
  }
  // Made only once the client has started; until then Capture returns empty pixels.
  capture_folder_.reset(new TempFolder());
  return true;
}

bool RemoteClient::StartWithPipes(std::wstring command, const std::wstring& folder) {
  // Makes both ends of both pipes inheritable at first. The parent's ends lose that below: a child
  // holding a copy of to_agent_ would keep its own input open after this process closed it.
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE child_input = nullptr, child_output = nullptr;
  if (!::CreatePipe(&child_input, &to_agent_, &inherit, 0)) return false;
  if (!::CreatePipe(&from_agent_, &child_output, &inherit, 0)) {
    ::CloseHandle(child_input);
    return false;
  }
  // Only the child's ends are inherited.
  ::SetHandleInformation(to_agent_, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(from_agent_, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_input;
  startup.hStdOutput = child_output;
  startup.hStdError = nullptr;
  PROCESS_INFORMATION info = {};
  // Suspended, so that the client is in its job before it runs any code and could start processes
  // outside it. CreateProcessW may write into the command line, hence the string taken by value.
  // The child's ends are closed here afterwards; otherwise from_agent_ would not report a broken
  // pipe when the client dies.
  const BOOL created = ::CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                       folder.c_str(), &startup, &info);
  ::CloseHandle(child_input);
  ::CloseHandle(child_output);
  if (!created) return false;
  HoldInJob(info.hProcess, info.dwProcessId);
  ::ResumeThread(info.hThread);
  ::CloseHandle(info.hThread);
  return true;
}

bool RemoteClient::StartThroughLinux(const std::wstring& program, const std::wstring& folder) {
  // Wine gives a Windows program its parent's Linux environment whatever
  // the Windows block says, but builds a Linux program's from the block:
  // so this client starts through Wine's loader, run by a shell that keeps
  // the test's own output out of its hands. A Linux program gets none of
  // our pipes: the agent talks over named ones, named in the block.
  static std::atomic<int> launches{0};
  // The process id and the counter keep names apart between test programs and between clients of
  // one program: the second launch in process 4312 gets \\.\pipe\vel-agent-4312-2. The "-in" and
  // "-out" endings are from the agent's side, so this side writes to "-in" and reads from "-out".
  const std::wstring pipe = L"\\\\.\\pipe\\vel-agent-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(++launches);
  to_agent_ = ::CreateNamedPipeW((pipe + L"-in").c_str(), PIPE_ACCESS_OUTBOUND,
                                 PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
  from_agent_ = ::CreateNamedPipeW((pipe + L"-out").c_str(), PIPE_ACCESS_INBOUND,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 1 << 20, 0, nullptr);
  for (HANDLE* end : {&to_agent_, &from_agent_}) {
    if (*end == INVALID_HANDLE_VALUE) *end = nullptr;  // the destructor closes the other
  }
  if (!to_agent_ || !from_agent_) return false;
  std::vector<std::pair<std::string, std::string>> variables = linux_environment_;
  variables.emplace_back(vbase::UTF16ToUTF8(kAgentPipeVariable), vbase::UTF16ToUTF8(pipe));
  std::wstring block = EnvironmentBlockWith(variables);
  const std::wstring loader = WineLoader();
  // After the script, sh takes the next word as $0 and the rest as $@. The loader is therefore $0,
  // and the quoted program path with its arguments is $@; exec then puts the loader in the shell's
  // place.
  std::wstring command = L"/bin/sh -c \"exec \\\"$0\\\" \\\"$@\\\" </dev/null >/dev/null 2>&1\" \"" + loader +
                         L"\" " + program;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  // The block holds wide characters, which CreateProcessW reads as such only with
  // CREATE_UNICODE_ENVIRONMENT.
  if (!::CreateProcessW(L"Z:\\bin\\sh", &command[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        &block[0], folder.c_str(), &startup, &info))
    return false;
  // A Linux program's handles say nothing about the client it starts.
  if (info.hThread) ::CloseHandle(info.hThread);
  if (info.hProcess) ::CloseHandle(info.hProcess);
  // Both ends connect once the client's agent runs.
  return Connected(to_agent_) && Connected(from_agent_) && AdoptAgentProcess();
}

// Takes over the process handle, which the destructor closes. The handle must carry the terminate
// and set-quota rights, or it cannot be assigned to the job.
void RemoteClient::HoldInJob(HANDLE process, DWORD pid) {
  job_ = ::CreateJobObjectW(nullptr, nullptr);
  // The client ends with the test program, even when the test is killed.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
  ::AssignProcessToJobObject(job_, process);
  process_ = process;
  pid_ = pid;
}

// Finds the client by asking the agent for its process id, as the handles from the start belong to
// the shell. It uses Exchange directly because Call refuses to send until process_ is set, which
// happens only at the end here.
bool RemoteClient::AdoptAgentProcess() {
  Json::Value request;
  request["op"] = "process";
  // The first answer comes once Wine has started the program.
  const DWORD pid = Exchange(request, 120000)["pid"].asUInt();
  // A missing reply reads as 0 too, so this covers a timeout and a broken pipe.
  if (pid == 0) return false;
  // SYNCHRONIZE serves the waits in Running and WaitForExit; terminate and set-quota are what the
  // job needs.
  HANDLE process = ::OpenProcess(
      SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_SET_QUOTA | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return false;
  HoldInJob(process, pid);
  return true;
}

// Signs in to the lesson web service from the test itself and passes the resulting account, token,
// room and role to the client on its command line. A refused login starts no process.
bool RemoteClient::LaunchLesson(ClientCopy* copy, const std::string& account,
                                const std::string& password, const std::string& lesson,
                                bool english) {
  Json::Value login = localcloud::testing::LessonLogin(account, password, lesson);
  if (!login["RST"].asBool()) {
    // Says what the lesson web service answered (null when nothing came).
    std::fprintf(stderr, "the lesson login of %s failed: %s\n", account.c_str(), login.toStyledString().c_str());
    return false;
  }
  std::wstring arguments = L"/ACCID " + WideAscii(login["ACCID"].asString()) + L" /TOKEN " +
                           WideAscii(login["TOKEN"].asString()) + L" /ROOM_ID " +
                           WideAscii(login["ROOMID"].asString()) + L" /ROLE " +
                           WideAscii(login["ROLE"].asString());
  if (english) arguments += L" /QIRA_LANG enus";
  return Launch(copy, arguments);
}

// A wait of zero returns at once: WAIT_TIMEOUT means the process has not ended. Before a launch
// the answer is false.
bool RemoteClient::Running() const {
  return process_ && ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

bool RemoteClient::WaitForExit(DWORD timeout_ms) {
  return process_ && ::WaitForSingleObject(process_, timeout_ms) == WAIT_OBJECT_0;
}

// Returns null at once when the client was never started or has ended, rather than letting the
// caller sit out the timeout.
Json::Value RemoteClient::Call(const Json::Value& request, int timeout_ms) {
  if (!to_agent_ || !Running()) return Json::Value();
  return Exchange(request, timeout_ms);
}

// Writes the request with a fresh number, then gathers bytes until a whole line with that number
// arrives. Null stands for a failed write, a broken pipe or a timeout.
Json::Value RemoteClient::Exchange(const Json::Value& request, int timeout_ms) {
  // Clients may be driven from threads of their own.
  static std::atomic<int> sequence{0};
  Json::Value numbered = request;
  numbered["seq"] = ++sequence;
  Json::StreamWriterBuilder builder;
  // No indentation keeps the JSON on one line; a line break inside would split the request for an
  // agent that reads one a line.
  builder["indentation"] = "";
  const std::string line = Json::writeString(builder, numbered) + "\n";
  DWORD written = 0;
  if (!::WriteFile(to_agent_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr))
    return Json::Value();

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    size_t end;
    // Takes whole lines only and keeps the rest for the next read: from {"seq":7} and a newline
    // followed by {"se, the first reply is parsed and {"se stays in pending_, even across calls.
    while ((end = pending_.find('\n')) != std::string::npos) {
      const std::string reply_line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      Json::Value reply;
      Json::CharReaderBuilder reader_builder;
      std::unique_ptr<Json::CharReader> reader(reader_builder.newCharReader());
      std::string errors;
      // Replies to requests that timed out earlier are passed over.
      if (reader->parse(reply_line.data(), reply_line.data() + reply_line.size(), &reply,
                        &errors) &&
          reply.isObject() && reply["seq"] == numbered["seq"]) {
        return reply;
      }
    }
    DWORD available = 0;
    // Peeking comes first because ReadFile on an empty pipe would block past the deadline. It
    // fails once the client's end is closed, which ends the wait early.
    if (!::PeekNamedPipe(from_agent_, nullptr, 0, nullptr, &available, nullptr))
      return Json::Value();
    if (available > 0) {
      std::string buffer(available, '\0');
      DWORD read = 0;
      if (!::ReadFile(from_agent_, &buffer[0], available, &read, nullptr)) return Json::Value();
      pending_.append(buffer.data(), read);
      continue;
    }
    // Checked only when the pipe is empty, so a reply that has already arrived is still read after
    // the deadline.
    if (std::chrono::steady_clock::now() > deadline) return Json::Value();
    ::Sleep(2);
  }
}

Json::Value RemoteClient::Request(const char* op, const RemoteWindow& window,
                                  const std::wstring& control) {
  Json::Value request;
  request["op"] = op;
  request["window"] = Narrow(window.window_class);
  // An empty id or control is left out of the request rather than sent as an empty string;
  // HasWindow and Close name no control this way.
  if (!window.window_id.empty()) request["id"] = Narrow(window.window_id);
  if (!control.empty()) request["control"] = Narrow(control);
  return request;
}

Json::Value RemoteClient::TypingRequest(const char* op, const RemoteWindow& window,
                                        const std::wstring& control) {
  Json::Value request = Request(op, window, control);
  // Sent only to turn activation off; otherwise the field is absent and the agent's own default
  // holds.
  if (!activates_for_typing_) request["activate"] = false;
  return request;
}

// A window that exists but is hidden counts as absent, and so does any window of a client that has
// ended.
bool RemoteClient::HasWindow(const RemoteWindow& window) {
  Json::Value reply = Call(Request("window", window, L""));
  return reply["ok"].asBool() && reply["visible"].asBool();
}

// Tests the condition at least once, even with a timeout of 0. The deadline is looked at only
// between tests, so a condition that itself waits for a reply can overrun it.
bool RemoteClient::WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ::Sleep(20);
  }
  return true;
}

bool RemoteClient::Click(const RemoteWindow& window, const std::wstring& control) {
  const Json::Value reply = Call(Request("click", window, control));
  // Why a click missed, for the log of a test that fails on it.
  if (!reply["ok"].asBool())
    std::fprintf(stderr, "click on %ls in %ls: %s\n", control.c_str(),
                 window.window_class.c_str(),
                 reply.isNull() ? "no answer" : reply["error"].asString().c_str());
  return reply["ok"].asBool();
}

bool RemoteClient::Hover(const RemoteWindow& window, const std::wstring& control) {
  return Call(Request("hover", window, control))["ok"].asBool();
}

bool RemoteClient::RightClick(const RemoteWindow& window, const std::wstring& control) {
  return Call(Request("right_click", window, control))["ok"].asBool();
}

bool RemoteClient::ChooseFromMenu(const std::function<bool()>& open, const std::wstring& item) {
  return ChooseFromPopup(RemoteWindow{L"MenuWnd", L""}, open, item);
}

bool RemoteClient::ChooseFromDropDown(const std::function<bool()>& open,
                                      const std::wstring& item) {
  return ChooseFromPopup(RemoteWindow{L"ComboWnd", L""}, open, item);
}

// Opens the pop-up and clicks the item, up to three times, so |open| must bear being repeated. A
// failing |open| ends it at once without another attempt.
bool RemoteClient::ChooseFromPopup(const RemoteWindow& popup, const std::function<bool()>& open,
                                   const std::wstring& item) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!open())
      return false;
    // The wait also ends when the pop-up is not there, so one that closed early does not cost the
    // full timeout: the click then fails and the next attempt opens it again.
    if (WaitUntil([&] { return Visible(popup, item) || !HasWindow(popup); }) &&
        Click(popup, item))
      return true;
    // Gone before the click: a pop-up still closing must not be taken for
    // the next one.
    WaitUntil([&] { return !HasWindow(popup); });
  }
  return false;
}

bool RemoteClient::Type(const RemoteWindow& window, const std::wstring& control,
                        const std::wstring& text) {
  Json::Value request = TypingRequest("type", window, control);
  request["text"] = Narrow(text);
  return Call(request)["ok"].asBool();
}

bool RemoteClient::Key(const RemoteWindow& window, const std::wstring& control, UINT virtual_key) {
  Json::Value request = TypingRequest("key", window, control);
  request["vk"] = virtual_key;
  return Call(request)["ok"].asBool();
}

bool RemoteClient::Drag(const RemoteWindow& window, const std::wstring& control,
                        const std::vector<std::pair<double, double>>& fractions) {
  Json::Value request = Request("drag", window, control);
  // Set as an array explicitly, so that no points give [] rather than null. The pairs keep their
  // order: (0.25, 0.5) and (0.75, 0.5) become [[0.25,0.5],[0.75,0.5]].
  request["points"] = Json::Value(Json::arrayValue);
  for (const auto& point : fractions) {
    Json::Value pair(Json::arrayValue);
    pair.append(point.first);
    pair.append(point.second);
    request["points"].append(pair);
  }
  return Call(request)["ok"].asBool();
}

bool RemoteClient::Wheel(const RemoteWindow& window, const std::wstring& control, int notches) {
  Json::Value request = Request("wheel", window, control);
  request["notches"] = notches;
  return Call(request)["ok"].asBool();
}

// An empty result can mean an empty control or a failed call; the two look alike to the caller.
std::wstring RemoteClient::Text(const RemoteWindow& window, const std::wstring& control) {
  Json::Value reply = Call(Request("text", window, control));
  return vbase::UTF8ToUTF16(reply["text"].asString());
}

bool RemoteClient::Visible(const RemoteWindow& window, const std::wstring& control) {
  Json::Value reply = Call(Request("visible", window, control));
  return reply["ok"].asBool() && reply["visible"].asBool();
}

// Starts the watch that WatchedImages ends; both send the same operation, told apart by "stop".
bool RemoteClient::WatchImages(const RemoteWindow& window, const std::wstring& control) {
  return Call(Request("watch_images", window, control))["ok"].asBool();
}

std::vector<std::wstring> RemoteClient::WatchedImages(const RemoteWindow& window,
                                                      const std::wstring& control) {
  Json::Value request = Request("watch_images", window, control);
  request["stop"] = true;
  const Json::Value reply = Call(request);
  std::vector<std::wstring> images;
  for (const Json::Value& image : reply["images"])
    images.push_back(vbase::UTF8ToUTF16(image.asString()));
  return images;
}

std::wstring RemoteClient::Image(const RemoteWindow& window, const std::wstring& control) {
  return vbase::UTF8ToUTF16(Call(Request("image", window, control))["image"].asString());
}

RECT RemoteClient::Rect(const RemoteWindow& window, const std::wstring& control) {
  Json::Value reply = Call(Request("rect", window, control));
  RECT rc = {};
  // Anything but four numbers leaves the rectangle all zeros, so a failed call gives one of no
  // width and height.
  if (reply["ok"].asBool() && reply["rect"].size() == 4) {
    rc.left = reply["rect"][0].asInt();
    rc.top = reply["rect"][1].asInt();
    rc.right = reply["rect"][2].asInt();
    rc.bottom = reply["rect"][3].asInt();
  }
  return rc;
}

std::vector<std::wstring> RemoteClient::Children(const RemoteWindow& window,
                                                 const std::wstring& control) {
  Json::Value reply = Call(Request("children", window, control));
  std::vector<std::wstring> names;
  for (const Json::Value& child : reply["children"])
    names.push_back(vbase::UTF8ToUTF16(child["name"].asString()));
  return names;
}

// The pixels travel through a file in the capture folder, not through the pipe: two 32-bit numbers
// for width and height, then one 32-bit value a pixel. A 2 by 3 capture is thus 8 + 24 bytes. Any
// failure returns pixels of size zero.
Pixels RemoteClient::Capture(const RemoteWindow& window, const std::wstring& control) {
  Pixels pixels;
  if (!capture_folder_) return pixels;
  const std::wstring path = capture_folder_->path() + L"capture.bin";
  Json::Value request = Request("capture", window, control);
  request["path"] = Narrow(path);
  if (!Call(request)["ok"].asBool()) return pixels;
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return pixels;
  uint32_t size[2] = {};
  // The limits come before the allocation, so a damaged header cannot ask for more than 8192 x
  // 8192 pixels, which is 256 MB.
  if (fread(size, sizeof(uint32_t), 2, file) == 2 && size[0] > 0 && size[1] > 0 &&
      size[0] <= 8192 && size[1] <= 8192) {
    pixels.rgb.resize(static_cast<size_t>(size[0]) * size[1]);
    // Width and height are set only after every pixel has been read; a file cut short leaves an
    // empty result, not a partly filled one.
    if (fread(pixels.rgb.data(), sizeof(DWORD), pixels.rgb.size(), file) == pixels.rgb.size()) {
      pixels.width = static_cast<int>(size[0]);
      pixels.height = static_cast<int>(size[1]);
    } else {
      pixels.rgb.clear();
    }
  }
  // Closed before the deletion, which frees the fixed name: a later capture that fails cannot then
  // hand back this one's pixels.
  fclose(file);
  ::DeleteFileW(path.c_str());
  return pixels;
}

// True says that the agent accepted the request, not that the process has ended; WaitForExit tells
// that.
bool RemoteClient::Close(const RemoteWindow& window) {
  return Call(Request("close", window, L""))["ok"].asBool();
}

// Empty when the call fails, so a caller that means to remove the folder must check for that
// first.
std::wstring RemoteClient::UserDataFolder(const std::string& account) {
  Json::Value request;
  request["op"] = "data_folder";
  request["account"] = account;
  return vbase::UTF8ToUTF16(Call(request)["folder"].asString());
}

// Runs a registered action with |arguments| as its "args" and allows thirty seconds for the reply.
// The whole reply is returned, so the caller checks "ok" itself.
Json::Value RemoteClient::Action(const std::string& name, const Json::Value& arguments) {
  Json::Value request;
  request["op"] = "action";
  request["name"] = name;
  request["args"] = arguments;
  return Call(request, 30000);
}

}  // namespace app_test
