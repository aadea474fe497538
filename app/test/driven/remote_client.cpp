#include <winsock2.h>  // before the header's windows.h: login_test_support.h needs it

#include "app/test/driven/remote_client.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "base/util/unicode_conversion.h"
#include "localcloud/libs/test/standin_harness.h"

namespace app_test {
namespace {

std::string Narrow(const std::wstring& wide) { return vbase::UTF16ToUTF8(wide); }

std::wstring WideAscii(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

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
  if (process_) return false;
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

  std::wstring command = L"\"" + copy->folder() + L"velmora_driven.exe\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_input;
  startup.hStdOutput = child_output;
  startup.hStdError = nullptr;
  PROCESS_INFORMATION info = {};
  const BOOL created =
      ::CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                       copy->folder().c_str(), &startup, &info);
  ::CloseHandle(child_input);
  ::CloseHandle(child_output);
  if (!created) return false;
  job_ = ::CreateJobObjectW(nullptr, nullptr);
  // The client ends with the test program, even when the test is killed.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
  ::AssignProcessToJobObject(job_, info.hProcess);
  ::ResumeThread(info.hThread);
  ::CloseHandle(info.hThread);
  process_ = info.hProcess;
  pid_ = info.dwProcessId;
  capture_folder_.reset(new TempFolder());
  return true;
}

bool RemoteClient::LaunchLesson(ClientCopy* copy, const std::string& account,
                                const std::string& password, const std::string& lesson,
                                bool english) {
  Json::Value login = localcloud::testing::LessonLogin(account, password, lesson);
  if (!login["RST"].asBool()) return false;
  std::wstring arguments = L"/ACCID " + WideAscii(login["ACCID"].asString()) + L" /TOKEN " +
                           WideAscii(login["TOKEN"].asString()) + L" /ROOM_ID " +
                           WideAscii(login["ROOMID"].asString()) + L" /ROLE " +
                           WideAscii(login["ROLE"].asString());
  if (english) arguments += L" /QIRA_LANG enus";
  return Launch(copy, arguments);
}

bool RemoteClient::Running() const {
  return process_ && ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

bool RemoteClient::WaitForExit(DWORD timeout_ms) {
  return process_ && ::WaitForSingleObject(process_, timeout_ms) == WAIT_OBJECT_0;
}

Json::Value RemoteClient::Call(const Json::Value& request, int timeout_ms) {
  if (!to_agent_ || !Running()) return Json::Value();
  // Clients may be driven from threads of their own.
  static std::atomic<int> sequence{0};
  Json::Value numbered = request;
  numbered["seq"] = ++sequence;
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  const std::string line = Json::writeString(builder, numbered) + "\n";
  DWORD written = 0;
  if (!::WriteFile(to_agent_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr))
    return Json::Value();

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    size_t end;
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
    if (!::PeekNamedPipe(from_agent_, nullptr, 0, nullptr, &available, nullptr))
      return Json::Value();
    if (available > 0) {
      std::string buffer(available, '\0');
      DWORD read = 0;
      if (!::ReadFile(from_agent_, &buffer[0], available, &read, nullptr)) return Json::Value();
      pending_.append(buffer.data(), read);
      continue;
    }
    if (std::chrono::steady_clock::now() > deadline) return Json::Value();
    ::Sleep(2);
  }
}

Json::Value RemoteClient::Request(const char* op, const RemoteWindow& window,
                                  const std::wstring& control) {
  Json::Value request;
  request["op"] = op;
  request["window"] = Narrow(window.window_class);
  if (!window.window_id.empty()) request["id"] = Narrow(window.window_id);
  if (!control.empty()) request["control"] = Narrow(control);
  return request;
}

bool RemoteClient::HasWindow(const RemoteWindow& window) {
  Json::Value reply = Call(Request("window", window, L""));
  return reply["ok"].asBool() && reply["visible"].asBool();
}

bool RemoteClient::WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ::Sleep(20);
  }
  return true;
}

bool RemoteClient::Click(const RemoteWindow& window, const std::wstring& control) {
  return Call(Request("click", window, control))["ok"].asBool();
}

bool RemoteClient::RightClick(const RemoteWindow& window, const std::wstring& control) {
  return Call(Request("right_click", window, control))["ok"].asBool();
}

bool RemoteClient::Type(const RemoteWindow& window, const std::wstring& control,
                        const std::wstring& text) {
  Json::Value request = Request("type", window, control);
  request["text"] = Narrow(text);
  return Call(request)["ok"].asBool();
}

bool RemoteClient::Key(const RemoteWindow& window, const std::wstring& control, UINT virtual_key) {
  Json::Value request = Request("key", window, control);
  request["vk"] = virtual_key;
  return Call(request)["ok"].asBool();
}

bool RemoteClient::Drag(const RemoteWindow& window, const std::wstring& control,
                        const std::vector<std::pair<double, double>>& fractions) {
  Json::Value request = Request("drag", window, control);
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

std::wstring RemoteClient::Text(const RemoteWindow& window, const std::wstring& control) {
  Json::Value reply = Call(Request("text", window, control));
  return vbase::UTF8ToUTF16(reply["text"].asString());
}

bool RemoteClient::Visible(const RemoteWindow& window, const std::wstring& control) {
  Json::Value reply = Call(Request("visible", window, control));
  return reply["ok"].asBool() && reply["visible"].asBool();
}

RECT RemoteClient::Rect(const RemoteWindow& window, const std::wstring& control) {
  Json::Value reply = Call(Request("rect", window, control));
  RECT rc = {};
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
  if (fread(size, sizeof(uint32_t), 2, file) == 2 && size[0] > 0 && size[1] > 0 &&
      size[0] <= 8192 && size[1] <= 8192) {
    pixels.rgb.resize(static_cast<size_t>(size[0]) * size[1]);
    if (fread(pixels.rgb.data(), sizeof(DWORD), pixels.rgb.size(), file) == pixels.rgb.size()) {
      pixels.width = static_cast<int>(size[0]);
      pixels.height = static_cast<int>(size[1]);
    } else {
      pixels.rgb.clear();
    }
  }
  fclose(file);
  ::DeleteFileW(path.c_str());
  return pixels;
}

bool RemoteClient::Close(const RemoteWindow& window) {
  return Call(Request("close", window, L""))["ok"].asBool();
}

std::wstring RemoteClient::UserDataFolder(const std::string& account) {
  Json::Value request;
  request["op"] = "data_folder";
  request["account"] = account;
  return vbase::UTF8ToUTF16(Call(request)["folder"].asString());
}

Json::Value RemoteClient::Action(const std::string& name, const Json::Value& arguments) {
  Json::Value request;
  request["op"] = "action";
  request["name"] = name;
  request["args"] = arguments;
  return Call(request, 30000);
}

}  // namespace app_test
