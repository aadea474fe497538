// What the library tests share: the running local service's address, a
// lesson login over plain HTTP, independent copies of the libraries (each
// copy keeps its own state, so two copies are two clients in one process),
// and an inbox that collects callbacks from the libraries' threads.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "localcloud/libs/include/localcloud/vel_api.h"
#include "localcloud/libs/include/localcloud/vel_chatroom_api.h"
#include "localcloud/libs/include/localcloud/vel_tools_http_api.h"

namespace localcloud::testing {

struct ServiceInfo {
  std::string link;       // "127.0.0.1:port"
  std::string http_host;  // "127.0.0.1"
  int http_port = 0;
  std::string http;  // "http://127.0.0.1:port" ("https://" with TLS)
  int admin_port = 0;  // the test admin port (localcloud/service/test_admin.h)
  std::string fingerprint;  // the TLS certificate's, with TLS
  std::string ca_certificate;  // PEM of the test CA that signed it, if one did
  std::string server_certificate;  // PEM of its own certificate, where it has one
  std::wstring log_path;  // its log (handshakes it refused or cut, sign-ins)
  std::string app_key;
  bool ok = false;
};
// Read from the fixture's folder beside the test program's folder: the
// plain service on 127.0.0.1 most tests use ("localcloud_service"), or the
// one the environment variable VEL_LOCALCLOUD_FIXTURE names.
const ServiceInfo& Service();
// The second fixture: TLS only, on 127.0.0.2, with the same seed.
const ServiceInfo& TlsService();
// The third: TLS only, on 127.0.0.3, with the same seed and a certificate
// signed by a test CA of its own (in no store until a test puts it there).
const ServiceInfo& CaSignedService();
// The fourth: plain on loopback, the same seed, registration off.
const ServiceInfo& ClosedRegistrationService();

// The settings file the libraries read beside them: plain links to
// loopback allowed (the plain fixture), or a pinned certificate.
std::string PlainServerConf();
std::string PinnedServerConf(const std::string& fingerprint);

// A lesson of the test seed: its room and its two accounts.
struct TestLesson {
  std::string id;
  int64_t room_id = 0;
  std::string teacher;
  std::string student;
  std::string student_nick;
};
TestLesson LessonOf(const std::string& lesson_id);

// POST over plain HTTP/1.1 on loopback; returns the status (0 on failure).
int HttpPost(const std::string& path, const std::vector<std::pair<std::string, std::string>>& headers,
             const std::string& body, std::string* reply_body);
// Registers a fresh demo account at the service's application server
// ("/api/createDemoUser"), named |prefix| (two letters) and this process's
// id and time, so that programs running side by side never meet; its
// password is "pw" and the account id. Its id and the sign-in token the
// service answered with; both empty on failure.
struct DemoUser {
  std::string accid;
  std::string token;
};
DemoUser CreateFreshDemoUser(const std::string& prefix, const std::string& nick);
// A client message id no earlier test used: |prefix| and random digits.
// The service acknowledges a message whose id it holds without delivering
// it again, and Wine hands out the ids of ended processes again, so a
// process id and a counter are not enough.
std::string UniqueMessageId(const std::string& prefix);
// Cuts (or restores) every link of an account at the service, as a network
// drop would; true when the service did it.
bool CutLink(const std::string& account, bool cut);
// Has the service answer the account's requests of |op| with |code| until
// called again with code 0; true when the service took it.
bool FailRequests(const std::string& account, const std::string& op, int code);
// What the service's media relay has counted since it started and the
// memory it holds (test_admin.h's /media: "refused", "sound_relayed", ...,
// "resident_kb"); null when the service did not answer.
Json::Value MediaReport();
// A restartable fixture (service-fixture.sh start-restartable): kills the
// service process at once and waits until it has been started again on its
// ports and data; false when it was not. ServiceStarts counts its starts.
bool KillService();
int ServiceStarts();
// The Linux process id of the fixture's service (as its folder's "pid"
// file names it); 0 when unknown.
int ServiceProcessId();
// The lesson login of the login window; the reply's JSON.
Json::Value LessonLogin(const std::string& user, const std::string& password, const std::string& lesson);

// How long a wait for a record that must come may last: it only ends a hung
// test, a busy machine answers far later than an idle one.
constexpr int kEventWaitMs = 30000;

// Callbacks from the libraries' threads, in arrival order.
class Inbox {
 public:
  void Add(Json::Value record);
  // Waits for a record that the predicate accepts and returns it (null when
  // none came in time).
  // Records before index `from` are not looked at.
  Json::Value WaitFor(const std::function<bool(const Json::Value&)>& accept, int timeout_ms = kEventWaitMs,
                      size_t from = 0);
  Json::Value WaitForKind(const std::string& kind, int timeout_ms = kEventWaitMs, size_t from = 0);
  // A device report recorded as {"kind": "device_status", "type", "status"}.
  Json::Value WaitForDeviceStatus(int type, int status, size_t from);
  size_t Size();
  // Waits until `count` records of the kind have come; returns those that
  // came.
  std::vector<Json::Value> WaitForCount(const std::string& kind, size_t count, int timeout_ms = kEventWaitMs);
  std::vector<Json::Value> All(const std::string& kind);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Json::Value> records_;
};

// The inbox that a library callback's user data points at.
Inbox* InboxOf(const void* user_data);

// The HTTP tool's completion callback: records "complete" with "ok",
// "status", "body" and "thread" in the inbox |user_data| points at.
void VEL_HTTP_CALL RecordHttpCompletion(const void* user_data, bool ok, int status, const char* content);

// One copy of vel.dll and vel_chatroom.dll with all callbacks going to its
// inbox, in a folder of its own with the settings file |server_conf| (by
// default the plain fixture's).
class Standin {
 public:
  explicit Standin(const std::string& name, const std::string& server_conf = PlainServerConf());
  ~Standin();

  // Initialises both libraries, pointing the client at the given link address.
  bool Init(const std::string& link_address);
  // Lesson login, then SDK sign-in; the code of the final sign-in step.
  // A client type plays another kind of device (1 a phone) of the account.
  int SignIn(const std::string& user, const std::string& lesson, int client_type = 0);
  // SDK sign-in with a token from a lesson login made elsewhere; the final
  // login record (null when none came).
  Json::Value SignInWithToken(const std::string& app_key, const std::string& accid, const std::string& token,
                              int client_type = 0);
  // The folder of this copy (its settings file and libraries).
  const std::wstring& folder() const { return folder_; }
  // Plugin entry request, then chat-room entry; the code of step 5. A given
  // link address replaces the one in the entry data (to go through a relay).
  int EnterRoom(int64_t room_id, const std::string& link_override = "");

  template <typename Fn>
  Fn Vel(const char* name) { return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(vel_, name))); }
  template <typename Fn>
  Fn Chatroom(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(chatroom_, name)));
  }

  Inbox inbox;
  std::string account;

 private:
  HMODULE vel_ = nullptr;
  HMODULE chatroom_ = nullptr;
  HANDLE lock_ = INVALID_HANDLE_VALUE;  // says the copy is in use; see RemoveCopiesOfEndedPrograms
  std::wstring folder_;
  std::wstring vel_copy_;
  std::wstring chatroom_copy_;
};

// The whole of a file, or nothing when it cannot be read.
std::string ReadWholeFile(const std::wstring& path);
// A JSON text into a value (null when it is not JSON).
Json::Value ParseText(const char* text);

}  // namespace localcloud::testing
