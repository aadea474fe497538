/*
 * Binds the HTTP library at run time and wraps its C request functions in a class. Init must run
 * before the first request: it fills a shared function table and sets the flag that each request
 * method tests. A request copies its callbacks to the heap, creates the library's handle, attaches
 * proxy and callbacks to it, and leaves the start to Post. The completion handler takes ownership
 * of the copies and frees them. When the library is incomplete the constructor only keeps the
 * completion, and Post reports the failure through it.
 */
#include "sdk/http_tool.h"

#include <windows.h>

#include <memory>

#include "sdk/sdk_instance.h"

namespace vel_http {

namespace {

// Must match the library's exports in calling convention, order and types, since the addresses
// come untyped from GetProcAddress and are cast to these.
typedef void(__cdecl* CompletedCb)(const void* user_data, bool is_ok, int response_code,
                                   const char* body);
typedef void(__cdecl* ProgressCb)(const void* user_data, double, double, double, double);
typedef void(__cdecl* SpeedCb)(const void* user_data, double, double);

typedef void(__cdecl* InitFn)();
typedef HttpRequestHandle(__cdecl* CreateRequestFn)(const char* url, const void* post_body,
                                                    size_t post_body_size, CompletedCb cb,
                                                    const void* user_data);
typedef void(__cdecl* AddHeaderFn)(HttpRequestHandle request, const char* key, const char* value);
typedef void(__cdecl* SetProgressCbFn)(HttpRequestHandle request, ProgressCb cb,
                                       const void* user_data);
typedef void(__cdecl* SetSpeedCbFn)(HttpRequestHandle request, SpeedCb cb, const void* user_data);
typedef void(__cdecl* SetMethodAsPostFn)(HttpRequestHandle request);
typedef void(__cdecl* SetProxyFn)(HttpRequestHandle request, int type, const char* host,
                                  unsigned short port, const char* user, const char* password);
typedef void(__cdecl* PostRequestFn)(HttpRequestHandle request);

// The library's functions, resolved once at start-up in this order.
struct FunctionTable {
  // The fields are filled by position from kFunctionNames, so both lists must have the same order
  // and each field must be a plain pointer. The assertion below compares only their lengths; two
  // swapped names would still compile and call the wrong function.
  void* init;
  void* uninit;
  void* init_log;
  void* is_init_log;
  void* create_download_file_request;
  void* create_download_file_range_request;
  void* create_request;
  void* add_request_header;
  void* set_request_progress_cb;
  void* set_request_speed_cb;
  void* set_request_transfer_cb;
  void* set_request_method_as_post;
  void* set_timeout;
  void* set_low_speed;
  void* set_proxy;
  void* post_request;
  void* remove_request;
};

const char* const kFunctionNames[] = {
    "vel_http_init",
    "vel_http_uninit",
    "vel_http_init_log",
    "vel_http_is_init_log",
    "vel_http_create_download_file_request",
    "vel_http_create_download_file_range_request",
    "vel_http_create_request",
    "vel_http_add_request_header",
    "vel_http_set_request_progress_cb",
    "vel_http_set_request_speed_cb",
    "vel_http_set_request_transfer_cb",
    "vel_http_set_request_method_as_post",
    "vel_http_set_timeout",
    "vel_http_set_low_speed",
    "vel_http_set_proxy",
    "vel_http_post_request",
    "vel_http_remove_request",
};
static_assert(sizeof(kFunctionNames) / sizeof(kFunctionNames[0]) ==
                  sizeof(FunctionTable) / sizeof(void*),
              "one name per table entry");

// Both are written once, at the end of a successful Init, and read without a lock. Init therefore
// has to be finished before other threads create requests.
FunctionTable g_table = {};
bool g_available = false;

template <typename FunctionPtr>
FunctionPtr Function(void* address) {
  return reinterpret_cast<FunctionPtr>(address);
}

// The completion's user data: the caller's callbacks, released together
// once the request has completed.
struct CompletionRecord {
  // The user data of the progress, speed and transfer calls points at the objects owned here, so
  // those pointers are valid only until the record is deleted.
  CompletedCallback completed;
  std::unique_ptr<ProgressCallback> progress;
  std::unique_ptr<SpeedCallback> speed;
  std::unique_ptr<TransferCallback> transfer;
};

void __cdecl OnCompleted(const void* user_data, bool is_ok, int response_code, const char* body) {
  // The user data is null when the request was made without a completion callback.
  if (!user_data)
    return;
  // Takes ownership back from the library. The record is deleted on return, after the callback has
  // run, so a second completion with the same pointer would use freed memory.
  std::unique_ptr<CompletionRecord> record(
      static_cast<CompletionRecord*>(const_cast<void*>(user_data)));
  if (record->completed)
    record->completed(is_ok, response_code, vel::CStringToString(body));
}

// Serves progress and transfer, which share a signature.
void __cdecl OnProgress(const void* user_data, double a, double b, double c, double d) {
  const ProgressCallback* callback = static_cast<const ProgressCallback*>(user_data);
  if (callback && *callback)
    (*callback)(a, b, c, d);
}

void __cdecl OnSpeed(const void* user_data, double a, double b) {
  const SpeedCallback* callback = static_cast<const SpeedCallback*>(user_data);
  if (callback && *callback)
    (*callback)(a, b);
}

template <typename Callback>
std::unique_ptr<Callback> CopyIfNotEmpty(const Callback& callback) {
  // Null stands for an empty callback; the constructor then does not register a handler for it.
  return callback ? std::unique_ptr<Callback>(new Callback(callback)) : nullptr;
}

}  // namespace

ProxySetting& GlobalProxy() {
  // Never deleted, so the reference stays valid even while static objects are destroyed at exit.
  static ProxySetting* proxy = new ProxySetting;
  return *proxy;
}

void Init() {
  HMODULE module = ::LoadLibraryW(L"vel_tools_http.dll");
  if (!module)
    return;
  // Filled locally first, so a library with a missing function leaves the global table empty.
  FunctionTable table = {};
  void** entries = reinterpret_cast<void**>(&table);
  bool complete = true;
  // Goes on after a missing name, so that one start reports all of them. Names this code never
  // calls, such as "vel_http_set_low_speed", count as well.
  for (size_t i = 0; i < sizeof(kFunctionNames) / sizeof(kFunctionNames[0]); ++i) {
    entries[i] = reinterpret_cast<void*>(::GetProcAddress(module, kFunctionNames[i]));
    if (!entries[i]) {
      vel::ReportMissingFunction(kFunctionNames[i]);
      complete = false;
    }
  }
  if (!complete)
    return;  // never initialised: every request fails at once
  g_table = table;
  g_available = true;
  Function<InitFn>(g_table.init)();
}

bool IsAvailable() {
  return g_available;
}

HttpRequest::HttpRequest(const std::string& url, const char* body, size_t body_size,
                         const CompletedCallback& completed, const ProgressCallback& progress,
                         const SpeedCallback& speed, const TransferCallback& transfer)
    : handle_(nullptr) {
  // The handle stays null and only the completion is kept, for Post to run; the other callbacks
  // are dropped.
  if (!g_available) {
    failed_completion_ = completed;
    return;
  }
  std::unique_ptr<ProgressCallback> progress_copy = CopyIfNotEmpty(progress);
  std::unique_ptr<SpeedCallback> speed_copy = CopyIfNotEmpty(speed);
  std::unique_ptr<TransferCallback> transfer_copy = CopyIfNotEmpty(transfer);
  // The raw pointers are taken before the moves below, which leave the unique_ptrs null. Moving
  // does not change the address of the callback itself, so they remain right for the registrations
  // further down.
  const ProgressCallback* progress_data = progress_copy.get();
  const SpeedCallback* speed_data = speed_copy.get();
  const TransferCallback* transfer_data = transfer_copy.get();
  CompletionRecord* record = nullptr;
  if (completed) {
    record = new CompletionRecord;
    record->completed = completed;
    record->progress = std::move(progress_copy);
    record->speed = std::move(speed_copy);
    record->transfer = std::move(transfer_copy);
  } else {
    // Nothing will release them: they live as long as the library may call.
    progress_copy.release();
    speed_copy.release();
    transfer_copy.release();
  }
  // Comes before the proxy and the callbacks, because those calls need the handle.
  handle_ = Function<CreateRequestFn>(g_table.create_request)(url.c_str(), body, body_size,
                                                              &OnCompleted, record);
  // Type 0 leaves the request without any proxy call.
  if (GlobalProxy().type != 0)
    SetProxy();
  if (progress_data) {
    Function<SetProgressCbFn>(g_table.set_request_progress_cb)(handle_, &OnProgress,
                                                               progress_data);
  }
  if (speed_data)
    Function<SetSpeedCbFn>(g_table.set_request_speed_cb)(handle_, &OnSpeed, speed_data);
  if (transfer_data) {
    // The transfer function takes the same arguments as the progress one, so its type and handler
    // are reused with different user data.
    Function<SetProgressCbFn>(g_table.set_request_transfer_cb)(handle_, &OnProgress,
                                                               transfer_data);
  }
}

void HttpRequest::SetProxy() {
  if (!g_available)
    return;
  // The settings are read at the moment of the call, so a later change of the global proxy needs
  // another call for this request.
  const ProxySetting& proxy = GlobalProxy();
  Function<SetProxyFn>(g_table.set_proxy)(handle_, proxy.type, proxy.host.c_str(), proxy.port,
                                          proxy.user.c_str(), proxy.password.c_str());
}

void HttpRequest::AddHeader(const std::string& name, const std::string& value) {
  // Without the library there is no handle to work on, so the header is silently ignored.
  if (g_available)
    Function<AddHeaderFn>(g_table.add_request_header)(handle_, name.c_str(), value.c_str());
}

void HttpRequest::SetMethodAsPost() {
  if (g_available)
    Function<SetMethodAsPostFn>(g_table.set_request_method_as_post)(handle_);
}

void HttpRequest::Post() {
  if (g_available) {
    Function<PostRequestFn>(g_table.post_request)(handle_);
    return;
  }
  CompletedCallback completed;
  // Emptied before the call, so a second Post does not report again. The callback runs from a
  // local, and no member is touched afterwards, so it may destroy the request.
  completed.swap(failed_completion_);
  if (completed)
    completed(false, 0, std::string());
}

}  // namespace vel_http
