/*
 * Wraps the file transfer functions of vel.dll in calls that take closures. A transfer's result
 * closure and its progress, speed and information copies are gathered in one Transfer, which
 * Submit hands to the pending callbacks; the SDK gets only raw pointers as user data. When the
 * result arrives, its C callback takes the Transfer back, posts the closure and destroys it
 * together with the copies. Reports go through Extras(), which drops those whose copy is no longer
 * listed. Copies have to be added before Submit, because that gives the Transfer away.
 */
#include "sdk/vos.h"

#include <memory>
#include <set>
#include <vector>

#include "base/synchronization/lock.h"
#include "sdk/callback_holder.h"
#include "sdk/json_util.h"
#include "sdk/sdk_instance.h"

namespace vel {

namespace {

// C types of the SDK's callbacks.
typedef void(__cdecl* DownloadCb)(int code, const char* file_path, const char* call_id,
                                  const char* res_id, const char* json_extension,
                                  const void* user_data);
typedef void(__cdecl* UploadCb)(int code, const char* url, const char* json_extension,
                                const void* user_data);
// The user data here is the pointer AddExtra returned, not the Transfer, so a report never takes
// the transfer out of the pending callbacks.
typedef void(__cdecl* ProgressCb)(int64_t completed_size, int64_t total_size,
                                  const char* json_extension, const void* user_data);
typedef void(__cdecl* SpeedCb)(int64_t speed, const char* json_extension, const void* user_data);
typedef void(__cdecl* TransferInfoCb)(int64_t actual_size, int64_t speed,
                                      const char* json_extension, const void* user_data);

// C types of the functions.
typedef void(__cdecl* RegDownloadCbFn)(DownloadCb cb, const void* user_data);
// The compiler cannot check these types against the DLL: argument order, widths and __cdecl must
// match the exported function, or the call passes garbage.
typedef void(__cdecl* DownloadMediaFn)(const char* json_msg, DownloadCb cb,
                                       const void* user_data, ProgressCb progress_cb,
                                       const void* progress_user_data);
typedef void(__cdecl* StopDownloadMediaFn)(const char* json_msg);
typedef void(__cdecl* UploadFn)(const char* local_file, UploadCb cb, const void* user_data,
                                ProgressCb progress_cb, const void* progress_user_data);
// Four callbacks, each followed directly by its own user data; a swapped pair would still compile,
// since the user data are all const void*.
typedef void(__cdecl* UploadExFn)(const char* local_file, const char* json_extension,
                                  UploadCb cb, const void* user_data, ProgressCb progress_cb,
                                  const void* progress_user_data, SpeedCb speed_cb,
                                  const void* speed_user_data, TransferInfoCb info_cb,
                                  const void* info_user_data);
typedef void(__cdecl* DownloadFn)(const char* url, DownloadCb cb, const void* user_data,
                                  ProgressCb progress_cb, const void* progress_user_data);
typedef void(__cdecl* StopUploadExFn)(const char* task_id, const char* json_extension);

// Holds the one registered download closure. It serves two paths: the notifications set up by
// RegDownloadCb and message downloads that were started without a result closure.
KeptCallbackSlot<Vos::DownloadMediaCallback> g_download_slot;

// The progress, speed and information copies of running transfers. A report
// uses its copy only while it is listed here, under the lock, so a report
// that comes after its transfer ended is dropped instead of touching freed
// memory.
class LiveExtras {
 public:
  // Called from AddExtra, before the SDK has seen the pointer, so even the first report finds its
  // copy listed.
  void Add(const CallbackHolder* holder) {
    vbase::ScopedLock guard(lock_);
    live_.insert(holder);
  }
  // Waits for a Report in progress, which holds the same lock; once this returns, no report can be
  // using the copy and it may be deleted.
  void Remove(const CallbackHolder* holder) {
    vbase::ScopedLock guard(lock_);
    live_.erase(holder);
  }
  // Posts |function|'s call with |args| when the copy is alive and not empty.
  template <typename Function, typename... Args>
  void Report(const void* user_data, Args... args) {
    // Held until the call is posted, not just for the lookup: otherwise the transfer could end on
    // another thread and free the copy between the check and its use.
    vbase::ScopedLock guard(lock_);
    // The lookup compares addresses only and never reads through the pointer, which may already be
    // freed. Null stands for a closure that was empty when the transfer started.
    if (!user_data || live_.count(static_cast<const CallbackHolder*>(user_data)) == 0)
      return;
    // Function has to be the closure type that AddExtra was given for this pointer; user data
    // carries no type the compiler could check.
    if (const Function* function = PeekCopy<Function>(user_data))
      PostCall(*function, args...);
  }

 private:
  vbase::Lock lock_;
  // Not owned: the Transfer that added a copy deletes it.
  std::set<const CallbackHolder*> live_;
};

LiveExtras& Extras() {
  static LiveExtras* extras = new LiveExtras;  // outlives late callbacks
  return *extras;
}

// One upload or download: the caller's result closure and the extra copies,
// which go when the transfer does (after its result, or at the library's
// clean-up when the result never came).
template <typename ResultFunction>
class Transfer : public CallbackHolder {
 public:
  explicit Transfer(const ResultFunction& result) : result(result) {}
  ~Transfer() override {
    // Unlist first, then delete. In the other order a report on another thread could still find
    // the copy listed and use freed memory.
    for (CallbackHolder* extra : extras_) {
      Extras().Remove(extra);
      delete extra;
    }
  }

  // The user data for the SDK; null for an empty closure.
  template <typename Function>
  const void* AddExtra(const Function& function) {
    if (!function)
      return nullptr;
    auto* holder = new FunctionHolder<Function>(function);
    extras_.push_back(holder);
    Extras().Add(holder);
    return holder;
  }

  // Read by the C callbacks after TakeTransfer; it may be empty when the transfer was kept only
  // for its extra copies.
  const ResultFunction result;

 private:
  // Owning pointers, freed in the destructor.
  std::vector<CallbackHolder*> extras_;
};

// Hands the transfer to the SDK. Made also for an empty result closure when
// there are extra copies, so that they are freed when the transfer ends.
template <typename ResultFunction>
const void* Submit(std::unique_ptr<Transfer<ResultFunction>> transfer, bool has_extras) {
  // With nothing to call back, the transfer is destroyed on return and the SDK gets null user
  // data. With only a speed closure set, has_extras is true and the transfer is registered despite
  // its empty result.
  if (!transfer->result && !has_extras)
    return nullptr;
  // Ownership passes to the pending callbacks here; from now on the result callback or the
  // library's clean-up frees the transfer.
  return VelPendingCallbacks().AddOneShot(transfer.release());
}

// Takes the transfer out of the pending callbacks, so the caller owns it and frees it on leaving.
// The cast is unchecked: ResultFunction must be the type the matching Vos method submitted, such
// as UploadMediaExCallback for OnUploadExResult. A null holder stays null, which is why callers
// test the pointer first.
template <typename ResultFunction>
std::unique_ptr<Transfer<ResultFunction>> TakeTransfer(const void* user_data) {
  std::unique_ptr<CallbackHolder> holder = VelPendingCallbacks().TakeOneShot(user_data);
  return std::unique_ptr<Transfer<ResultFunction>>(
      static_cast<Transfer<ResultFunction>*>(holder.release()));
}

void __cdecl OnDownloadNotify(int code, const char* file_path, const char* call_id,
                              const char* res_id, const char* /*json_extension*/,
                              const void* user_data) {
  // Peeks instead of taking, because the registered closure serves any number of downloads and
  // must survive this one.
  if (auto* callback = PeekCopy<Vos::DownloadMediaCallback>(user_data))
    PostCall(*callback, VELResCode(code), CStringToString(file_path), CStringToString(call_id),
             CStringToString(res_id));
}

void __cdecl OnDownloadResult(int code, const char* file_path, const char* call_id,
                              const char* res_id, const char* /*json_extension*/,
                              const void* user_data) {
  // The local owns the transfer, so leaving this function frees the closure and unlists the
  // progress copy, even when there is no result closure to call.
  auto transfer = TakeTransfer<Vos::DownloadMediaCallback>(user_data);
  if (transfer && transfer->result)
    PostCall(transfer->result, VELResCode(code), CStringToString(file_path),
             CStringToString(call_id), CStringToString(res_id));
}

// A message's download asked for without a result closure reports like the
// fetches the library starts by itself: through the registered download
// callback, which finds the chat of the message.
void __cdecl OnDownloadMediaResult(int code, const char* file_path, const char* call_id,
                                   const char* res_id, const char* json_extension,
                                   const void* user_data) {
  auto transfer = TakeTransfer<Vos::DownloadMediaCallback>(user_data);
  if (transfer && transfer->result) {
    PostCall(transfer->result, VELResCode(code), CStringToString(file_path),
             CStringToString(call_id), CStringToString(res_id));
    // Without this return the download would be reported twice, once to its own closure and once
    // to the registered one.
    return;
  }
  // Reached with null user data as well as with a transfer kept only for its progress copy. The
  // slot's user data replaces the transfer's, because OnDownloadNotify expects the registered
  // closure.
  OnDownloadNotify(code, file_path, call_id, res_id, json_extension, g_download_slot.user_data());
}

void __cdecl OnUploadResult(int code, const char* url, const char* /*json_extension*/,
                            const void* user_data) {
  auto transfer = TakeTransfer<Vos::UploadMediaCallback>(user_data);
  if (transfer && transfer->result)
    PostCall(transfer->result, VELResCode(code), CStringToString(url));
}

void __cdecl OnUploadExResult(int code, const char* url, const char* json_extension,
                              const void* user_data) {
  auto transfer = TakeTransfer<Vos::UploadMediaExCallback>(user_data);
  // Nobody waits for the result, so the extension is not parsed; the transfer, if there is one, is
  // still freed on return.
  if (!transfer || !transfer->result)
    return;
  UploadMediaResult result;
  ParseUploadMediaResult(CStringToString(url), CStringToString(json_extension), result);
  PostCall(transfer->result, VELResCode(code), result);
}

void __cdecl OnProgress(int64_t completed_size, int64_t total_size,
                        const char* /*json_extension*/, const void* user_data) {
  // Shared by both downloads and the plain upload, which all register a ProgressCallback; the
  // extended upload has a different closure type and needs OnProgressEx.
  Extras().Report<Vos::ProgressCallback>(user_data, completed_size, total_size);
}

void __cdecl OnProgressEx(int64_t completed_size, int64_t total_size,
                          const char* json_extension, const void* user_data) {
  // Parsed before the copy is looked up, so JSON work stays outside the lock that all running
  // transfers share; for a dropped report the parsed data is simply discarded.
  ProgressData data;
  ParseProgressData(CStringToString(json_extension), data);
  Extras().Report<Vos::ProgressExCallback>(user_data, completed_size, total_size, data);
}

void __cdecl OnSpeed(int64_t speed, const char* /*json_extension*/, const void* user_data) {
  Extras().Report<Vos::SpeedCallback>(user_data, speed);
}

void __cdecl OnTransferInfo(int64_t actual_size, int64_t speed, const char* /*json_extension*/,
                            const void* user_data) {
  Extras().Report<Vos::TransferInfoCallback>(user_data, actual_size, speed);
}

// Text that does not parse, or parses to something other than an object, gives an empty id:
// {"res_id":"a1"} yields "a1", while [1] yields "".
std::string ResIdOf(const std::string& json_extension) {
  Json::Value value;
  if (!ParseJsonText(json_extension, value) || !value.isObject())
    return std::string();
  return JsonAsString(JsonMember(value, "res_id"));
}

}  // namespace

void ParseUploadMediaResult(const std::string& url, const std::string& json_extension,
                            UploadMediaResult& result) {
  result.url = url;
  result.res_id = ResIdOf(json_extension);
}

void ParseProgressData(const std::string& json_extension, ProgressData& data) {
  // Overwrites the old id even when the extension is unusable, so a reused record never keeps a
  // stale one.
  data.res_id = ResIdOf(json_extension);
}

// Replace stores the new closure and yields the user data registered with the SDK. DownloadMedia
// without a closure depends on this slot too.
void Vos::RegDownloadCb(const DownloadMediaCallback& callback) {
  CallVelFunction<RegDownloadCbFn>("vel_vos_reg_download_cb", &OnDownloadNotify,
                                   g_download_slot.Replace(callback));
}

// The returned true says nothing about the download itself; its outcome comes through the
// callback.
bool Vos::DownloadMedia(const IMMessage& msg, const DownloadMediaCallback& callback,
                        const ProgressCallback& progress) {
  const std::string json_msg = msg.ToJsonString(false);
  auto transfer = std::make_unique<Transfer<DownloadMediaCallback>>(callback);
  const void* progress_data = transfer->AddExtra(progress);
  // Registered before the SDK is called, so a result that arrives on another thread during the
  // call already finds its transfer. progress_data was taken beforehand because transfer is null
  // after the move.
  const void* user_data = Submit(std::move(transfer), progress_data != nullptr);
  CallVelFunction<DownloadMediaFn>("vel_vos_download_media", json_msg.c_str(), &OnDownloadMediaResult,
                                   user_data, &OnProgress, progress_data);
  return true;
}

bool Vos::StopDownloadMedia(const IMMessage& msg) {
  if (msg.client_msg_id.empty() || msg.local_res_id.empty())
    return false;
  const std::string json_msg = msg.ToJsonString(false);
  // Only asks the SDK to stop. The pending transfer is left alone and goes with its result or at
  // the library's clean-up.
  CallVelFunction<StopDownloadMediaFn>("vel_vos_stop_download_media", json_msg.c_str());
  return true;
}

bool Vos::Upload(const std::string& local_file, const UploadMediaCallback& callback,
                 const ProgressCallback& progress) {
  // Checked before anything is allocated or registered, so a refused call leaves no pending
  // transfer behind.
  if (local_file.empty())
    return false;
  auto transfer = std::make_unique<Transfer<UploadMediaCallback>>(callback);
  const void* progress_data = transfer->AddExtra(progress);
  const void* user_data = Submit(std::move(transfer), progress_data != nullptr);
  CallVelFunction<UploadFn>("vel_vos_upload", local_file.c_str(), &OnUploadResult, user_data,
                            &OnProgress, progress_data);
  return true;
}

bool Vos::UploadEx(const std::string& local_file, const std::string& json_extension,
                   const UploadMediaExCallback& callback, const ProgressExCallback& progress,
                   const SpeedCallback& speed, const TransferInfoCallback& transfer_info) {
  if (local_file.empty())
    return false;
  // One transfer owns up to three copies, each with its own user data, so the SDK can report to
  // them separately while they are all freed together.
  auto transfer = std::make_unique<Transfer<UploadMediaExCallback>>(callback);
  const void* progress_data = transfer->AddExtra(progress);
  const void* speed_data = transfer->AddExtra(speed);
  const void* info_data = transfer->AddExtra(transfer_info);
  // Any one copy is enough to keep the transfer: it must be registered so that OnUploadExResult
  // can free the copy, even if the caller wants no result.
  const bool has_extras = progress_data || speed_data || info_data;
  const void* user_data = Submit(std::move(transfer), has_extras);
  CallVelFunction<UploadExFn>("vel_vos_upload_ex", local_file.c_str(), json_extension.c_str(),
                              &OnUploadExResult, user_data, &OnProgressEx, progress_data,
                              &OnSpeed, speed_data, &OnTransferInfo, info_data);
  return true;
}

bool Vos::Download(const std::string& url, const DownloadMediaCallback& callback,
                   const ProgressCallback& progress) {
  if (url.empty())
    return false;
  auto transfer = std::make_unique<Transfer<DownloadMediaCallback>>(callback);
  const void* progress_data = transfer->AddExtra(progress);
  const void* user_data = Submit(std::move(transfer), progress_data != nullptr);
  // Uses OnDownloadResult, which has no fallback: a URL download without a result closure ends
  // silently instead of reaching the registered download callback.
  CallVelFunction<DownloadFn>("vel_vos_download", url.c_str(), &OnDownloadResult, user_data,
                              &OnProgress, progress_data);
  return true;
}

bool Vos::StopUploadEx(const std::string& task_id, const std::string& json_extension) {
  // The task id is passed on unchecked, even when empty, and the upload's pending transfer is not
  // touched here.
  CallVelFunction<StopUploadExFn>("vel_vos_stop_upload_ex", task_id.c_str(),
                                  json_extension.c_str());
  return true;
}

}  // namespace vel
