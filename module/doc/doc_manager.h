// The document manager: the process-wide service behind the classroom's
// documents. It starts uploads for transcoding and tracks them, forwards
// the service's transcoding notifications and document lists, relays the
// choice of a document, downloads page images into a folder per document
// below "doc_trans\" in the account's data folder, answers whether they are
// there, and deletes them. UI thread only; file checks and deletions run on
// the misc thread.
//
// A document id names a folder, so only plain names (letters, digits, "_"
// and "-") are used as ids here; any other id, from the service or from a
// board command, is refused and logged before it reaches a path.
#ifndef MODULE_DOC_DOC_MANAGER_H_
#define MODULE_DOC_DOC_MANAGER_H_

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "base/callback/weak_callback.h"
#include "sdk/doc_trans.h"
#include "sdk/vos.h"

namespace vel_comp {

class DocManager : public vbase::SupportWeakCallback {
 public:
  typedef std::function<void(int32_t code, const vel::DocTransInfo& info)> DocTransNotifyCallback;
  typedef std::function<void(int32_t count, const std::list<vel::DocTransInfo>& infos)>
      DocInfoListCallback;
  typedef std::function<void(const vel::DocTransInfo& info)> SelectDocCallback;
  typedef std::function<void(int32_t code, const vel::UploadMediaResult& result)> UploadResultCallback;
  typedef std::function<void(int64_t uploaded, int64_t total, const vel::ProgressData& data)>
      UploadProgressCallback;
  typedef std::function<void(int32_t code, const std::string& file_path, const std::string& call_id,
                             const std::string& res_id)>
      DownloadCallback;
  typedef std::function<void(bool all_present)> PagesCheckCallback;
  typedef std::function<void()> UnregisterCallback;

  // The code a page download reports when the service answered but no page
  // file could be stored: the caller must not take it for a page on disk.
  static constexpr int32_t kPageNotStored = 500;

  static DocManager* GetInstance();

  DocManager() = default;
  ~DocManager() override = default;
  DocManager(const DocManager&) = delete;
  DocManager& operator=(const DocManager&) = delete;

  // True for ids that may name a folder: 1 to 128 letters, digits, "_" or "-".
  static bool IsPlainDocId(const std::string& id);

  // Each registration returns the closure that removes it; calling it after
  // the manager is gone does nothing.
  UnregisterCallback RegDocTransNotify(const DocTransNotifyCallback& callback);
  UnregisterCallback RegDocInfoList(const DocInfoListCallback& callback);
  UnregisterCallback RegSelectDoc(const SelectDocCallback& callback);

  void InvokeSelectDoc(const vel::DocTransInfo& info);
  void InvokeDocTransNotify(int32_t code, const vel::DocTransInfo& info);
  void InvokeDocInfoList(int32_t count, const std::list<vel::DocTransInfo>& infos);

  // Asks the service for the documents after |last_id| (empty: the first
  // page); the list reaches the list observers.
  void GetDocInfoList(const std::string& last_id);

  // Starts an upload for transcoding (|task_id| empty for a new document,
  // the document's id to resume one); returns the new upload id.
  std::string UploadDoc(const std::string& task_id, const std::string& file_path,
                        const std::string& name, int32_t source_type);
  // Watches an upload still running; false for any other id.
  bool AddUploadObserver(const std::string& upload_id, const UploadResultCallback& result,
                         const UploadProgressCallback& progress);
  std::string GetUploadIdByDocId(const std::string& doc_id) const;
  // Stops an upload and deletes the document the service made for it. The
  // service names the document only in the upload's first progress report,
  // so an upload cancelled before that is stopped, and its document deleted,
  // as soon as the report names it. Its observers hear nothing more.
  void CancelUpload(const std::string& upload_id);

  // Answers on the UI thread whether the page images of |quality| exist:
  // page 0 all pages, else that page.
  void CheckDocPagesDownloaded(const vel::DocTransInfo& info, int quality, int page,
                               const PagesCheckCallback& callback);
  // The local path of one page image, creating the folders; empty for a
  // refused id or a picture type without page files.
  std::wstring GetPagePath(const vel::DocTransInfo& info, int page, int quality);
  // Makes a page image available locally; the callback gets 200 only once
  // the page file is in place. False when the page cannot be fetched (the
  // callback is then never called).
  bool DownloadPage(const vel::DocTransInfo& info, int page, int quality,
                    const DownloadCallback& callback);
  // Deletes the document's quality-1 pages and its folder on the misc thread.
  void DeleteDocLocalFiles(const vel::DocTransInfo& info);
  void OnDeleteDocInfoCallback(const std::string& doc_id, const std::string& operation,
                               int32_t code, const vel::DocTransInfo& info);

  // The folder of a document's pages ("...\doc_trans\<id>\"); empty for a
  // refused id or without a signed-in account. Creates nothing.
  static std::wstring GetDocFolder(const std::string& doc_id);

 private:
  template <typename Map, typename Callback>
  UnregisterCallback Register(Map& observers, const Callback& callback);

  void OnUploadProgress(const std::string& upload_id, int64_t uploaded, int64_t total,
                        const vel::ProgressData& data);
  void OnUploadResult(const std::string& upload_id, int32_t code,
                      const vel::UploadMediaResult& result);
  // Stops the named upload and deletes its document.
  void StopAndDeleteDoc(const std::string& doc_id);
  void OnPageDownloaded(const std::string& url, int32_t code, const std::string& file_path,
                        const std::string& call_id, const std::string& res_id);

  std::map<const void*, std::unique_ptr<DocTransNotifyCallback>> notify_observers_;
  std::map<const void*, std::unique_ptr<DocInfoListCallback>> list_observers_;
  std::map<const void*, std::unique_ptr<SelectDocCallback>> select_observers_;
  std::map<std::string, std::pair<UploadResultCallback, UploadProgressCallback>> upload_observers_;
  std::set<std::string> uploading_ids_;
  std::map<std::string, std::string> task_uploads_;
  // Uploads cancelled before the service named their document.
  std::set<std::string> cancelled_uploads_;
  // Who waits for a page being fetched: where each wants it stored (a
  // thumbnail and a page of one address go to files of their own).
  struct PageWaiter {
    std::wstring page_path;
    DownloadCallback callback;
  };
  // By the address fetched: one transfer per address at a time, since the
  // library keeps what it fetched from one address in one file.
  std::map<std::string, std::list<PageWaiter>> pending_downloads_;
};

}  // namespace vel_comp

#endif  // MODULE_DOC_DOC_MANAGER_H_
