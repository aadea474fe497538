/*
 * Asks the service about transcoded documents, passes on its notices and uploads source files for
 * transcoding. Queries go through ClientModule's link and answer by callback, with this module's
 * workers answering when nobody is signed in. An upload runs wholly on a worker: the service first
 * gives the task an id, VosModule then sends the file under that id, and the service is told how
 * it went. Page addresses are computed locally from the document's address. The shared notice
 * callback is guarded by mutex_.
 */
#include "localcloud/libs/vel/doctrans_module.h"

#include <windows.h>

#include <chrono>
#include <future>

#include "localcloud/libs/common/text.h"
#include "localcloud/libs/vel/tools.h"
#include "localcloud/libs/vel/vos_module.h"
#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/doc_pages.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"

namespace localcloud {

using namespace protocol;
namespace dop = protocol::doctrans::op;

namespace {

// Also the time Cleanup allows for the workers.
constexpr int kReplyTimeoutMs = 30000;

// A reply without a code counts as a network error, so a malformed answer is not taken for
// success.
int CodeOf(const Json::Value& reply) { return GetInt(reply, "code", code::kNetworkError); }

// One request over the signed-in link, waited for on the calling worker thread.
Json::Value CallAndWait(Json::Value request) {
  Json::Value out(Json::objectValue);
  auto link = ClientModule::Get().SignedInLink();
  if (!link) {
    out["code"] = code::kNotLoggedIn;
    return out;
  }
  // Shared with the handler, so a reply arriving after the 30 s are over still has a promise to
  // fill.
  auto promise = std::make_shared<std::promise<Json::Value>>();
  auto future = promise->get_future();
  link->Call(std::move(request), [promise](const Json::Value& reply) { promise->set_value(reply); });
  if (future.wait_for(std::chrono::milliseconds(kReplyTimeoutMs)) != std::future_status::ready) {
    out["code"] = code::kTimeout;
    return out;
  }
  return future.get();
}

// Gives -1 when the attributes can't be read, which keeps a missing file apart from an empty one
// with size 0.
int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Utf8ToWide(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. With
  // high 1 and low 5 the size is 4294967301.
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::string FileNameOf(const std::string& path) {
  // Both separators count, since Windows paths may mix them: "C:\docs/a.pdf" gives "a.pdf".
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

DocTransModule& DocTransModule::Get() {
  static DocTransModule* module = new DocTransModule();  // lives as long as the library
  return *module;
}

void DocTransModule::Cleanup() { workers_.WaitIdle(30000); }

void DocTransModule::Request(Json::Value request, std::function<void(const Json::Value& reply)> on_reply) {
  ClientModule::Get().RequestWhenSignedIn(workers_, std::move(request), std::move(on_reply));
}

void DocTransModule::RegNotify(CallbackSlot<vel_doctrans_opt_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  notify_ = cb;
}

void DocTransModule::OnEvent(const Json::Value& event) {
  if (GetString(event, "ev") != protocol::doctrans::ev::kNotify) return;
  CallbackSlot<vel_doctrans_opt_cb_func> cb;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied so that the callback runs without the lock and may register another one.
    cb = notify_;
  }
  if (cb.fn) cb.fn(GetInt(event, "code", code::kOk), ToCompactJson(event["info"]).c_str(), cb.user_data);
}

void DocTransModule::GetInfo(const std::string& id, CallbackSlot<vel_doctrans_opt_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = dop::kGetInfo;
  request["id"] = id;
  Request(request, [cb](const Json::Value& reply) {
    // The temporary JSON text lives until the whole call expression ends, so the pointer is good
    // during the callback but not after it.
    if (cb.fn) cb.fn(CodeOf(reply), reply.isMember("info") ? ToCompactJson(reply["info"]).c_str() : "", cb.user_data);
  });
}

void DocTransModule::GetInfoList(const std::string& after_id, int count, CallbackSlot<vel_doctrans_opt_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = dop::kList;
  request["id"] = after_id;
  request["limit"] = count;
  Request(request, [cb](const Json::Value& reply) {
    Json::Value list(Json::objectValue);
    list["count"] = GetInt(reply, "count");
    // infos is an array even when the request failed, so the receiver can walk it without
    // checking.
    list["infos"] = reply["infos"].isArray() ? reply["infos"] : Json::Value(Json::arrayValue);
    if (cb.fn) cb.fn(CodeOf(reply), ToCompactJson(list).c_str(), cb.user_data);
  });
}

void DocTransModule::DelInfo(const std::string& id, CallbackSlot<vel_doctrans_opt_cb_func> cb) {
  Json::Value request(Json::objectValue);
  request["op"] = dop::kDelete;
  request["id"] = id;
  Request(request, [cb](const Json::Value& reply) {
    if (cb.fn) cb.fn(CodeOf(reply), reply.isMember("info") ? ToCompactJson(reply["info"]).c_str() : "", cb.user_data);
  });
}

// Turns a document's address into that of one page. The part before the marker is kept, the part
// after it is the document id, and the MD5 of the page's key names the folder. The key and name
// must be built as they are where pages are stored, or the address leads nowhere.
std::string DocTransModule::PageUrl(const std::string& url_prefix, int pic_type, int quality, int page) {
  const size_t at = url_prefix.find(kDocUrlMarker);
  // Pages and qualities count from 1, and a picture type without an extension is unknown. An empty
  // result stands for bad arguments.
  if (at == std::string::npos || page < 1 || quality < 1 || DocPageExtension(pic_type).empty()) return "";
  const std::string doc_id = url_prefix.substr(at + std::string(kDocUrlMarker).size());
  // The id must be the last part of the address, so a prefix that already goes on to something
  // below the document is refused.
  if (doc_id.empty() || doc_id.find('/') != std::string::npos) return "";
  return url_prefix.substr(0, at) + "/vos/" + Md5Hex(DocPageKey(doc_id, quality, page, pic_type)) + "/" +
         DocPageName(quality, page, pic_type);
}

void DocTransModule::Upload(const std::string& path, const Json::Value& extension,
                            CallbackSlot<vel_vos_upload_cb_func> cb, CallbackSlot<vel_vos_progress_cb_func> progress,
                            CallbackSlot<vel_vos_speed_cb_func> speed,
                            CallbackSlot<vel_vos_transfer_info_cb_func> info) {
  // The arguments are captured by value because the caller's strings may be gone when the worker
  // starts. The lambdas inside capture by reference, which holds only while they are called within
  // this task.
  workers_.Run([path, extension, cb, progress, speed, info] {
    const int64_t size = FileSize(path);
    auto finish = [&](int code, const std::string& url, const std::string& id) {
      Json::Value ext(Json::objectValue);
      if (!id.empty()) ext["res_id"] = id;
      if (cb.fn) cb.fn(code, url.c_str(), ToCompactJson(ext).c_str(), cb.user_data);
    };
    if (size < 0) {
      finish(code::kNotFound, "", "");
      return;
    }
    // The service names the task first (or takes up the one given).
    Json::Value begin(Json::objectValue);
    begin["op"] = dop::kBegin;
    const std::string name = GetString(extension, "name");
    // A name given by the caller wins over the one taken from the path.
    begin["name"] = name.empty() ? FileNameOf(path) : name;
    begin["source_type"] = GetInt(extension, "source_type", 3);
    begin["pic_type"] = GetInt(extension, "pic_type", kPicTypePng);
    begin["task_id"] = GetString(extension, "task_id");
    begin["size"] = Json::Int64(size);
    const Json::Value begun = CallAndWait(begin);
    const std::string id = GetString(begun, "id");
    if (CodeOf(begun) != code::kOk || id.empty()) {
      finish(CodeOf(begun), "", "");
      return;
    }
    // The same small text with the id goes along with each progress, speed and transfer callback,
    // so the receiver can tell which task it belongs to.
    Json::Value echo(Json::objectValue);
    echo["res_id"] = id;
    const std::string echo_text = ToCompactJson(echo);
    if (progress.fn) progress.fn(0, size, echo_text.c_str(), progress.user_data);

    const auto started = std::chrono::steady_clock::now();
    int64_t last_done = 0;
    auto elapsed_ms = [&] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    };
    // Keyed by the document's id, so that stopping the task stops the upload.
    const VosModule::UploadResult uploaded = VosModule::Get().UploadFile(path, id, [&](int64_t done, int64_t total) {
      last_done = done;
      if (progress.fn) progress.fn(done, total, echo_text.c_str(), progress.user_data);
      const auto ms = elapsed_ms();
      // Average bytes per second since the start, not the momentary speed: 3000000 bytes after
      // 1500 ms give 2000000. In the first millisecond the byte count itself is used, which avoids
      // dividing by zero.
      if (speed.fn) speed.fn(ms > 0 ? done * 1000 / ms : done, echo_text.c_str(), speed.user_data);
    });
    const auto ms = elapsed_ms();
    // Reported for failed uploads too, with the bytes of the last progress call, or 0 if there was
    // none.
    if (info.fn) info.fn(last_done, ms > 0 ? last_done * 1000 / ms : last_done, echo_text.c_str(), info.user_data);

    Json::Value handover(Json::objectValue);
    handover["id"] = id;
    if (uploaded.code != code::kOk) {
      handover["op"] = dop::kUploadFailed;
      // The service is told so that it doesn't go on waiting for the file. Its answer is ignored,
      // and the caller gets the upload's own code.
      CallAndWait(handover);
      finish(uploaded.code, "", id);
      return;
    }
    handover["op"] = dop::kUploaded;
    handover["url"] = uploaded.url;
    // The final code is the service's answer to the handover, so a file that was sent in full
    // still ends in an error if the service doesn't accept it. The address and id are passed on
    // either way.
    finish(CodeOf(CallAndWait(handover)), uploaded.url, id);
  });
}

}  // namespace localcloud
