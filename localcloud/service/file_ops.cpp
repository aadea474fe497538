/*
 * Answers the client link's file requests by turning each into calls on the FileStore and mapping
 * the outcome to a reply code. An upload runs begin, chunks, end: begin hands out the upload_id
 * the later steps must name, chunks state their offset, and the end delivers the URL, md5, size
 * and name. Reads go by the id inside a file's URL and return one bounded piece per request.
 * Unfinished uploads belong to the account, and OnClosed cancels what it left behind.
 */
#include "localcloud/service/file_ops.h"

#include <set>

#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"

namespace localcloud {

using namespace protocol;

namespace {

Json::Value Reply(int code, const std::string& reason = "") {
  Json::Value reply(Json::objectValue);
  reply["code"] = code;
  if (!reason.empty()) reply["reason"] = reason;
  return reply;
}

// kFailed leaves the switch and shares the return below it, so a value outside the listed cases
// would also become kServerError.
int CodeOf(FileStore::Result result) {
  switch (result) {
    case FileStore::Result::kOk: return code::kOk;
    case FileStore::Result::kNotFound: return code::kNotFound;
    case FileStore::Result::kBadRequest: return code::kBadRequest;
    case FileStore::Result::kFailed: break;
  }
  return code::kServerError;
}

}  // namespace

// Works byte by byte, so a multi-byte UTF-8 character becomes several escapes. A space is 0x20:
// the high half gives digit 2, the low half 0, hence "%20".
std::string UrlEncode(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: as a signed char, a byte from 0x80 up could be negative, which
  // isalnum does not accept and which would index kHex outside its digits.
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

FileOps::FileOps(FileStore* files, std::function<std::string()> http_address, std::function<int64_t()> now_ms)
    : files_(files), http_address_(std::move(http_address)), now_ms_(std::move(now_ms)) {}

bool FileOps::Handles(const std::string& op) {
  static const std::set<std::string> kOps = {op::kVosUploadBegin, op::kVosUploadChunk, op::kVosUploadEnd,
                                             op::kVosUploadCancel, op::kVosRead};
  return kOps.count(op) > 0;
}

std::string FileOps::IdFromUrl(const std::string& url) {
  // Whatever stands before "/vos/" is ignored. A URL that ends too early yields a shorter piece,
  // which ValidId turns down.
  const size_t at = url.find("/vos/");
  if (at == std::string::npos) return "";
  const std::string id = url.substr(at + 5, 32);
  return FileStore::ValidId(id) ? id : "";
}

Json::Value FileOps::Handle(Peer* peer, const std::string& op, const Frame& frame, std::string* blob,
                            bool* with_blob, const std::function<void(Json::Value)>& reply_later) {
  if (!files_) return Reply(code::kServerError, "no file store");
  const Json::Value& req = frame.json;
  const std::string& me = peer->session.accid;
  const std::string upload_id = GetString(req, "upload_id");
  if (op == op::kVosUploadBegin) {
    int64_t size = -1;
    if (!req["size"].isIntegral() || (size = GetInt64(req, "size", -1)) < 0) return Reply(code::kBadRequest, "size");
    FileStore::Refusal refusal;
    const std::string id = files_->Begin(me, GetString(req, "name"), size, now_ms_(), &refusal);
    if (id.empty()) return Reply(refusal.over_quota ? code::kOverQuota : code::kBadRequest, refusal.reason);
    Json::Value reply = Reply(code::kOk);
    reply["upload_id"] = id;
    return reply;
  }
  if (op == op::kVosUploadChunk) {
    if (frame.kind != FrameKind::kJsonWithBlob) return Reply(code::kBadRequest, "a chunk carries data");
    // A missing offset reads as -1, which never equals the bytes received so far, so Append
    // refuses the chunk.
    return Reply(CodeOf(files_->Append(me, upload_id, GetInt64(req, "offset", -1), frame.blob)));
  }
  if (op == op::kVosUploadEnd) {
    // reply_later is captured by copy because, with a hasher, this callback runs after Handle has
    // returned.
    files_->Finish(me, upload_id, [this, reply_later](FileStore::Result result, const StoredFile& file) {
      if (result != FileStore::Result::kOk) return reply_later(Reply(CodeOf(result)));
      Json::Value reply = Reply(code::kOk);
      reply["url"] = http_address_() + "/vos/" + file.id + "/" + UrlEncode(file.name);
      reply["md5"] = file.md5;
      reply["size"] = Json::Int64(file.size);
      reply["name"] = file.name;
      reply_later(reply);
    });
    return Json::Value();
  }
  if (op == op::kVosUploadCancel) {
    files_->Cancel(me, upload_id);
    return Reply(code::kOk);
  }
  // kVosRead: files are reachable by whoever holds their URL, as over HTTP.
  const std::string id = FileOps::IdFromUrl(GetString(req, "url"));
  const auto file = files_->Describe(id);
  if (!file) return Reply(code::kNotFound, "no such file");
  const int64_t offset = GetInt64(req, "offset", -1);
  const int64_t length = GetInt64(req, "length", 0);
  // An offset equal to the size is accepted and yields empty data, which also lets an empty file
  // be read.
  if (offset < 0 || offset > file->size || length <= 0) return Reply(code::kBadRequest, "range");
  // A longer request is cut to one chunk, so a 2.5 MiB file takes at least three reads.
  const size_t max = static_cast<size_t>(std::min<int64_t>(length, FileStore::kMaxChunkBytes));
  if (!files_->Read(id, offset, max, blob)) return Reply(code::kNotFound, "no such file");
  *with_blob = true;
  Json::Value reply = Reply(code::kOk);
  reply["size"] = Json::Int64(file->size);
  reply["md5"] = file->md5;
  reply["name"] = file->name;
  reply["offset"] = Json::Int64(offset);
  return reply;
}

void FileOps::OnClosed(const std::string& accid) {
  if (files_) files_->CancelAllOf(accid);
}

}  // namespace localcloud
