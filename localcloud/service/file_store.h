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
#include <map>
#include <optional>
#include <string>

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

  explicit FileStore(std::string root);  // creates the folder

  static bool ValidId(const std::string& id);
  // A display name reduced to something safe to show and to put in a URL:
  // no folders, no control or reserved characters; "file" when nothing is left.
  static std::string CleanName(const std::string& name);

  // Upload steps. Begin returns an upload id ("" when refused: too large or
  // too many uploads of the account at once).
  std::string Begin(const std::string& owner, const std::string& name, int64_t size, int64_t now_ms);
  enum class Result { kOk, kNotFound, kBadRequest, kFailed };
  Result Append(const std::string& owner, const std::string& upload_id, int64_t offset, const std::string& data);
  Result Finish(const std::string& owner, const std::string& upload_id, StoredFile* out);
  void Cancel(const std::string& owner, const std::string& upload_id);
  void CancelAllOf(const std::string& owner);

  // Takes a file the service made itself (a document's page image) into the
  // store under the given valid id, replacing one of that id; the source is
  // moved. False when the id is not valid or the file cannot be moved.
  bool Import(const std::string& id, const std::string& source_path, const std::string& name,
              const std::string& owner);
  void Remove(const std::string& id);

  std::optional<StoredFile> Describe(const std::string& id) const;
  // Up to max_bytes from offset; false when the file does not exist.
  bool Read(const std::string& id, int64_t offset, size_t max_bytes, std::string* out) const;
  std::string PathOf(const std::string& id) const;  // id must be valid

 private:
  struct Upload {
    std::string owner;
    std::string name;
    int64_t size = 0;
    int64_t received = 0;
    int64_t started_ms = 0;
  };
  void DropStale(int64_t now_ms);
  bool WriteMeta(const StoredFile& file);

  std::string root_;
  std::map<std::string, Upload> uploads_;
};

std::string Md5HexOfFile(const std::string& path);

}  // namespace localcloud
