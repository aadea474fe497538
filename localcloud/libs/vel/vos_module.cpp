/*
 * Moves files between the disk and the storage service in chunks, over the signed-in client link.
 * The public calls queue a job on workers_; the job runs UploadFile or DownloadFile to its end and
 * then reports to the caller's callback on that worker thread. Both transfers send one request at
 * a time through CallAndWait, which blocks the worker until the reply or a timeout. They share
 * active_, guarded by mutex_, which maps a transfer's key to its stop flag: Begin enters the key,
 * Stop and Cleanup raise the flag, the chunk loops poll it and End removes it.
 */
#include "localcloud/libs/vel/vos_module.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>

#include "localcloud/libs/common/text.h"
#include "localcloud/libs/vel/doctrans_module.h"
#include "localcloud/libs/vel/tools.h"
#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"

namespace localcloud {

using namespace protocol;

namespace {

// Used for upload pieces and as the length of each read. A file of 600000 bytes goes up as 262144,
// 262144 and 75712 bytes. Progress and stop requests are handled once per chunk, so a larger value
// makes both coarser.
constexpr size_t kChunkBytes = 256 * 1024;
// Limits one request, not a whole transfer.
constexpr int kReplyTimeoutMs = 30000;

// The bytes in data matter to downloads; uploads read just the json.
struct Reply {
  Json::Value json;
  std::string data;
};

// One request over the signed-in link, waited for on the calling (worker) thread.
Reply CallAndWait(Json::Value request, const std::string& data = std::string()) {
  auto link = ClientModule::Get().SignedInLink();
  Reply out;
  if (!link) {
    out.json["code"] = code::kNotLoggedIn;
    return out;
  }
  // Shared with the reply callback, because a reply may arrive after the wait below has timed out
  // and this function has returned. The promise must still exist then.
  auto promise = std::make_shared<std::promise<Reply>>();
  auto future = promise->get_future();
  link->CallWithData(std::move(request), data, [promise](const Json::Value& reply, const std::string& blob) {
    promise->set_value(Reply{reply, blob});
  });
  if (future.wait_for(std::chrono::milliseconds(kReplyTimeoutMs)) != std::future_status::ready) {
    out.json["code"] = code::kTimeout;
    return out;
  }
  return future.get();
}

// A reply without a code counts as a network error, so it can't pass for success.
int CodeOf(const Json::Value& reply) { return GetInt(reply, "code", code::kNetworkError); }

using File = std::unique_ptr<FILE, int (*)(FILE*)>;
// The path is UTF-8 and is widened for Windows. A failed open gives an empty pointer, for which
// unique_ptr doesn't call fclose, so callers can simply test the result.
File OpenFile(const std::string& path, const wchar_t* mode) {
  return File(_wfopen(Utf8ToWide(path).c_str(), mode), fclose);
}

// The part of a stored file's URL after its id: the name it was stored under.
std::string NameFromUrl(const std::string& url) {
  const size_t slash = url.find_last_of('/');
  std::string name = slash == std::string::npos ? "" : url.substr(slash + 1);
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    // Undoes percent encoding: "a%20b.txt" becomes "a b.txt". A '%' without two hex digits after
    // it is kept as it is.
    if (name[i] == '%' && i + 2 < name.size() && isxdigit(static_cast<unsigned char>(name[i + 1])) &&
        isxdigit(static_cast<unsigned char>(name[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(name.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(name[i]);
    }
  }
  // Filters after decoding, so that an encoded separator is caught too: "..%5Cx" decodes to
  // "..\x", loses the backslash here and its leading dots below, and ends as "x".
  std::string safe;
  for (char c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || std::string("\\/:*?\"<>|").find(c) != std::string::npos) continue;
    safe.push_back(c);
  }
  while (!safe.empty() && safe.front() == '.') safe.erase(safe.begin());
  return safe.empty() ? "file" : safe;
}

// Gives the 32 lowercase hex digits that follow "/vos/", or an empty string for any other URL.
// DownloadFile uses that to refuse a URL before it sends a request.
std::string IdFromUrl(const std::string& url) {
  const size_t at = url.find("/vos/");
  // 5 is the length of "/vos/", so at least 37 characters are needed from the match on.
  if (at == std::string::npos || url.size() < at + 5 + 32) return "";
  const std::string id = url.substr(at + 5, 32);
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return "";
  }
  return id;
}


}  // namespace

VosModule& VosModule::Get() {
  static VosModule* module = new VosModule();  // lives as long as the library
  return *module;
}

// Raises the flags under the lock but waits outside it: the running transfers need mutex_ in
// Stopped and End, and could not finish if it were held here.
void VosModule::Cleanup() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [key, stop] : active_) stop = true;
  }
  workers_.WaitIdle(30000);
}

// False means the key belongs to a running transfer; the caller must then return without calling
// End, which would remove the other transfer's entry. An empty key is not entered, so such
// transfers may run side by side.
bool VosModule::Begin(const std::string& key) {
  if (key.empty()) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  return active_.emplace(key, false).second;  // one transfer per key at a time
}

bool VosModule::Stopped(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = active_.find(key);
  return it != active_.end() && it->second;
}

void VosModule::End(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  active_.erase(key);
}

// Just raises the flag. The transfer ends with kTransferStopped when its loop next looks, after
// the request in flight has been answered or timed out. An unknown key is ignored.
void VosModule::Stop(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = active_.find(key);
  if (it != active_.end()) it->second = true;
}

// Runs on a worker thread: a begin request gives the upload_id, chunks follow in file order, and
// an end request returns the URL, MD5, name and size. result.code steers the whole sequence, since
// the first value other than kOk ends the loop and skips the end request.
VosModule::UploadResult VosModule::UploadFile(const std::string& path, const std::string& key,
                                              const ProgressFn& progress) {
  UploadResult result;
  File file = OpenFile(path, L"rb");
  if (!file) {
    result.code = code::kNotFound;
    return result;
  }
  // Measures the file by seeking to its end, with the 64-bit calls so that files over 2 GB work,
  // then rewinds for reading.
  _fseeki64(file.get(), 0, SEEK_END);
  const int64_t size = _ftelli64(file.get());
  _fseeki64(file.get(), 0, SEEK_SET);
  // Entered after the file has opened, so the return for a missing file has no key to release.
  if (!Begin(key)) {
    result.code = code::kBadRequest;  // a transfer with this key runs already
    return result;
  }
  const size_t slash = path.find_last_of("/\\");
  Json::Value begin(Json::objectValue);
  begin["op"] = op::kVosUploadBegin;
  begin["name"] = slash == std::string::npos ? path : path.substr(slash + 1);
  begin["size"] = Json::Int64(size);
  Reply reply = CallAndWait(begin);
  const std::string upload_id = GetString(reply.json, "upload_id");
  result.code = CodeOf(reply.json);
  // The service says why it refused (too large, the account's quota used up).
  if (result.code != code::kOk && !GetString(reply.json, "reason").empty())
    OutputDebugStringA(("vel: upload refused: " + GetString(reply.json, "reason") + "\n").c_str());
  int64_t done = 0;
  std::string chunk(kChunkBytes, '\0');
  // An empty file skips this loop and goes straight from begin to end.
  while (result.code == code::kOk && done < size) {
    if (Stopped(key)) {
      result.code = code::kTransferStopped;
      break;
    }
    const size_t n = fread(chunk.data(), 1, chunk.size(), file.get());
    if (n == 0) {
      result.code = code::kServerError;  // the file shrank while it was read
      break;
    }
    Json::Value piece(Json::objectValue);
    piece["op"] = op::kVosUploadChunk;
    piece["upload_id"] = upload_id;
    piece["offset"] = Json::Int64(done);
    // The last read is usually shorter than the buffer, so just the n bytes read are sent.
    result.code = CodeOf(CallAndWait(piece, chunk.substr(0, n)).json);
    if (result.code == code::kOk) {
      // Advances after the service has accepted the piece, so progress reports confirmed bytes.
      done += static_cast<int64_t>(n);
      if (progress) progress(done, size);
    }
  }
  if (result.code == code::kOk) {
    Json::Value end(Json::objectValue);
    end["op"] = op::kVosUploadEnd;
    end["upload_id"] = upload_id;
    reply = CallAndWait(end);
    result.code = CodeOf(reply.json);
    result.url = GetString(reply.json, "url");
    result.md5 = GetString(reply.json, "md5");
    result.name = GetString(reply.json, "name");
    result.size = GetInt64(reply.json, "size");
  } else if (!upload_id.empty()) {
    // Tells the service to drop the partial upload. The reply is ignored so that result.code keeps
    // the first failure.
    Json::Value cancel(Json::objectValue);
    cancel["op"] = op::kVosUploadCancel;
    cancel["upload_id"] = upload_id;
    CallAndWait(cancel);
  }
  End(key);
  return result;
}

// Reads the stored file chunk by chunk into a ".part" file, checks its MD5 and renames it to the
// target, so a failed download leaves an existing target untouched. *path is set before the
// transfer starts and so names the target even when the download then fails; a refused URL leaves
// it unchanged.
int VosModule::DownloadFile(const std::string& url, const std::string& dest, const std::string& md5,
                            const std::string& key, const ProgressFn& progress, std::string* path) {
  if (IdFromUrl(url).empty()) return code::kBadRequest;
  const std::string target = dest.empty() ? DefaultPath(url) : dest;
  // The URL's id has been checked above, so an empty default path means that there is no user
  // directory.
  if (target.empty()) return code::kNotLoggedIn;
  *path = target;
  if (!Begin(key)) return code::kBadRequest;
  // Each transfer writes a file of its own until it is complete.
  const std::string part = target + "." + std::to_string(GetCurrentThreadId()) + ".part";
  int result = code::kOk;
  {
    File file = OpenFile(part, L"wb");
    if (!file) result = code::kServerError;
    int64_t done = 0;
    // Unknown until the first reply. The negative value makes the loop ask at least once, so an
    // empty file is also created and reported, with size 0.
    int64_t size = -1;
    std::string remote_md5;
    while (result == code::kOk && (size < 0 || done < size)) {
      if (Stopped(key)) {
        result = code::kTransferStopped;
        break;
      }
      Json::Value read(Json::objectValue);
      read["op"] = op::kVosRead;
      read["url"] = url;
      read["offset"] = Json::Int64(done);
      read["length"] = Json::Int64(kChunkBytes);
      const Reply reply = CallAndWait(read);
      result = CodeOf(reply.json);
      if (result != code::kOk) break;
      size = GetInt64(reply.json, "size");
      remote_md5 = GetString(reply.json, "md5");
      // Without this test, an empty reply before the end would repeat the same read forever.
      if (reply.data.empty() && done < size) {
        result = code::kServerError;
        break;
      }
      if (fwrite(reply.data.data(), 1, reply.data.size(), file.get()) != reply.data.size()) {
        result = code::kServerError;
        break;
      }
      done += static_cast<int64_t>(reply.data.size());
      if (progress) progress(done, size);
    }
    // Closes the file first: buffered bytes must be on disk before FileMd5Hex reads it, and an
    // open file could not be renamed below.
    file.reset();
    if (result == code::kOk) {
      // The caller's MD5 takes precedence over the one the service sent; with neither, the check
      // is skipped.
      const std::string expected = md5.empty() ? remote_md5 : md5;
      if (!expected.empty() && FileMd5Hex(part) != expected) result = code::kServerError;  // corrupted on the way
    }
  }
  if (result == code::kOk &&
      !MoveFileExW(Utf8ToWide(part).c_str(), Utf8ToWide(target).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    result = code::kServerError;
  }
  if (result != code::kOk) DeleteFileW(Utf8ToWide(part).c_str());
  End(key);
  return result;
}

// Puts the id before the name, so two stored files with the same name get different paths.
std::string VosModule::DefaultPath(const std::string& url) {
  const std::string id = IdFromUrl(url);
  if (id.empty()) return "";
  const std::string dir = UserAppDataDir(ClientModule::Get().app_data_dir(), ClientModule::Get().account());
  if (dir.empty()) return "";
  // The result is ignored because the directory usually exists already; if it can't be made,
  // opening the part file fails and reports that.
  CreateDirectoryW(Utf8ToWide(dir + "res\\").c_str(), nullptr);
  return dir + "res\\" + id + "_" + NameFromUrl(url);
}

// Fetches a message's attachment to the path the message names, and does nothing without a URL or
// a path. The outcome, good or bad, goes to the registered callback.
void VosModule::AutoDownload(const Json::Value& msg) {
  Json::Value attach;
  ParseJson(GetString(msg, "msg_attach"), &attach);
  const std::string url = GetString(attach, "url");
  const std::string path = GetString(msg, "local_res_path");
  if (url.empty() || path.empty()) return;
  const std::string me = ClientModule::Get().account();
  const std::string from = GetString(msg, "from_id");
  // The conversation's id: the recipient for to_type 1 or for a message of one's own, otherwise
  // the sender. A message from "bob" to this account with another to_type gives "bob".
  const std::string call_id = GetInt(msg, "to_type") == 1 || from == me ? GetString(msg, "to_accid") : from;
  const std::string res_id = GetString(msg, "client_msg_id");
  const std::string md5 = GetString(attach, "md5");
  workers_.Run([this, url, path, md5, call_id, res_id] {
    std::string written;
    // The "auto:" prefix keeps this key apart from DownloadMedia's, which is the bare message id,
    // so both may fetch the same message at once and StopDownloadMedia affects just the latter.
    const int code = DownloadFile(url, path, md5, "auto:" + res_id, nullptr, &written);
    CallbackSlot<vel_vos_download_cb_func> cb;
    {
      // Copied under the lock and called after its release, so the callback may call back into
      // this module.
      std::lock_guard<std::mutex> lock(mutex_);
      cb = download_cb_;
    }
    if (cb.fn) cb.fn(code, written.c_str(), call_id.c_str(), res_id.c_str(), "", cb.user_data);
  });
}

void VosModule::RegDownloadCb(CallbackSlot<vel_vos_download_cb_func> cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  download_cb_ = cb;
}

void VosModule::DownloadMedia(const std::string& json_msg, CallbackSlot<vel_vos_download_cb_func> cb,
                              CallbackSlot<vel_vos_progress_cb_func> progress) {
  workers_.Run([this, json_msg, cb, progress] {
    Json::Value msg, attach;
    ParseJson(json_msg, &msg);
    // Text that doesn't parse to an object becomes an empty one. The download then fails with
    // kBadRequest for want of a URL, and the caller still gets its callback.
    if (!msg.isObject()) msg = Json::Value(Json::objectValue);
    ParseJson(GetString(msg, "msg_attach"), &attach);
    if (!attach.isObject()) attach = Json::Value(Json::objectValue);
    const std::string me = ClientModule::Get().account();
    const std::string from = GetString(msg, "from_id");
    const std::string to = GetString(msg, "to_accid");
    const std::string call_id = GetInt(msg, "to_type") == 1 || from == me ? to : from;
    const std::string res_id = GetString(msg, "client_msg_id");
    std::string path;
    const int code = DownloadFile(GetString(attach, "url"), GetString(msg, "local_res_path"), GetString(attach, "md5"),
                                  res_id, [progress](int64_t done, int64_t total) {
                                    if (progress.fn) progress.fn(done, total, "", progress.user_data);
                                  },
                                  &path);
    if (cb.fn) cb.fn(code, path.c_str(), call_id.c_str(), res_id.c_str(), "", cb.user_data);
  });
}

// Finds the transfer by client_msg_id, the key DownloadMedia used, so the message passed here must
// carry the same id.
void VosModule::StopDownloadMedia(const std::string& json_msg) {
  Json::Value msg;
  if (ParseJson(json_msg, &msg) && msg.isObject()) Stop(GetString(msg, "client_msg_id"));
}

// Sends upload_type 1 to DocTransModule and uploads other files itself. The task_id serves as the
// transfer's key, so a second upload with a running task_id ends with kBadRequest.
void VosModule::Upload(const std::string& path, const std::string& json_extension,
                       CallbackSlot<vel_vos_upload_cb_func> cb, CallbackSlot<vel_vos_progress_cb_func> progress,
                       CallbackSlot<vel_vos_speed_cb_func> speed, CallbackSlot<vel_vos_transfer_info_cb_func> info) {
  Json::Value ext;
  ParseJson(json_extension, &ext);
  if (GetInt(ext, "upload_type") == 1) {
    // A document for the transcoding service, which takes part in the upload.
    DocTransModule::Get().Upload(path, ext, cb, progress, speed, info);
    return;
  }
  const std::string task_id = GetString(ext, "task_id");
  Json::Value echo(Json::objectValue);
  if (!task_id.empty()) echo["res_id"] = task_id;
  const std::string echo_text = ToCompactJson(echo);
  workers_.Run([this, path, task_id, echo_text, cb, progress, speed, info] {
    const auto started = std::chrono::steady_clock::now();
    int64_t last_done = 0;
    // Capturing by reference works because UploadFile calls this on the same thread, before it
    // returns.
    const UploadResult result = UploadFile(path, task_id, [&](int64_t done, int64_t total) {
      last_done = done;
      if (progress.fn) progress.fn(done, total, echo_text.c_str(), progress.user_data);
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
      // The average rate since the start, in bytes per second: 524288 bytes after 2000 ms gives
      // 262144. With no whole millisecond elapsed, the byte count itself is passed, which avoids a
      // division by zero.
      if (speed.fn) speed.fn(ms > 0 ? done * 1000 / ms : done, echo_text.c_str(), speed.user_data);
    });
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    // Called after failed uploads too, with the bytes confirmed so far, and before the result
    // callback.
    if (info.fn) info.fn(last_done, ms > 0 ? last_done * 1000 / ms : last_done, echo_text.c_str(), info.user_data);
    Json::Value ext(Json::objectValue);
    // Starts again from the echoed res_id and adds the MD5 and size on success.
    ParseJson(echo_text, &ext);
    if (result.code == code::kOk) {
      ext["md5"] = result.md5;
      ext["size"] = Json::Int64(result.size);
    }
    if (cb.fn) cb.fn(result.code, result.url.c_str(), ToCompactJson(ext).c_str(), cb.user_data);
  });
}

void VosModule::Download(const std::string& url, CallbackSlot<vel_vos_download_cb_func> cb,
                         CallbackSlot<vel_vos_progress_cb_func> progress) {
  workers_.Run([this, url, cb, progress] {
    std::string path;
    const int code = DownloadFile(url, "", "", "", [progress](int64_t done, int64_t total) {
      if (progress.fn) progress.fn(done, total, "", progress.user_data);
    }, &path);
    // There is no message here, so the URL takes the place of the resource id and lets the caller
    // match the result to its request.
    if (cb.fn) cb.fn(code, path.c_str(), "", url.c_str(), "", cb.user_data);
  });
}

}  // namespace localcloud
