/*
 * Keeps finished files on disk as content plus a JSON description, and tracks uploads in memory
 * until they become such a pair. Begin checks size, count and quota and creates the part file;
 * Append adds bytes strictly in order and feeds a running md5; Finish renames the part and writes
 * the description, from which moment Describe finds the file. Quota use is the stored bytes per
 * owner plus the announced sizes of open uploads, so code that adds or removes a stored file must
 * also adjust stored_bytes_.
 */
#include "localcloud/service/file_store.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <json/value.h>

#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/service/secrets.h"

namespace localcloud {

namespace {
// Measured from Begin and not renewed by chunks, so an upload has 30 minutes in all before
// PruneAbandoned drops it.
constexpr int64_t kUploadLifetimeMs = 30 * 60 * 1000;
constexpr size_t kMaxUploadsPerAccount = 8;
constexpr size_t kMaxNameBytes = 200;
}  // namespace

FileStore::FileStore(std::string root) : root_(std::move(root)) {
  std::filesystem::create_directories(root_);
  // Uploads live in memory: parts left by an earlier run can never finish.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(root_, ec)) {
    const std::string name = entry.path().filename().string();
    // ".part" and ".json" both have five characters, so an id with either suffix is 32 + 5 = 37
    // long. A leftover ".json.tmp" is longer and matches neither case.
    if (name.size() == 37 && name.compare(32, 5, ".part") == 0 && ValidId(name.substr(0, 32))) {
      std::filesystem::remove(entry.path(), ec);
    } else if (name.size() == 37 && name.compare(32, 5, ".json") == 0) {
      // The counts live in memory only and are rebuilt here from the descriptions. One that cannot
      // be read is not counted.
      if (const auto file = Describe(name.substr(0, 32))) CountStored(file->owner, file->size);
    }
  }
}

void FileStore::CountStored(const std::string& owner, int64_t bytes) {
  int64_t& used = stored_bytes_[owner];
  // Clamped at 0, so subtracting too much never gives an owner extra room. The reference is dead
  // once the entry is erased below.
  used = std::max<int64_t>(0, used + bytes);
  if (used == 0) stored_bytes_.erase(owner);
}

int64_t FileStore::UsedBy(const std::string& owner) const {
  const auto stored = stored_bytes_.find(owner);
  int64_t used = stored == stored_bytes_.end() ? 0 : stored->second;
  // The full announced size counts from the start: two uploads announced at 100 MiB each take 200
  // MiB at once, so parallel uploads cannot pass the quota together.
  for (const auto& [id, upload] : uploads_) {
    if (upload.owner == owner) used += upload.size;
  }
  return used;
}

FileStore::Md5Context::Md5Context() : ctx(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx), EVP_md5(), nullptr);
}

FileStore::Md5Context::~Md5Context() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx)); }

void FileStore::Md5Context::Update(const std::string& data) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx), data.data(), data.size());
}

// Ends the digest, so it may be called once only, after the last Update.
std::string FileStore::Md5Context::FinalHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx), digest, &length);
  return ToHex(digest, length);
}

bool FileStore::ValidId(const std::string& id) {
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string FileStore::CleanName(const std::string& name) {
  // The last part after any folder separator, without characters that mean
  // something to file systems or URLs.
  std::string base = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
  // Example: "C:\docs\..plan 50%.pdf" is cut to "..plan 50%.pdf", loses the percent sign here and
  // the leading dots below, and ends as "plan 50.pdf".
  std::string out;
  for (char c : base) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || std::string("<>:\"|?*%#&;").find(c) != std::string::npos) continue;
    out.push_back(c);
  }
  while (!out.empty() && (out.front() == '.' || out.front() == ' ')) out.erase(out.begin());
  if (out.size() > kMaxNameBytes) out.resize(kMaxNameBytes);
  return out.empty() ? "file" : out;
}

// Joins without any check of its own; callers pass ids that went through ValidId or were made by
// Begin.
std::string FileStore::PathOf(const std::string& id) const { return root_ + "/" + id; }

void FileStore::Drop(std::map<std::string, Upload>::iterator it) {
  // The file goes first, because its path is built from the key that the erase destroys.
  std::remove((PathOf(it->first) + ".part").c_str());
  uploads_.erase(it);
}

void FileStore::PruneAbandoned(int64_t now_ms) {
  for (auto it = uploads_.begin(); it != uploads_.end();) {
    // The successor is taken before Drop, which invalidates the current iterator; erasing from a
    // std::map leaves the others valid.
    auto next = std::next(it);
    if (now_ms - it->second.started_ms > kUploadLifetimeMs) Drop(it);
    it = next;
  }
}

namespace {
// "1.5 MiB", "200 MiB": a size as the uploader reads it.
std::string MiB(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f", static_cast<double>(bytes) / (1024 * 1024));
  std::string out = text;
  // 1572864 bytes stay "1.5", while 209715200 bytes print as "200.0" and lose the ".0".
  if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) out.resize(out.size() - 2);
  return out + " MiB";
}
}  // namespace

std::string FileStore::Begin(const std::string& owner, const std::string& name, int64_t size, int64_t now_ms,
                             Refusal* refusal) {
  Refusal ignored;
  Refusal& why = refusal ? *refusal : ignored;
  // Abandoned uploads go first, so they hold neither one of the account's upload slots nor any
  // quota in the checks below.
  PruneAbandoned(now_ms);
  if (size < 0 || size > kMaxFileBytes) {
    why.reason = "file too large: at most " + MiB(kMaxFileBytes);
    return "";
  }
  const size_t mine = std::count_if(uploads_.begin(), uploads_.end(), [&](const auto& u) { return u.second.owner == owner; });
  if (mine >= kMaxUploadsPerAccount) {
    why.reason = "too many uploads at once: at most " + std::to_string(kMaxUploadsPerAccount);
    return "";
  }
  const int64_t used = UsedBy(owner);
  // With 1000 MiB in use under the default 1024 MiB, a file of 24 MiB just fits and one of 25 MiB
  // is refused.
  if (used + size > quota_bytes_) {
    why.over_quota = true;
    why.reason = "upload quota exceeded: " + MiB(used) + " of " + MiB(quota_bytes_) + " in use, the file needs " +
                 MiB(size);
    return "";
  }
  // The same id names the upload now and the stored file after Finish.
  const std::string id = NewSecret().substr(0, 32);
  // Creating the empty part at once shows whether the folder can be written before any data is
  // sent, and gives Finish something to rename when the upload has zero bytes.
  std::ofstream part(PathOf(id) + ".part", std::ios::binary | std::ios::trunc);
  if (!part) {
    why.reason = "cannot store the file";
    return "";
  }
  uploads_[id] = Upload{owner, CleanName(name), size, 0, now_ms};
  return id;
}

FileStore::Result FileStore::Append(const std::string& owner, const std::string& upload_id, int64_t offset,
                                    const std::string& data) {
  auto it = uploads_.find(upload_id);
  // Another account's upload is answered like an unknown one, so the caller does not learn that it
  // exists.
  if (it == uploads_.end() || it->second.owner != owner) return Result::kNotFound;
  Upload& u = it->second;
  // After 1048576 bytes only offset 1048576 is accepted. A repeated or skipped chunk would spoil
  // both the content and the running md5, so it is refused.
  if (offset != u.received || data.size() > kMaxChunkBytes || u.received + static_cast<int64_t>(data.size()) > u.size) {
    return Result::kBadRequest;
  }
  std::ofstream part(PathOf(upload_id) + ".part", std::ios::binary | std::ios::app);
  part.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!part) return Result::kFailed;
  u.received += static_cast<int64_t>(data.size());
  if (hasher_) {
    // The chunk is copied and the digest shared, because the caller's buffer, and even the upload,
    // may be gone when the hasher runs this.
    hasher_->Post([md5 = u.md5, data] { md5->Update(data); });
  } else {
    u.md5->Update(data);
  }
  return Result::kOk;
}

void FileStore::UseHasher(BackgroundQueue* hasher, std::function<void(std::function<void()>)> post) {
  hasher_ = hasher;
  post_ = std::move(post);
}

void FileStore::Finish(const std::string& owner, const std::string& upload_id, FinishDone done) {
  auto it = uploads_.find(upload_id);
  if (it == uploads_.end() || it->second.owner != owner) return done(Result::kNotFound, StoredFile());
  // Copied because the entry is erased before the work is done; the copy still shares the digest.
  const Upload u = it->second;
  if (u.received != u.size) return done(Result::kBadRequest, StoredFile());
  uploads_.erase(it);
  const std::string path = PathOf(upload_id);
  std::error_code ec;
  std::filesystem::rename(path + ".part", path, ec);
  if (ec) return done(Result::kFailed, StoredFile());
  // The file is served once its description is written, with the md5.
  // Counted as stored from here on, as it was while it was under way.
  CountStored(owner, u.size);
  // Captures all it needs by value, since it may run long after Finish returns. When the
  // description cannot be written, the bytes counted above are taken off again.
  auto complete = [this, file = StoredFile{upload_id, u.name, "", u.size, owner}, done](const std::string& md5) mutable {
    file.md5 = md5;
    if (!WriteMeta(file)) {
      CountStored(file.owner, -file.size);
      return done(Result::kFailed, StoredFile());
    }
    done(Result::kOk, file);
  };
  if (!hasher_) return complete(u.md5->FinalHex());
  // After the chunks' own updates, which the hasher runs first.
  hasher_->Post([md5 = u.md5, complete, post = post_]() mutable {
    // Only the digest is finished on the hasher's thread. Writing the description, counting and
    // calling done go through post, because stored_bytes_ has no lock.
    post([complete, hex = md5->FinalHex()]() mutable { complete(hex); });
  });
}

void FileStore::Cancel(const std::string& owner, const std::string& upload_id) {
  auto it = uploads_.find(upload_id);
  if (it == uploads_.end() || it->second.owner != owner) return;
  Drop(it);
}

void FileStore::CancelAllOf(const std::string& owner) {
  for (auto it = uploads_.begin(); it != uploads_.end();) {
    if (it->second.owner == owner) {
      std::remove((PathOf(it->first) + ".part").c_str());
      it = uploads_.erase(it);
    } else {
      ++it;
    }
  }
}

bool FileStore::WriteMeta(const StoredFile& file) {
  Json::Value meta(Json::objectValue);
  meta["name"] = file.name;
  meta["md5"] = file.md5;
  meta["size"] = Json::Int64(file.size);
  meta["owner"] = file.owner;
  const std::string path = PathOf(file.id);
  const std::string temp = path + ".json.tmp";
  // The unnamed stream closes at the end of this statement, so the text is written out before the
  // rename puts it under the name that Describe opens. Readers on other threads thus do not meet a
  // half-written description.
  std::ofstream(temp, std::ios::binary | std::ios::trunc) << protocol::ToCompactJson(meta);
  std::error_code ec;
  std::filesystem::rename(temp, path + ".json", ec);
  return !ec;
}

bool FileStore::Import(const std::string& id, const std::string& source_path, const std::string& name,
                       const std::string& owner, const std::string& md5) {
  if (!ValidId(id)) return false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(source_path, ec);
  if (ec) return false;
  // Read before WriteMeta overwrites it: the replaced file may have had another size and another
  // owner.
  const auto replaced = Describe(id);
  std::filesystem::rename(source_path, PathOf(id), ec);
  if (ec) {
    // Another file system: copy, then drop the source.
    std::filesystem::copy_file(source_path, PathOf(id), std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return false;
    std::filesystem::remove(source_path, ec);
  }
  const StoredFile file{id, CleanName(name), md5.empty() ? Md5HexOfFile(PathOf(id)) : md5, static_cast<int64_t>(size),
                        owner};
  if (!WriteMeta(file)) return false;
  // The counts change only once the new description is in place. Replacing a 3 MiB page by a 2 MiB
  // one of the same owner leaves 1 MiB less in use.
  if (replaced) CountStored(replaced->owner, -replaced->size);
  CountStored(owner, file.size);
  return true;
}

void FileStore::Remove(const std::string& id) {
  if (!ValidId(id)) return;
  // Owner and size are known only from the description, so the count is corrected before that is
  // deleted.
  if (const auto file = Describe(id)) CountStored(file->owner, -file->size);
  std::error_code ec;
  std::filesystem::remove(PathOf(id) + ".json", ec);
  std::filesystem::remove(PathOf(id), ec);
}

std::optional<StoredFile> FileStore::Describe(const std::string& id) const {
  if (!ValidId(id)) return std::nullopt;
  std::ifstream in(PathOf(id) + ".json", std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Json::Value meta;
  if (!protocol::ParseJson(text, &meta) || !meta.isObject()) return std::nullopt;
  return StoredFile{id, protocol::GetString(meta, "name"), protocol::GetString(meta, "md5"),
                    protocol::GetInt64(meta, "size"), protocol::GetString(meta, "owner")};
}

bool FileStore::Read(const std::string& id, int64_t offset, size_t max_bytes, std::string* out) const {
  if (!ValidId(id) || offset < 0) return false;
  std::ifstream in(PathOf(id), std::ios::binary);
  if (!in) return false;
  in.seekg(offset);
  // Sized for the maximum, then cut to what was read: with 100 bytes left, the result has 100. An
  // offset past the end gives empty data and still true. The memory is taken up front, so callers
  // bound max_bytes.
  out->assign(max_bytes, '\0');
  in.read(out->data(), static_cast<std::streamsize>(max_bytes));
  out->resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
  return true;
}

std::string Md5HexOfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  char buffer[64 * 1024];
  while (in) {
    in.read(buffer, sizeof(buffer));
    // The last read usually comes up short and sets the stream's fail state, yet the bytes it did
    // get still belong to the digest.
    if (in.gcount() > 0) EVP_DigestUpdate(ctx, buffer, static_cast<size_t>(in.gcount()));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx, digest, &length);
  EVP_MD_CTX_free(ctx);
  return ToHex(digest, length);
}

}  // namespace localcloud
