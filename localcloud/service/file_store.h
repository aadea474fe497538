// The service's file store: uploaded attachments and documents kept under
// <data>/files, each as "<id>" with its description in "<id>.json" (name,
// size, md5, owner). An id is 32 random lower-case hexadecimal characters
// chosen by the service; only such ids ever become paths, so no name or id
// from outside can reach another file. Uploads arrive in chunks over the
// link; downloads are served by id, over the link and over HTTP.
//
// Uploads are used from the hub thread; Describe and Read may also be used
// from the HTTP threads (they only read finished files).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "localcloud/service/background_queue.h"

namespace localcloud {

struct StoredFile {
  std::string id;
  std::string name;
  std::string md5;
  int64_t size = 0;
  std::string owner;
};

class FileStore {
 public:
  static constexpr int64_t kMaxFileBytes = 200LL * 1024 * 1024;
  static constexpr size_t kMaxChunkBytes = 1024 * 1024;

  // What each account may keep in all unless told otherwise (upload_quota_mb).
  static constexpr int64_t kDefaultQuotaBytes = 1024LL * 1024 * 1024;

  // Creates the folder; counts what each account keeps there already.
  explicit FileStore(std::string root);

  // The bytes each account may keep in all: its stored files (document pages
  // made from its documents included) and the full sizes of its uploads
  // under way.
  void SetQuota(int64_t bytes) { quota_bytes_ = bytes; }
  int64_t quota() const { return quota_bytes_; }
  int64_t UsedBy(const std::string& owner) const;

  static bool ValidId(const std::string& id);
  // A display name reduced to something safe to show and to put in a URL:
  // no folders, no control or reserved characters; "file" when nothing is left.
  static std::string CleanName(const std::string& name);

  // Why Begin refused an upload.
  struct Refusal {
    bool over_quota = false;  // else too large, too many at once, or not writable
    std::string reason;       // a sentence for the uploader
  };
  // Upload steps. Begin returns an upload id ("" when refused: too large,
  // too many uploads of the account at once, or beyond its quota).
  std::string Begin(const std::string& owner, const std::string& name, int64_t size, int64_t now_ms,
                    Refusal* refusal = nullptr);
  enum class Result { kOk, kNotFound, kBadRequest, kFailed };
  Result Append(const std::string& owner, const std::string& upload_id, int64_t offset, const std::string& data);
  // Ends an upload; `done` gets the outcome and the stored file. With a
  // hasher, the md5 is worked out on its thread and `done` comes later
  // through its post; without one, at once.
  using FinishDone = std::function<void(Result, const StoredFile&)>;
  void Finish(const std::string& owner, const std::string& upload_id, FinishDone done);
  // Hands the hashing of uploads to another thread; `post` brings the
  // outcome back to the hub's thread. Both outlive the store's use.
  void UseHasher(BackgroundQueue* hasher, std::function<void(std::function<void()>)> post);
  void Cancel(const std::string& owner, const std::string& upload_id);
  void CancelAllOf(const std::string& owner);
  // Drops uploads that were begun too long ago (abandoned) with their data.
  void PruneAbandoned(int64_t now_ms);

  // Takes a file the service made itself (a document's page image) into the
  // store under the given valid id, replacing one of that id; the source is
  // moved. Its md5 is worked out here unless given. False when the id is not
  // valid or the file cannot be moved.
  bool Import(const std::string& id, const std::string& source_path, const std::string& name,
              const std::string& owner, const std::string& md5 = "");
  void Remove(const std::string& id);

  std::optional<StoredFile> Describe(const std::string& id) const;
  // Up to max_bytes from offset; false when the file does not exist.
  bool Read(const std::string& id, int64_t offset, size_t max_bytes, std::string* out) const;
  std::string PathOf(const std::string& id) const;  // id must be valid

 private:
  // The md5 of an upload grows with each chunk as it arrives (on the
  // hasher's thread when there is one).
  struct Md5Context {
    Md5Context();
    ~Md5Context();
    Md5Context(const Md5Context&) = delete;
    Md5Context& operator=(const Md5Context&) = delete;
    void Update(const std::string& data);
    std::string FinalHex();
    void* ctx = nullptr;  // EVP_MD_CTX
  };
  struct Upload {
    std::string owner;
    std::string name;
    int64_t size = 0;
    int64_t received = 0;
    int64_t started_ms = 0;
    std::shared_ptr<Md5Context> md5 = std::make_shared<Md5Context>();
  };
  void Drop(std::map<std::string, Upload>::iterator it);
  bool WriteMeta(const StoredFile& file);
  // Counts a stored file in (bytes > 0) or out (bytes < 0) of its owner's use.
  void CountStored(const std::string& owner, int64_t bytes);

  std::string root_;
  std::map<std::string, Upload> uploads_;
  std::map<std::string, int64_t> stored_bytes_;  // by owner
  int64_t quota_bytes_ = kDefaultQuotaBytes;
  BackgroundQueue* hasher_ = nullptr;
  std::function<void(std::function<void()>)> post_;
};

std::string Md5HexOfFile(const std::string& path);

}  // namespace localcloud
