// The exported C functions of "vel_tools_http.dll". A handle is created by
// one of the create functions, set up, and posted once; the library runs it
// on a thread of its own and forgets it after its completion callback.
#include <windows.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "localcloud/libs/common/library_thread.h"
#include "localcloud/libs/common/registration_record.h"
#include "localcloud/libs/common/text.h"
#include "localcloud/libs/http/http_request.h"
#include "localcloud/libs/include/localcloud/vel_tools_http_api.h"

using localcloud::HttpRequest;
using localcloud::Str;

namespace {

// A handle is a raw pointer that sits in |created| until it is posted; posting moves it to
// |running|, where shared pointers own it. The one mutex guards all the fields.
struct Registry {
  std::mutex mutex;
  std::set<HttpRequest*> created;                           // not posted yet
  std::map<int, std::shared_ptr<HttpRequest>> running;      // by request id
  int next_id = 0;
  std::string log_path;
};

// Made on the first call and not destroyed by static destructors, so a request thread can still
// use it late in the process.
Registry& registry() {
  static Registry* r = new Registry();  // lives as long as the library
  return *r;
}

// Compares the pointer without following it, so an unknown handle or one already posted gives null
// and the set-up functions below do nothing. The lock is released on return, so setting up a
// handle and posting it must not run at the same time.
HttpRequest* Known(VelHttpRequestHandle handle) {
  auto* request = static_cast<HttpRequest*>(handle);
  std::lock_guard<std::mutex> lock(registry().mutex);
  return registry().created.count(request) ? request : nullptr;
}

VelHttpRequestHandle Create(const char* url, const char* body, size_t body_size, vel_http_complete_cb cb,
                            const void* user_data) {
  // The body is copied by its size and may hold zero bytes. A null pointer or a size of 0 gives an
  // empty body, and the request is then a GET unless it is switched to POST.
  auto* request = new HttpRequest(Str(url), body && body_size ? std::string(body, body_size) : std::string(), cb, user_data);
  std::lock_guard<std::mutex> lock(registry().mutex);
  registry().created.insert(request);
  return request;
}

}  // namespace

extern "C" {

// Needs no set-up of its own, as the registry is made on first use.
void VEL_HTTP_CALL vel_http_init(void) {
  localcloud::RecordRegistration("vel_http_init");
}
void VEL_HTTP_CALL vel_http_uninit(void) {}

void VEL_HTTP_CALL vel_http_init_log(const char* log_file_path) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  registry().log_path = Str(log_file_path);
}

// The log counts as set up once a path that is not empty was given; null or "" undoes it.
bool VEL_HTTP_CALL vel_http_is_init_log(void) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  return !registry().log_path.empty();
}

VelHttpRequestHandle VEL_HTTP_CALL vel_http_create_download_file_request(const char* url, const char* download_file_path,
                                                                         vel_http_complete_cb complete_cb,
                                                                         const void* user_data) {
  auto* request = static_cast<HttpRequest*>(Create(url, nullptr, 0, complete_cb, user_data));
  // A start of -1 means no Range header: the whole file is fetched.
  request->SetDownload(Str(download_file_path), -1);
  return request;
}

VelHttpRequestHandle VEL_HTTP_CALL vel_http_create_download_file_range_request(const char* url,
                                                                               const char* download_file_path,
                                                                               int64_t range_start,
                                                                               vel_http_complete_cb complete_cb,
                                                                               const void* user_data) {
  auto* request = static_cast<HttpRequest*>(Create(url, nullptr, 0, complete_cb, user_data));
  // A negative start becomes 0, not -1, so the request still carries "Range: bytes=0-".
  request->SetDownload(Str(download_file_path), range_start < 0 ? 0 : range_start);
  return request;
}

VelHttpRequestHandle VEL_HTTP_CALL vel_http_create_request(const char* url, const char* post_body, size_t post_body_size,
                                                           vel_http_complete_cb complete_cb, const void* user_data) {
  return Create(url, post_body, post_body_size, complete_cb, user_data);
}

void VEL_HTTP_CALL vel_http_add_request_header(VelHttpRequestHandle handle, const char* key, const char* value) {
  // A null or empty key is ignored, while a null value is sent as an empty one.
  if (auto* r = Known(handle); r && key && *key) r->AddHeader(key, Str(value));
}

void VEL_HTTP_CALL vel_http_set_request_progress_cb(VelHttpRequestHandle handle, vel_http_progress_cb cb,
                                                    const void* user_data) {
  if (auto* r = Known(handle)) r->SetProgress(cb, user_data);
}

void VEL_HTTP_CALL vel_http_set_request_speed_cb(VelHttpRequestHandle handle, vel_http_speed_cb cb,
                                                 const void* user_data) {
  // Called from the read loop about once a second at most, and only when data arrives.
  if (auto* r = Known(handle)) r->SetSpeed(cb, user_data);
}

void VEL_HTTP_CALL vel_http_set_request_transfer_cb(VelHttpRequestHandle handle, vel_http_transfer_cb cb,
                                                    const void* user_data) {
  // Called once, after the whole answer has been read.
  if (auto* r = Known(handle)) r->SetTransfer(cb, user_data);
}

void VEL_HTTP_CALL vel_http_set_request_method_as_post(VelHttpRequestHandle handle) {
  if (auto* r = Known(handle)) r->SetPost();
}

void VEL_HTTP_CALL vel_http_set_timeout(VelHttpRequestHandle handle, int timeout_ms) {
  // The time applies to each phase of the request separately, not to the whole.
  if (auto* r = Known(handle)) r->SetTimeout(timeout_ms);
}

void VEL_HTTP_CALL vel_http_set_low_speed(VelHttpRequestHandle handle, int low_speed_limit, int low_speed_time) {
  // The limit is in bytes per second and the time in seconds, as the read loop compares them.
  if (auto* r = Known(handle)) r->SetLowSpeed(low_speed_limit, low_speed_time);
}

void VEL_HTTP_CALL vel_http_set_proxy(VelHttpRequestHandle handle, int type, const char* host, unsigned short port,
                                      const char* user, const char* pass) {
  if (auto* r = Known(handle)) r->SetProxy({type, Str(host), port, Str(user), Str(pass)});
}

// Gives an id from 1 upwards that vel_http_remove_request takes, or -1. After a successful post
// the handle must not be used again, as the request is freed once it has run.
int VEL_HTTP_CALL vel_http_post_request(VelHttpRequestHandle handle) {
  auto* raw = static_cast<HttpRequest*>(handle);
  std::shared_ptr<HttpRequest> request;
  int id;
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    // Erasing and taking ownership happen under one lock, so of two posts of the same handle one
    // gets the request and the other -1.
    if (!registry().created.erase(raw)) return -1;  // unknown, or posted already
    request.reset(raw);
    id = ++registry().next_id;
    // Entered before the thread starts; otherwise a quick request could erase its id first and the
    // entry would then stay for good.
    registry().running[id] = request;
  }
  // The thread holds a share of the request for the whole of Run. The id is erased after the
  // completion callback, so it can still be found from within that callback.
  const bool started = localcloud::StartLibraryThread([request, id] {
    request->Run();
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().running.erase(id);
  });
  // No thread means no completion callback; the -1 is the caller's only notice. The handle is used
  // up all the same.
  if (!started) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().running.erase(id);
    return -1;
  }
  return id;
}

void VEL_HTTP_CALL vel_http_remove_request(int http_request_id) {
  std::shared_ptr<HttpRequest> request;
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    auto it = registry().running.find(http_request_id);
    // The copied share keeps the request alive if its thread finishes meanwhile, and Cancel runs
    // without the registry's lock. An id that is unknown or finished does nothing. The completion
    // callback of a cancelled request still comes.
    if (it != registry().running.end()) request = it->second;
  }
  if (request) request->Cancel();
}

}  // extern "C"
