/*
 * Keeps all documents' state in maps and sets that belong to the UI thread, while file checks and
 * deletions go to the misc thread with copied values. An upload gets a local id first; progress
 * reports and the result carry that id in their closures and tie it to the document id once the
 * service names one. Page paths are built from the signed-in account, a checked document id, the
 * quality and the page number. Downloads of one address share a single transfer, whose file is
 * copied to each waiter's path before the waiters are answered.
 */
#include "module/doc/doc_manager.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include <json/json.h>

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "app/thread_ids.h"
#include "base/file/file_util.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "module/rts/rts_callback.h"
#include "sdk/json_util.h"

namespace vel_comp {

namespace {

const size_t kMaxDocIdLength = 128;
// More pages than any lesson document has; bounds the deletion's walk over
// a page count that came from the service.
const int kMaxDeletedPages = 10000;
// The SDK's download may not use longer paths for the copy.
const size_t kMaxCopyPath = 259;

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so it must be ruled
  // out first or a missing path would count as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// ".jpg" for JPEG pages, ".png" for PNG pages, empty for other types.
std::wstring PageExtension(int32_t pic_type) {
  if (pic_type == 10) return L".jpg";
  if (pic_type == 11) return L".png";
  return std::wstring();
}

// The folder must already end in a backslash, since the name is appended directly: quality 1, page
// 2 and ".png" give "1-2.png" inside it. Two 32-bit numbers and the dash need at most 23
// characters, so 64 are enough.
std::wstring PageFile(const std::wstring& folder, int quality, int page, const std::wstring& ext) {
  wchar_t name[64];
  swprintf(name, 64, L"%d-%d", quality, page);
  return folder + name + ext;
}

std::wstring DocTransRoot() {
  // The account is read at each call, so paths follow whoever is signed in; without an account the
  // empty result makes callers stop before touching the disk.
  const std::string account = LoginSession::GetInstance()->GetAccount();
  if (account.empty()) return std::wstring();
  const std::wstring user_dir = GetUserAppDataDir(account);
  if (user_dir.empty()) return std::wstring();
  return user_dir + L"doc_trans\\";
}

// Runs on the misc thread with copies only.
bool DocPagesCheckTask(const std::wstring& folder, int32_t pic_type, int32_t page_num,
                       int quality, int page) {
  if (folder.empty() || !IsDirectory(folder)) return false;
  const std::wstring ext = PageExtension(pic_type);
  if (ext.empty()) return false;
  // A positive page asks for that one file. Otherwise pages 1 to page_num must all be there, and
  // the first gap ends the walk: with three pages and the third missing, the answer is false at i
  // = 3.
  if (page > 0) return IsFile(PageFile(folder, quality, page, ext));
  for (int i = 1; i <= page_num; ++i) {
    if (!IsFile(PageFile(folder, quality, i, ext))) return false;
  }
  return true;
}

void DeleteDocFilesTask(const std::wstring& folder, int32_t pic_type, int32_t page_num) {
  if (folder.empty() || !IsDirectory(folder)) return;
  const std::wstring ext = PageExtension(pic_type);
  if (ext.empty()) return;
  // A page count of 25000 is cut to 10000 here; zero or less deletes no page and goes straight to
  // removing the folder.
  const int last = page_num < kMaxDeletedPages ? page_num : kMaxDeletedPages;
  for (int i = 1; i <= last; ++i) ::DeleteFileW(PageFile(folder, 1, i, ext).c_str());
  // Fails, keeping the folder, while a thumbnail of another quality is left.
  ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

DocManager* DocManager::GetInstance() {
  static DocManager instance;
  return &instance;
}

bool DocManager::IsPlainDocId(const std::string& id) {
  if (id.empty() || id.size() > kMaxDocIdLength) return false;
  // Compares ASCII ranges byte by byte, so the locale has no influence and bytes of multi-byte
  // UTF-8 characters are refused. Dots, slashes, backslashes and colons fail as well, which keeps
  // an id from naming a parent folder or a drive.
  for (char c : id) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

std::wstring DocManager::GetDocFolder(const std::string& doc_id) {
  // The check comes before any path is built. Later code relies on it and joins the id to the root
  // without looking at it again.
  if (!IsPlainDocId(doc_id)) {
    VLOG_WAR(L"DocManager refuses the document id {0}") << doc_id;
    return std::wstring();
  }
  const std::wstring root = DocTransRoot();
  if (root.empty()) return std::wstring();
  return root + vbase::UTF8ToUTF16(doc_id) + L"\\";
}

// Shared by the three observer lists. The key is the address of the stored copy, so registering
// the same callback twice gives two separate entries, each with its own closure to remove it.
template <typename Map, typename Callback>
DocManager::UnregisterCallback DocManager::Register(Map& observers, const Callback& callback) {
  std::unique_ptr<Callback> copy(new Callback(callback));
  // Taken before the move below, which leaves the local pointer null; the heap object keeps its
  // address inside the map.
  const void* key = copy.get();
  observers[key] = std::move(copy);
  // The closure holds a reference to a member map, so it must not run after the manager is
  // destroyed; the weak wrapper turns it into a no-op then.
  return ToWeakCallback([&observers, key]() { observers.erase(key); });
}

DocManager::UnregisterCallback DocManager::RegDocTransNotify(const DocTransNotifyCallback& callback) {
  return Register(notify_observers_, callback);
}

DocManager::UnregisterCallback DocManager::RegDocInfoList(const DocInfoListCallback& callback) {
  return Register(list_observers_, callback);
}

DocManager::UnregisterCallback DocManager::RegSelectDoc(const SelectDocCallback& callback) {
  return Register(select_observers_, callback);
}

void DocManager::InvokeSelectDoc(const vel::DocTransInfo& info) {
  // Copies: an observer may unregister itself or others while being called.
  std::vector<SelectDocCallback> observers;
  // The round is fixed here: an observer removed by an earlier one is still called this time, and
  // one added during the round waits for the next.
  for (const auto& entry : select_observers_) observers.push_back(*entry.second);
  for (const auto& observer : observers) {
    vel::DocTransInfo copy = info;
    observer(copy);
  }
}

void DocManager::InvokeDocTransNotify(int32_t code, const vel::DocTransInfo& info) {
  std::vector<DocTransNotifyCallback> observers;
  for (const auto& entry : notify_observers_) observers.push_back(*entry.second);
  for (const auto& observer : observers) observer(code, info);
}

void DocManager::InvokeDocInfoList(int32_t count, const std::list<vel::DocTransInfo>& infos) {
  std::vector<DocInfoListCallback> observers;
  for (const auto& entry : list_observers_) observers.push_back(*entry.second);
  for (const auto& observer : observers) observer(count, infos);
}

void DocManager::GetDocInfoList(const std::string& last_id) {
  vel::DocTrans::GetInfoList(last_id, std::string(), &OnDocInfoListResult);
}

std::string DocManager::UploadDoc(const std::string& task_id, const std::string& file_path,
                                  const std::string& name, int32_t source_type) {
  // The requested picture type 11 is the one PageExtension maps to ".png".
  Json::Value extension(Json::objectValue);
  extension["upload_type"] = 1;
  extension["name"] = name;
  extension["source_type"] = source_type;
  extension["pic_type"] = 11;
  extension["doc_trans_ext"] = "";
  extension["continue_trans"] = true;
  extension["task_id"] = task_id;

  const std::string upload_id = GenerateUuid();
  // Recorded before the transfer starts, so the upload can be observed or cancelled from the
  // moment the caller has its id.
  uploading_ids_.insert(upload_id);
  // A resumed document is known already, so CancelUpload can stop it at once without waiting for a
  // progress report.
  if (!task_id.empty()) task_uploads_[task_id] = upload_id;

  using namespace std::placeholders;
  vel::Vos::UploadEx(
      file_path, vel::JsonValueToString(extension),
      ToWeakCallback([this, upload_id](vel::VELResCode code, const vel::UploadMediaResult& result) {
        OnUploadResult(upload_id, code, result);
      }),
      ToWeakCallback([this, upload_id](int64_t uploaded, int64_t total, const vel::ProgressData& data) {
        OnUploadProgress(upload_id, uploaded, total, data);
      }));
  return upload_id;
}

bool DocManager::AddUploadObserver(const std::string& upload_id, const UploadResultCallback& result,
                                   const UploadProgressCallback& progress) {
  if (uploading_ids_.count(upload_id) == 0) return false;
  // One observer pair per upload: a second call replaces the first.
  upload_observers_[upload_id] = std::make_pair(result, progress);
  return true;
}

// The link exists from a resume or from the first progress report until OnUploadResult drops it;
// outside that time the answer is empty.
std::string DocManager::GetUploadIdByDocId(const std::string& doc_id) const {
  auto it = task_uploads_.find(doc_id);
  return it == task_uploads_.end() ? std::string() : it->second;
}

void DocManager::CancelUpload(const std::string& upload_id) {
  if (uploading_ids_.count(upload_id) == 0) return;
  upload_observers_.erase(upload_id);
  // The map runs from document to upload, so finding the document takes a search by value. Without
  // a match the upload is only marked, and OnUploadProgress or OnUploadResult finishes the
  // cancellation when a document id arrives.
  for (const auto& task : task_uploads_) {
    if (task.second == upload_id) {
      StopAndDeleteDoc(task.first);
      return;
    }
  }
  cancelled_uploads_.insert(upload_id);
}

void DocManager::StopAndDeleteDoc(const std::string& doc_id) {
  vel::Vos::StopUploadEx(doc_id, std::string());
  vel::DocTrans::DelInfo(doc_id, std::string(),
                         ToWeakCallback([this](int32_t code, const vel::DocTransInfo& info) {
                           OnDeleteDocInfoCallback(std::string(), "upload_cancel", code, info);
                         }));
}

void DocManager::OnUploadProgress(const std::string& upload_id, int64_t uploaded, int64_t total,
                                  const vel::ProgressData& data) {
  // Must come before the observer lookup, because CancelUpload has removed the observer and the
  // lookup would return early. Clearing the mark makes the stop and deletion happen once; a report
  // without a document id leaves it for a later one.
  if (cancelled_uploads_.count(upload_id) != 0) {
    if (data.res_id.empty()) return;
    cancelled_uploads_.erase(upload_id);
    StopAndDeleteDoc(data.res_id);
    return;
  }
  auto it = upload_observers_.find(upload_id);
  if (it == upload_observers_.end()) return;
  // The service names the transcoding task in its first report.
  if (uploaded == 0 && !data.res_id.empty()) task_uploads_[data.res_id] = upload_id;
  // Copied because the observer may cancel this very upload, which erases the map entry while the
  // callback is running.
  UploadProgressCallback progress = it->second.second;
  if (progress) progress(uploaded, total, data);
}

void DocManager::OnUploadResult(const std::string& upload_id, int32_t code,
                                const vel::UploadMediaResult& result) {
  auto it = upload_observers_.find(upload_id);
  if (it != upload_observers_.end()) {
    UploadResultCallback callback = it->second.first;
    if (callback) callback(code, result);
  }
  // Erases by key, not through the iterator found above, since the callback may have removed the
  // entry already.
  upload_observers_.erase(upload_id);
  uploading_ids_.erase(upload_id);
  // Cancelled and never named in a report: the result names the document.
  if (cancelled_uploads_.erase(upload_id) != 0 && !result.res_id.empty())
    StopAndDeleteDoc(result.res_id);
  for (auto task = task_uploads_.begin(); task != task_uploads_.end(); ++task) {
    if (task->second == upload_id) {
      task_uploads_.erase(task);
      break;
    }
  }
}

void DocManager::CheckDocPagesDownloaded(const vel::DocTransInfo& info, int quality, int page,
                                         const PagesCheckCallback& callback) {
  // Even this immediate answer is posted, so the caller never gets its callback before this method
  // has returned.
  if (info.id.empty() || info.page_num == 0) {
    vbase::ThreadManager::PostTask(kThreadUI, [callback]() { if (callback) callback(false); });
    return;
  }
  // A refused id has no folder: the answer is false, as for a missing one.
  const std::wstring folder = GetDocFolder(info.id);
  // Folder and numbers are taken here on the UI thread; the task uses neither the manager nor the
  // caller's info.
  const int32_t pic_type = info.pic_type;
  const int32_t page_num = info.page_num;
  vbase::ThreadManager::PostTask(kThreadGlobalMisc, [=]() {
    const bool present = DocPagesCheckTask(folder, pic_type, page_num, quality, page);
    vbase::ThreadManager::PostTask(kThreadUI, [callback, present]() {
      if (callback) callback(present);
    });
  });
}

std::wstring DocManager::GetPagePath(const vel::DocTransInfo& info, int page, int quality) {
  if (info.id.empty()) return std::wstring();
  const std::wstring folder = GetDocFolder(info.id);
  if (folder.empty()) return std::wstring();
  const std::wstring root = DocTransRoot();
  if (!IsDirectory(root)) vbase::CreateDirectoryRecursively(root.c_str());
  if (!IsDirectory(folder)) vbase::CreateDirectoryRecursively(folder.c_str());
  const std::wstring ext = PageExtension(info.pic_type);
  if (ext.empty()) return std::wstring();
  return PageFile(folder, quality, page, ext);
}

bool DocManager::DownloadPage(const vel::DocTransInfo& info, int page, int quality,
                              const DownloadCallback& callback) {
  if (!IsPlainDocId(info.id)) {
    VLOG_WAR(L"DocManager::DownloadPage refuses the document id {0}") << info.id;
    return false;
  }
  const std::wstring path = GetPagePath(info, page, quality);
  // Disk comes first: a stored page is served even when the info has no address or the document is
  // in another state.
  if (!path.empty() && IsFile(path)) {
    if (callback) {
      const std::string utf8_path = vbase::UTF16ToUTF8(path);
      vbase::ThreadManager::PostTaskToCurrentThread(
          [callback, utf8_path]() { callback(200, utf8_path, "", ""); });
    }
    return true;
  }

  // Pages count from 1, so with page_num 3 page 3 passes while 0 and 4 are refused.
  if (info.url_prefix.empty() || info.state != 4 || page <= 0 || info.page_num < page) return false;
  const std::string url = vel::DocTrans::GetPageUrl(info.url_prefix, info.pic_type, page);
  if (url.empty()) return false;
  // The address does not depend on the quality, so a thumbnail and a full page meet in the same
  // list. The waiter is added before the transfer starts, so its result finds it.
  std::list<PageWaiter>& waiters = pending_downloads_[url];
  waiters.push_back(PageWaiter{path, callback});
  if (waiters.size() > 1) return true;  // under way already
  vel::Vos::Download(url, ToWeakCallback([this, url](vel::VELResCode code, const std::string& file_path,
                                                     const std::string& call_id, const std::string& res_id) {
    OnPageDownloaded(url, code, file_path, call_id, res_id);
  }));
  return true;
}

void DocManager::OnPageDownloaded(const std::string& url, int32_t code, const std::string& file_path,
                                  const std::string& call_id, const std::string& res_id) {
  auto pending = pending_downloads_.find(url);
  if (pending == pending_downloads_.end()) return;
  const std::list<PageWaiter> waiters = std::move(pending->second);
  // Removed before the answers go out, so a later request for this address starts a new transfer.
  pending_downloads_.erase(pending);
  const std::wstring sdk_path = vbase::UTF8ToUTF16(file_path);
  for (const PageWaiter& waiter : waiters) {
    int32_t result = code;
    if (code == 200) {
      // 259 characters plus the terminating null make MAX_PATH. An overlong path skips the copy,
      // and the file check below turns that into kPageNotStored.
      if (sdk_path.size() <= kMaxCopyPath && waiter.page_path.size() <= kMaxCopyPath)
        ::CopyFileW(sdk_path.c_str(), waiter.page_path.c_str(), FALSE);
      // A 200 promises the page at its path; without it the waiter would
      // fetch the page again and again.
      if (!IsFile(waiter.page_path)) {
        VLOG_WAR(L"DocManager::OnPageDownloaded no page file stored for {0}") << url;
        result = kPageNotStored;
      }
    }
    if (!waiter.callback) continue;
    vbase::ThreadManager::PostTaskToCurrentThread(
        [callback = waiter.callback, result, file_path, call_id, res_id]() {
          callback(result, file_path, call_id, res_id);
        });
  }
  // Only after the loop, since each waiter's copy reads from this file.
  if (code == 200) ::DeleteFileW(sdk_path.c_str());
}

void DocManager::DeleteDocLocalFiles(const vel::DocTransInfo& info) {
  if (info.id.empty()) return;
  const std::wstring folder = GetDocFolder(info.id);
  if (folder.empty()) return;
  const int32_t pic_type = info.pic_type;
  const int32_t page_num = info.page_num;
  vbase::ThreadManager::PostTask(kThreadGlobalMisc,
                                 [folder, pic_type, page_num]() { DeleteDocFilesTask(folder, pic_type, page_num); });
}

void DocManager::OnDeleteDocInfoCallback(const std::string& doc_id, const std::string& operation,
                                         int32_t code, const vel::DocTransInfo& info) {
  // Logs the outcome only for an empty first argument, which is what StopAndDeleteDoc passes; the
  // document is then named by the info.
  if (!doc_id.empty()) return;
  VLOG_PRO(L"DocManager::OnDeleteDocInfoCallback operate={0}, code={1}, doc_id={2}")
      << operation << code << info.id;
}

}  // namespace vel_comp
