/*
 * Finds the running test service through the files in its fixture folder, talks to it over raw
 * loopback sockets, and drives private copies of the two libraries. Library callbacks turn their
 * arguments into JSON records and add them to the inbox passed as user data. Test threads wait on
 * that inbox, whose records stay in place, so an index taken before a call separates its results
 * from older ones. A Standin is constructed, initialised, signed in and then put into a room; its
 * destructor undoes the loading.
 */
#include "localcloud/libs/test/standin_harness.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "localcloud/libs/common/text.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"

namespace localcloud::testing {
namespace {

// Keeps the last separator, so callers can append a name directly: a program at C:\t\a.exe gives
// C:\t\.
std::wstring ProgramDir() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

// The fixture's folder beside the test program's folder, ending in a
// separator: "localcloud_service", or the one that VEL_LOCALCLOUD_FIXTURE names.
std::wstring FixtureDir() {
  wchar_t name[64] = {};
  const DWORD length = GetEnvironmentVariableW(L"VEL_LOCALCLOUD_FIXTURE", name, 64);
  // The call returns 0 for an unset variable and the needed size, 64 or more, for a value that
  // does not fit. Both cases fall back to the default folder, so a name may have at most 63
  // characters.
  const std::wstring folder = length > 0 && length < 64 ? std::wstring(name, length) : L"localcloud_service";
  return ProgramDir() + L"..\\" + folder + L"\\";
}

// --- The C callbacks: each records what it got in the inbox it was given.

Json::Value Record(const char* kind) {
  // Runs inside the callback, so the thread id is that of the thread the library called back on,
  // not of the test that reads the record.
  Json::Value v(Json::objectValue);
  v["kind"] = kind;
  v["thread"] = Json::UInt(GetCurrentThreadId());
  return v;
}

void VEL_CALL OnLogin(const char* json, const void* ud) {
  Json::Value r = Record("login");
  // Text that is null or not JSON is stored as a null value, so the record still arrives and a
  // waiting test can see it.
  r["result"] = ParseText(json);
  InboxOf(ud)->Add(r);
}
void VEL_CALL OnRelogin(const char* json, const void* ud) {
  Json::Value r = Record("relogin");
  r["result"] = ParseText(json);
  InboxOf(ud)->Add(r);
}
void VEL_CALL OnKickout(const char* json, const void* ud) {
  Json::Value r = Record("kickout");
  r["result"] = ParseText(json);
  InboxOf(ud)->Add(r);
}
void VEL_CALL OnDisconnect(const char* json, const void* ud) { InboxOf(ud)->Add(Record("disconnect")); }
void VEL_CALL OnEntryData(int code, const char* entry, const char*, const void* ud) {
  Json::Value r = Record("entry_data");
  r["code"] = code;
  // A null pointer becomes an empty string here, since a JSON string cannot be built from null.
  // EnterRoom reads this field only after checking the code.
  r["entry"] = entry ? entry : "";
  InboxOf(ud)->Add(r);
}
void VEL_CHATROOM_CALL OnEnter(int64_t room_id, int step, int code, const char* result, const char*, const void* ud) {
  Json::Value r = Record("enter");
  r["room_id"] = Json::Int64(room_id);
  // Entering reports its progress in steps, one record for each call; EnterRoom waits for the one
  // with step 5.
  r["step"] = step;
  r["code"] = code;
  r["result"] = ParseText(result);
  InboxOf(ud)->Add(r);
}
void VEL_CHATROOM_CALL OnExit(int64_t room_id, int code, int reason, const char*, const void* ud) {
  Json::Value r = Record("exit");
  r["room_id"] = Json::Int64(room_id);
  r["code"] = code;
  r["reason"] = reason;
  InboxOf(ud)->Add(r);
}
void VEL_CHATROOM_CALL OnAck(int64_t room_id, int code, const char* msg, const char*, const void* ud) {
  Json::Value r = Record("ack");
  r["code"] = code;
  r["msg"] = ParseText(msg);
  InboxOf(ud)->Add(r);
}
void VEL_CHATROOM_CALL OnReceive(int64_t room_id, const char* msg, const char*, const void* ud) {
  Json::Value r = Record("msg");
  r["msg"] = ParseText(msg);
  InboxOf(ud)->Add(r);
}
void VEL_CHATROOM_CALL OnNotification(int64_t room_id, const char* text, const char*, const void* ud) {
  Json::Value r = Record("notification");
  r["notification"] = ParseText(text);
  InboxOf(ud)->Add(r);
}
void VEL_CHATROOM_CALL OnLink(int64_t room_id, int condition, const char*, const void* ud) {
  Json::Value r = Record("link");
  r["condition"] = condition;
  InboxOf(ud)->Add(r);
}

}  // namespace

std::string ReadWholeFile(const std::wstring& path) {
  // Binary mode keeps line ends as they are on disk. A file that cannot be opened adds nothing to
  // the stream and gives an empty string, which callers treat as "not there yet" or "unknown".
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Json::Value ParseText(const char* text) {
  Json::Value v;
  // Returns a fresh null value on failure, so nothing a failed parse may have left in v gets out.
  if (!text || !protocol::ParseJson(text, &v)) return Json::Value();
  return v;
}

// Takes "key=value" lines from the ports file and the app key from the seed. Nothing here stops at
// a missing file: the fields concerned just stay empty or 0, and ok tells whether enough was
// found.
ServiceInfo ReadServiceInfo(const std::wstring& dir) {
  ServiceInfo s;
  std::istringstream ports(ReadWholeFile(dir + L"ports"));
  std::string line;
  while (std::getline(ports, line)) {
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test; 5 is the length of "link=".
    if (line.rfind("link=", 0) == 0) s.link = line.substr(5);
    if (line.rfind("http=", 0) == 0) {
      s.http = line.substr(5);
      const std::string hostport = s.http.substr(s.http.find("//") + 2);
      s.http_host = hostport.substr(0, hostport.find(':'));
      s.http_port = std::atoi(hostport.substr(hostport.find(':') + 1).c_str());
    }
    if (line.rfind("admin=http://", 0) == 0)
      s.admin_port = std::atoi(line.substr(line.rfind(':') + 1).c_str());
    if (line.rfind("fingerprint=", 0) == 0) s.fingerprint = line.substr(12);
  }
  Json::Value seed;
  protocol::ParseJson(ReadWholeFile(dir + L"seed.json"), &seed);
  s.app_key = protocol::GetString(seed, "app_key");
  s.ca_certificate = ReadWholeFile(dir + L"tls\\ca-cert.pem");
  s.server_certificate = ReadWholeFile(dir + L"tls\\server-cert.pem");
  s.log_path = dir + L"service.log";
  // The admin port, fingerprint and certificates are not required, since not every fixture has
  // them.
  s.ok = !s.link.empty() && s.http_port > 0 && !s.app_key.empty();
  return s;
}

const ServiceInfo& Service() {
  // Read once, on the first call, and kept for the life of the process, even when ok is false. The
  // fixture must therefore be up before the first use, and later changes to its files are not seen
  // here.
  static const ServiceInfo info = ReadServiceInfo(FixtureDir());
  return info;
}

const ServiceInfo& TlsService() {
  static const ServiceInfo info = ReadServiceInfo(ProgramDir() + L"..\\localcloud_tls_service\\");
  return info;
}

const ServiceInfo& CaSignedService() {
  static const ServiceInfo info = ReadServiceInfo(ProgramDir() + L"..\\localcloud_ca_service\\");
  return info;
}

const ServiceInfo& ClosedRegistrationService() {
  static const ServiceInfo info = ReadServiceInfo(ProgramDir() + L"..\\localcloud_closed_service\\");
  return info;
}

std::string PlainServerConf() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config kVELLinkTransport=\"plain\" />\n";
}

std::string PinnedServerConf(const std::string& fingerprint) {
  // The fingerprint goes into the attribute unescaped, so it must hold no quotes or other XML
  // markup.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config kVELServerCertSha256=\"" + fingerprint + "\" />\n";
}

// Reads the seed anew on each call. An id that the seed does not hold gives a lesson with empty
// fields and room 0.
TestLesson LessonOf(const std::string& lesson_id) {
  Json::Value seed;
  protocol::ParseJson(ReadWholeFile(FixtureDir() + L"seed.json"), &seed);
  TestLesson lesson;
  for (const auto& l : seed["lessons"]) {
    if (l["lesson_id"].asString() != lesson_id) continue;
    lesson.id = lesson_id;
    lesson.room_id = l["room_id"].asInt64();
    lesson.teacher = l["teacher"].asString();
    // Only the first student of the lesson is used, though the seed keeps a list.
    lesson.student = l["students"][0].asString();
  }
  // Nicknames are kept with the accounts, not the lessons, so this second pass needs the student
  // found above.
  for (const auto& a : seed["accounts"]) {
    if (a["accid"].asString() == lesson.student) lesson.student_nick = a["nick"].asString();
  }
  return lesson;
}

DemoUser CreateFreshDemoUser(const std::string& prefix, const std::string& nick) {
  static std::atomic<int> counter{0};
  char name[40];
  // At most two letters of the prefix, eight hex digits each for the process id and the low 32
  // bits of the tick count, then the counter. Prefix "ab" in process 0x1234 starts with
  // "ab00001234" and its first name ends in "0001". The counter keeps apart two calls within the
  // same tick.
  snprintf(name, sizeof(name), "%.2s%08lx%08lx%04d", prefix.c_str(), ::GetCurrentProcessId(),
           static_cast<unsigned long>(::GetTickCount64() & 0xFFFFFFFF), ++counter);
  std::string reply;
  // The form body is not URL-encoded, so the nickname must hold no characters such as "&", "+" or
  // "%" that have a meaning in a form.
  const int status = HttpPost("/api/createDemoUser",
                              {{"Content-Type", "application/x-www-form-urlencoded"}, {"appkey", Service().app_key}},
                              std::string("username=") + name + "&password=pw" + name + "&nickname=" + nick, &reply);
  Json::Value answer;
  // The answer carries its own result code in "res" besides the HTTP status; both must be 200, and
  // the token must be a string.
  if (status != 200 || !protocol::ParseJson(reply, &answer) || answer["res"].asInt() != 200 ||
      !answer["token"].isString())
    return DemoUser();
  return DemoUser{name, answer["token"].asString()};
}

std::string UniqueMessageId(const std::string& prefix) {
  static std::mutex mutex;
  static std::mt19937_64 random{std::random_device{}()};
  // The generator is shared by all threads and is not thread-safe, so drawing from it needs the
  // lock.
  std::lock_guard<std::mutex> guard(mutex);
  // Sixteen hex digits for 64 bits, padded with zeros, and the terminator.
  char digits[17];
  snprintf(digits, sizeof(digits), "%016llx", static_cast<unsigned long long>(random()));
  return prefix + "-" + digits;
}

namespace {

// Sends one request on a connection of its own and returns the HTTP status. It returns 0, leaving
// the reply body untouched, when it cannot connect or the reply is not a complete HTTP/1.1 header.
int HttpPostTo(int port, const std::string& path, const std::vector<std::pair<std::string, std::string>>& headers,
               const std::string& body, std::string* reply_body) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    closesocket(s);
    return 0;
  }
  // "Connection: close" matters: the loop below reads until the server closes, and on a connection
  // kept open it would go on waiting.
  std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  send(s, request.data(), static_cast<int>(request.size()), 0);
  std::string reply;
  char buf[4096];
  int n;
  while ((n = recv(s, buf, sizeof(buf), 0)) > 0) reply.append(buf, n);
  closesocket(s);
  const size_t body_at = reply.find("\r\n\r\n");
  // "HTTP/1.1 " is nine characters long, so the status is the three characters from index 9:
  // "HTTP/1.1 200 OK" gives 200. The body starts four characters after the start of the blank
  // line's marker.
  if (reply.rfind("HTTP/1.1 ", 0) != 0 || body_at == std::string::npos) return 0;
  if (reply_body) *reply_body = reply.substr(body_at + 4);
  return std::atoi(reply.substr(9, 3).c_str());
}

}  // namespace

int HttpPost(const std::string& path, const std::vector<std::pair<std::string, std::string>>& headers,
             const std::string& body, std::string* reply_body) {
  return HttpPostTo(Service().http_port, path, headers, body, reply_body);
}

bool CutLink(const std::string& account, bool cut) {
  if (Service().admin_port <= 0) return false;
  Json::Value body(Json::objectValue);
  body["accid"] = account;
  body["cut"] = cut;
  return HttpPostTo(Service().admin_port, "/link", {{"Content-Type", "application/json"}},
                    protocol::ToCompactJson(body), nullptr) == 200;
}

bool FailRequests(const std::string& account, const std::string& op, int code) {
  if (Service().admin_port <= 0) return false;
  Json::Value body(Json::objectValue);
  body["accid"] = account;
  body["op"] = op;
  body["code"] = code;
  return HttpPostTo(Service().admin_port, "/fail", {{"Content-Type", "application/json"}},
                    protocol::ToCompactJson(body), nullptr) == 200;
}

Json::Value MediaReport() {
  if (Service().admin_port <= 0) return Json::Value();
  std::string reply;
  if (HttpPostTo(Service().admin_port, "/media", {}, "", &reply) != 200) return Json::Value();
  return ParseText(reply.c_str());
}

int ServiceStarts() {
  std::istringstream starts(ReadWholeFile(FixtureDir() + L"starts"));
  int count = 0;
  // Counts lines that are not empty, so a blank line adds nothing and a missing file gives 0.
  for (std::string line; std::getline(starts, line);) count += line.empty() ? 0 : 1;
  return count;
}

int ServiceProcessId() { return std::atoi(ReadWholeFile(FixtureDir() + L"pid").c_str()); }

bool KillService() {
  if (Service().admin_port <= 0) return false;
  // Taken before the kill: read afterwards, it could already include the new start, and the loop
  // would then wait for one more until the deadline.
  const int before = ServiceStarts();
  HttpPostTo(Service().admin_port, "/kill", {}, "", nullptr);  // never answered
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    // Both files are read afresh in each round, not through the cached Service(). A new start
    // alone is not enough; the ports file must have content again too.
    if (ServiceStarts() > before && !ReadWholeFile(FixtureDir() + L"ports").empty()) return true;
    Sleep(20);
  }
  return false;
}

Json::Value LessonLogin(const std::string& user, const std::string& password, const std::string& lesson) {
  Json::Value body(Json::objectValue);
  body["class_lesson_id"] = lesson;
  body["creator"] = "";
  body["password"] = password;
  body["username"] = user;
  std::string reply;
  // The status is not looked at. When the request fails the reply stays empty and the result is
  // null, which SignIn takes as a refused login.
  HttpPost("/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1",
           {{"Content-Type", "application/json; charset=utf-8"}, {"appKey", Service().app_key}},
           protocol::ToCompactJson(body), &reply);
  return ParseText(reply.c_str());
}

// The callbacks hand user data back as const, but it was registered as the address of a non-const
// inbox, so casting the const away is allowed.
Inbox* InboxOf(const void* user_data) { return static_cast<Inbox*>(const_cast<void*>(user_data)); }

void VEL_HTTP_CALL RecordHttpCompletion(const void* user_data, bool ok, int status, const char* content) {
  Json::Value r(Json::objectValue);
  r["kind"] = "complete";
  r["ok"] = ok;
  r["status"] = status;
  r["body"] = content ? content : "";
  r["thread"] = Json::UInt(GetCurrentThreadId());
  InboxOf(user_data)->Add(r);
}

void Inbox::Add(Json::Value record) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(std::move(record));
  }
  // Notifies after the lock is released, so a woken thread need not wait for it. All waiters are
  // woken because each may be looking for a different record.
  cv_.notify_all();
}

// The predicate runs with the inbox locked, so it must not call the inbox's own methods: the mutex
// is not recursive. The result is a copy of the first match, and the record stays in the inbox for
// later waits.
Json::Value Inbox::WaitFor(const std::function<bool(const Json::Value&)>& accept, int timeout_ms, size_t from) {
  std::unique_lock<std::mutex> lock(mutex_);
  Json::Value found;
  // The condition is checked once before any waiting, so a record that has already arrived is
  // found at once. Each wake-up scans again from the given index.
  cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    for (size_t i = from; i < records_.size(); ++i) {
      if (accept(records_[i])) {
        found = records_[i];
        return true;
      }
    }
    return false;
  });
  return found;
}

Json::Value Inbox::WaitForKind(const std::string& kind, int timeout_ms, size_t from) {
  return WaitFor([&](const Json::Value& r) { return r["kind"].asString() == kind; }, timeout_ms, from);
}

Json::Value Inbox::WaitForDeviceStatus(int type, int status, size_t from) {
  return WaitFor(
      [&](const Json::Value& r) {
        return r["kind"].asString() == "device_status" && r["type"].asInt() == type && r["status"].asInt() == status;
      },
      kEventWaitMs, from);
}

std::vector<Json::Value> Inbox::WaitForCount(const std::string& kind, size_t count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::vector<Json::Value> out;
  cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    // Every wake-up counts the whole inbox again. Without the clear, two records seen on two
    // wake-ups would count as four.
    out.clear();
    for (const auto& r : records_) {
      if (r["kind"].asString() == kind) out.push_back(r);
    }
    return out.size() >= count;
  });
  return out;
}

// Taken before a call, the size serves as the "from" index of a later wait: with 4 records
// present, the first one looked at is index 4, the next to arrive. This holds because records are
// only ever appended.
size_t Inbox::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_.size();
}

std::vector<Json::Value> Inbox::All(const std::string& kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Json::Value> out;
  for (const auto& r : records_) {
    if (r["kind"].asString() == kind) out.push_back(r);
  }
  return out;
}

namespace {

// Removes the copies of test programs that have ended. A copy's folder
// outlives its program when the library stayed loaded to the end (most
// likely held by the C++ runtime for thread-exit handlers it registered), and
// a crashed or killed program removes nothing. A live copy has a lock file
// beside its folder, made before the folder and deleted by the system when
// the handle its program holds is closed, at the latest when it ends.
void RemoveCopiesOfEndedPrograms(const std::wstring& copies) {
  std::error_code error;
  // Folders are collected first and removed after the loop, because changing a directory while
  // iterating over it may or may not show in the iteration.
  std::vector<std::filesystem::path> ended;
  for (const auto& entry : std::filesystem::directory_iterator(copies, error)) {
    std::filesystem::path lock = entry.path();
    // Appends to the name itself without a separator, so folder "x" is paired with the file
    // "x.lock" beside it.
    lock += L".lock";
    if (entry.is_directory(error) && !std::filesystem::exists(lock, error)) ended.push_back(entry.path());
  }
  for (const auto& folder : ended) std::filesystem::remove_all(folder, error);
}

// Copies a library and loads the copy; says why on the error stream when it
// cannot (a full disk, say), since the test then only sees Init fail.
HMODULE CopyAndLoad(const std::wstring& library, const std::wstring& copy) {
  if (!CopyFileW(library.c_str(), copy.c_str(), FALSE)) {
    fprintf(stderr, "copying %s failed: error %lu\n", WideToUtf8(library).c_str(), GetLastError());
    return nullptr;
  }
  HMODULE module = LoadLibraryW(copy.c_str());
  if (!module) fprintf(stderr, "loading %s failed: error %lu\n", WideToUtf8(copy).c_str(), GetLastError());
  return module;
}

}  // namespace

Standin::Standin(const std::string& name, const std::string& server_conf) {
  // Copies under their own names load as separate modules with separate
  // state. A random part keeps test programs running side by side, or later
  // ones with a reused process id, off each other's copies; each copy reads
  // the settings in its folder.
  const std::wstring dir = ProgramDir();
  const std::wstring copies = dir + L"standin_copies\\";
  CreateDirectoryW(copies.c_str(), nullptr);
  RemoveCopiesOfEndedPrograms(copies);
  const std::wstring id = Utf8ToWide(UniqueMessageId(name));
  // The lock comes before the folder, so another program cleaning up at this moment never finds
  // the folder without its lock. CREATE_NEW refuses a name already taken, and the system deletes
  // the file when this handle closes.
  lock_ = CreateFileW((copies + id + L".lock").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  folder_ = copies + id + L"\\";
  CreateDirectoryW(folder_.c_str(), nullptr);
  // The temporary stream is closed at the end of this statement, so the settings are on disk
  // before the libraries are loaded.
  std::ofstream((folder_ + L"server_conf.txt").c_str(), std::ios::binary) << server_conf;
  const std::wstring suffix = id + L".dll";
  vel_copy_ = folder_ + L"vel_" + suffix;
  chatroom_copy_ = folder_ + L"vel_chatroom_" + suffix;
  vel_ = CopyAndLoad(dir + L"vel.dll", vel_copy_);
  chatroom_ = CopyAndLoad(dir + L"vel_chatroom.dll", chatroom_copy_);
}

// Each library is cleaned up before it is unloaded. The inbox is a member and outlives this body,
// so callbacks that come during cleanup still have somewhere to go.
Standin::~Standin() {
  if (chatroom_) {
    Chatroom<void(VEL_CHATROOM_CALL*)(const char*)>("vel_chatroom_cleanup")("");
    FreeLibrary(chatroom_);
  }
  if (vel_) {
    Vel<void(VEL_CALL*)(const char*)>("vel_client_cleanup")("");
    FreeLibrary(vel_);
  }
  // Windows does not delete a library file that is still loaded. The folder then stays, as only an
  // empty one can be removed, and a later Standin clears it away once the lock is gone.
  DeleteFileW(chatroom_copy_.c_str());
  DeleteFileW(vel_copy_.c_str());
  DeleteFileW((folder_ + L"server_conf.txt").c_str());
  RemoveDirectoryW(folder_.c_str());
  // Closed last, because from here on another program may remove whatever is left of the folder.
  if (lock_ != INVALID_HANDLE_VALUE) CloseHandle(lock_);
}

bool Standin::Init(const std::string& link_address) {
  if (!vel_ || !chatroom_) return false;
  Json::Value init(Json::objectValue);
  init["app_key"] = Service().app_key;
  init["private_server_setting"]["default_link"].append(link_address);
  // The decltype takes the function's type from the API header without linking to the library; the
  // function itself is looked up by name in this copy.
  if (!Vel<decltype(&vel_client_init)>("vel_client_init")("Velmora", "", protocol::ToCompactJson(init).c_str())) {
    return false;
  }
  // The libraries keep the inbox's address from here on, so this object must stay where it is
  // until its destructor has run the cleanups.
  Vel<decltype(&vel_client_reg_auto_relogin_cb)>("vel_client_reg_auto_relogin_cb")("", OnRelogin, &inbox);
  Vel<decltype(&vel_client_reg_kickout_cb)>("vel_client_reg_kickout_cb")("", OnKickout, &inbox);
  Vel<decltype(&vel_client_reg_disconnect_cb)>("vel_client_reg_disconnect_cb")("", OnDisconnect, &inbox);
  Chatroom<decltype(&vel_chatroom_init)>("vel_chatroom_init")("");
  Chatroom<decltype(&vel_chatroom_reg_enter_cb)>("vel_chatroom_reg_enter_cb")("", OnEnter, &inbox);
  Chatroom<decltype(&vel_chatroom_reg_exit_cb)>("vel_chatroom_reg_exit_cb")("", OnExit, &inbox);
  Chatroom<decltype(&vel_chatroom_reg_send_msg_ack_cb)>("vel_chatroom_reg_send_msg_ack_cb")("", OnAck, &inbox);
  Chatroom<decltype(&vel_chatroom_reg_receive_msg_cb)>("vel_chatroom_reg_receive_msg_cb")("", OnReceive, &inbox);
  Chatroom<decltype(&vel_chatroom_reg_receive_notification_cb)>("vel_chatroom_reg_receive_notification_cb")(
      "", OnNotification, &inbox);
  Chatroom<decltype(&vel_chatroom_reg_link_condition_cb)>("vel_chatroom_reg_link_condition_cb")("", OnLink, &inbox);
  return true;
}

int Standin::SignIn(const std::string& user, const std::string& lesson, int client_type) {
  const Json::Value login = LessonLogin(user, "velmora01", lesson);
  // Gives -1 both for a refused lesson login and, below, when no final sign-in record came in
  // time. Any other result is the library's own error code.
  if (!login["RST"].asBool()) return -1;
  const Json::Value done =
      SignInWithToken(Service().app_key, login["ACCID"].asString(), login["TOKEN"].asString(), client_type);
  return done.isNull() ? -1 : done["result"]["err_code"].asInt();
}

Json::Value Standin::SignInWithToken(const std::string& app_key, const std::string& accid, const std::string& token,
                                     int client_type) {
  account = accid;
  // Marked before the call, since the callback may run on another thread before the wait begins.
  // Login records from an earlier sign-in lie below the mark and cannot be mistaken for this one.
  const size_t mark = inbox.Size();
  // Client type 0 sends an empty extension, and 1 sends {"client_type":1}. The temporary string
  // lives until the whole call has returned.
  Vel<decltype(&vel_client_login)>("vel_client_login")(app_key.c_str(), account.c_str(), token.c_str(),
      client_type ? ("{\"client_type\":" + std::to_string(client_type) + "}").c_str() : "", OnLogin, &inbox);
  // Sign-in reports several steps. Step 3 ends the wait, and so does any error code other than 200
  // at an earlier step; a successful earlier step is passed over.
  return inbox.WaitFor([](const Json::Value& r) {
    return r["kind"].asString() == "login" &&
           (r["result"]["login_step"].asInt() == 3 || r["result"]["err_code"].asInt() != 200);
  }, kEventWaitMs, mark);
}

// Returns -1 when a record did not come in time, -2 when the enter call itself was refused, the
// code of the entry request when that was not 200, and otherwise the code of step 5.
int Standin::EnterRoom(int64_t room_id, const std::string& link_override) {
  const size_t mark = inbox.Size();
  Vel<decltype(&vel_plugin_chatroom_request_enter_async)>("vel_plugin_chatroom_request_enter_async")(
      room_id, "", OnEntryData, &inbox);
  const Json::Value entry = inbox.WaitForKind("entry_data", kEventWaitMs, mark);
  if (entry.isNull() || entry["code"].asInt() != 200) return entry.isNull() ? -1 : entry["code"].asInt();
  std::string entry_data = entry["entry"].asString();
  // Only the link is replaced; the other fields of the entry data go back into the text unchanged.
  if (!link_override.empty()) {
    Json::Value data = ParseText(entry_data.c_str());
    data["link"] = link_override;
    entry_data = protocol::ToCompactJson(data);
  }
  if (!Chatroom<decltype(&vel_chatroom_enter)>("vel_chatroom_enter")(room_id, entry_data.c_str(), "", "")) {
    return -2;
  }
  // Starts from the same mark, so step 5 of an earlier entry is not taken for this one, while a
  // record that arrived before this wait began still counts.
  const Json::Value entered = inbox.WaitFor([](const Json::Value& r) {
    return r["kind"].asString() == "enter" && r["step"].asInt() == 5;
  }, kEventWaitMs, mark);
  return entered.isNull() ? -1 : entered["code"].asInt();
}

}  // namespace localcloud::testing
