/*
 * Answers the clients' document requests and moves each document through its states. Begin saves a
 * waiting record, Uploaded ties a stored file to it and marks it converting, StartConversion
 * queues the job, and OnConverted imports the pages or records the failure, then notifies the
 * owner. The transcoder's thread does not touch the records: its result comes back through
 * env_.post_to_hub, and store_ and converting_ are used without a lock on that ground. converting_
 * holds the ids whose result is still awaited.
 */
#include "localcloud/service/doctrans_ops.h"

#include <filesystem>

#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/doc_pages.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/service/file_ops.h"
#include "localcloud/service/log.h"
#include "localcloud/service/secrets.h"

namespace localcloud {

using namespace protocol;
namespace dop = protocol::doctrans::op;
namespace dt = protocol::doctrans;

namespace {

constexpr size_t kMaxIdBytes = 64;

Json::Value Reply(int code, const std::string& reason = "") {
  Json::Value reply(Json::objectValue);
  reply["code"] = code;
  if (!reason.empty()) reply["reason"] = reason;
  return reply;
}

// The id is worked out from the document's id, the page and the picture type, so no list of page
// files is kept. Finding the files again needs the pic_type they were stored under.
std::string PageFileId(const DocRecord& doc, int page) {
  return Md5Hex(DocPageKey(doc.id, 1, page, doc.pic_type));
}

}  // namespace

// Without a way back to the hub, a work folder or a file store there is no transcoder, and
// StartConversion then fails each document at once.
DocTransOps::DocTransOps(DocTransEnv env) : env_(std::move(env)), store_(env_.db) {
  if (env_.post_to_hub && !env_.work_root.empty() && env_.files) {
    DocTranscoder::Options options = env_.transcoder;
    options.work_root = env_.work_root;
    transcoder_ = std::make_unique<DocTranscoder>(options);
  }
  // Conversions cut short by a stop of the service start again.
  for (const DocRecord& doc : store_.InState(dt::kStateConverting)) StartConversion(doc);
}

// Joins the transcoder's thread while the other members still exist, because the job callbacks
// hold `this`.
DocTransOps::~DocTransOps() { transcoder_.reset(); }

bool DocTransOps::Handles(const std::string& op) { return op.rfind(dop::kPrefix, 0) == 0; }

// The caller's identity is taken from the session, not from the request; the ownership checks
// below compare against it.
Json::Value DocTransOps::Handle(Peer* peer, const std::string& op, const Json::Value& req) {
  const std::string& me = peer->session.accid;
  if (op == dop::kBegin) return Begin(me, req);
  if (op == dop::kUploaded) return Uploaded(me, req);
  if (op == dop::kUploadFailed) return UploadFailed(me, req);
  if (op == dop::kGetInfo) return GetInfo(req);
  if (op == dop::kList) return List(me, req);
  if (op == dop::kDelete) return Delete(me, req);
  return Reply(code::kBadRequest, "unknown operation");
}

// url_prefix and pic_info are filled only for a finished document; in other states they are an
// empty string and an empty array.
Json::Value DocTransOps::InfoJson(const DocRecord& doc) const {
  Json::Value v(Json::objectValue);
  v["id"] = doc.id;
  v["name"] = doc.name;
  v["source_type"] = doc.source_type;
  v["size"] = Json::Int64(doc.size);
  v["pic_type"] = doc.pic_type;
  v["state"] = doc.state;
  v["url_prefix"] = doc.state == dt::kStateDone ? env_.http_address() + kDocUrlMarker + doc.id : "";
  v["page_num"] = doc.page_num;
  v["ext"] = "";
  v["upload_status"] = doc.upload_status;
  Json::Value pictures(Json::arrayValue);
  if (doc.state == dt::kStateDone) {
    Json::Value picture(Json::objectValue);
    picture["quality"] = 1;
    picture["width"] = doc.page_width;
    picture["height"] = doc.page_height;
    picture["size"] = Json::Int64(doc.pages_size);
    pictures.append(picture);
  }
  v["pic_info"] = pictures;
  return v;
}

// An owner who is not connected gets no event; the saved state can still be asked for through
// GetInfo or List.
void DocTransOps::Notify(const DocRecord& doc) {
  Peer* owner = env_.find_client(doc.owner);
  if (!owner) return;
  Json::Value ev(Json::objectValue);
  ev["ev"] = dt::ev::kNotify;
  ev["code"] = code::kOk;
  ev["info"] = InfoJson(doc);
  owner->Send(std::make_shared<const std::string>(EncodeFrame(ev)));
}

// Starts a new document, or resets an existing one when task_id is given. The types are checked
// first, so a refused request changes nothing.
Json::Value DocTransOps::Begin(const std::string& me, const Json::Value& req) {
  const int source_type = GetInt(req, "source_type", 3);
  const int pic_type = GetInt(req, "pic_type", kPicTypePng);
  if (source_type < 1 || source_type > 3 || DocPageExtension(pic_type).empty()) {
    return Reply(code::kBadRequest, "source or picture type");
  }
  const std::string task_id = GetString(req, "task_id");
  DocRecord doc;
  if (!task_id.empty()) {
    // Resuming: the task keeps its id.
    auto found = task_id.size() <= kMaxIdBytes ? store_.Find(task_id) : std::nullopt;
    if (!found) return Reply(code::kNotFound, "no such document");
    if (found->owner != me) return Reply(code::kForbidden, "not the owner");
    if (converting_.count(task_id)) return Reply(code::kBadRequest, "being converted");
    // Must run before pic_type and page_num are overwritten below, since the old values name the
    // old page files: three JPEG pages could not be found again with type PNG and a count of 0.
    RemovePages(*found);
    doc = *found;
  } else {
    // Convert accepts only ids of 32 characters.
    doc.id = NewSecret().substr(0, 32);
    doc.owner = me;
    doc.created_ms = env_.now_ms();
  }
  doc.name = FileStore::CleanName(GetString(req, "name"));
  doc.source_type = source_type;
  doc.pic_type = pic_type;
  // The client's figure, with negatives raised to 0, serves until Uploaded replaces it with the
  // stored file's size.
  doc.size = std::max<int64_t>(0, GetInt64(req, "size"));
  doc.state = dt::kStateWaiting;
  doc.upload_status = dt::kUploadNone;
  doc.page_num = 0;
  store_.Save(doc);
  Json::Value reply = Reply(code::kOk);
  reply["id"] = doc.id;
  return reply;
}

Json::Value DocTransOps::Uploaded(const std::string& me, const Json::Value& req) {
  const std::string id = GetString(req, "id");
  auto doc = id.size() <= kMaxIdBytes ? store_.Find(id) : std::nullopt;
  if (!doc) return Reply(code::kNotFound, "no such document");
  if (doc->owner != me) return Reply(code::kForbidden, "not the owner");
  if (converting_.count(id)) return Reply(code::kBadRequest, "being converted");
  // Only a file the caller uploaded itself becomes the document.
  const std::string file_id = FileOps::IdFromUrl(GetString(req, "url"));
  const auto file = env_.files ? env_.files->Describe(file_id) : std::nullopt;
  if (!file || file->owner != me) return Reply(code::kNotFound, "no such upload");
  doc->source_file = file_id;
  doc->size = file->size;
  doc->upload_status = dt::kUploaded;
  doc->state = dt::kStateConverting;
  // Saved as converting before the job starts, so that a stop in between is picked up by the
  // constructor's restart.
  store_.Save(*doc);
  const DocRecord converting = *doc;
  // Deferred so that the reply goes out before the notification. A failure without a transcoder is
  // reported at once from StartConversion and would otherwise overtake the reply too.
  env_.after_reply([this, converting] {
    Notify(converting);
    StartConversion(converting);
  });
  Json::Value reply = Reply(code::kOk);
  reply["info"] = InfoJson(*doc);
  return reply;
}

Json::Value DocTransOps::UploadFailed(const std::string& me, const Json::Value& req) {
  auto doc = store_.Find(GetString(req, "id"));
  if (!doc) return Reply(code::kNotFound, "no such document");
  if (doc->owner != me) return Reply(code::kForbidden, "not the owner");
  // A late report leaves a document that has moved on from waiting untouched, and is still
  // answered with success.
  if (doc->state == dt::kStateWaiting) {
    doc->upload_status = dt::kUploadFailed;
    store_.Save(*doc);
  }
  return Reply(code::kOk);
}

Json::Value DocTransOps::GetInfo(const Json::Value& req) {
  const std::string id = GetString(req, "id");
  auto doc = id.size() <= kMaxIdBytes ? store_.Find(id) : std::nullopt;
  if (!doc) return Reply(code::kNotFound, "no such document");
  Json::Value reply = Reply(code::kOk);
  reply["info"] = InfoJson(*doc);
  return reply;
}

// `limit` outside 1 to kPageSize becomes kPageSize. `count` is the owner's total, not the number
// of entries in this reply.
Json::Value DocTransOps::List(const std::string& me, const Json::Value& req) {
  int limit = GetInt(req, "limit", kPageSize);
  if (limit <= 0 || limit > kPageSize) limit = kPageSize;
  Json::Value infos(Json::arrayValue);
  for (const DocRecord& doc : store_.ListOf(me, GetString(req, "id"), limit)) infos.append(InfoJson(doc));
  Json::Value reply = Reply(code::kOk);
  reply["count"] = store_.CountOf(me);
  reply["infos"] = infos;
  return reply;
}

Json::Value DocTransOps::Delete(const std::string& me, const Json::Value& req) {
  const std::string id = GetString(req, "id");
  auto doc = id.size() <= kMaxIdBytes ? store_.Find(id) : std::nullopt;
  if (!doc) return Reply(code::kNotFound, "no such document");
  if (doc->owner != me) return Reply(code::kForbidden, "not the owner");
  // Pages go before the row, as page_num and pic_type in the record are what lead to them. The
  // reply is built from the local copy.
  RemovePages(*doc);
  if (env_.files && !doc->source_file.empty()) env_.files->Remove(doc->source_file);
  store_.Remove(id);  // a conversion still running finds no document and throws its pages away
  Json::Value reply = Reply(code::kOk);
  reply["info"] = InfoJson(*doc);
  return reply;
}

// Goes by page_num, so a record with 0 pages removes nothing.
void DocTransOps::RemovePages(const DocRecord& doc) {
  if (!env_.files) return;
  for (int page = 1; page <= doc.page_num; ++page) env_.files->Remove(PageFileId(doc, page));
}

void DocTransOps::StartConversion(const DocRecord& doc) {
  const std::string id = doc.id;
  if (!transcoder_ || !env_.files || !FileStore::ValidId(doc.source_file)) {
    // Nothing here can convert it: it fails at once, as a failed conversion would.
    DocTranscoder::Result failed;
    failed.why = "no transcoder";
    OnConverted(id, failed);
    return;
  }
  // Until OnConverted erases the id, Begin and Uploaded refuse this document, so two jobs do not
  // share one work folder. Delete is not held back.
  converting_.insert(id);
  DocTranscoder::Job job;
  job.doc_id = id;
  job.source_path = env_.files->PathOf(doc.source_file);
  job.source_type = doc.source_type;
  job.pic_type = doc.pic_type;
  auto post = env_.post_to_hub;
  // Runs on the transcoder's thread and only posts. The result is copied because the reference
  // ends with the callback, before the posted call need run.
  job.done = [this, post, id](const DocTranscoder::Result& result) {
    post([this, id, result] { OnConverted(id, result); });
  };
  transcoder_->Submit(std::move(job));
}

void DocTransOps::OnConverted(const std::string& doc_id, const DocTranscoder::Result& result) {
  converting_.erase(doc_id);
  auto doc = store_.Find(doc_id);
  const std::string folder = transcoder_ ? transcoder_->WorkFolderOf(doc_id) : "";
  // A document deleted meanwhile is not found; its result is dropped, but the work folder is still
  // removed below.
  if (doc && doc->state == dt::kStateConverting) {
    if (result.outcome == DocTranscoder::Outcome::kDone) {
      doc->page_num = static_cast<int>(result.pages.size());
      // The first page's size stands for the whole document; pages_size becomes the sum over the
      // pages.
      doc->page_width = result.pages.front().width;
      doc->page_height = result.pages.front().height;
      doc->pages_size = 0;
      bool stored = true;
      for (size_t i = 0; i < result.pages.size() && stored; ++i) {
        const int page = static_cast<int>(i) + 1;
        stored = env_.files->Import(PageFileId(*doc, page), result.pages[i].path,
                                    DocPageName(1, page, doc->pic_type), doc->owner, result.pages[i].md5);
        doc->pages_size += result.pages[i].size;
      }
      if (stored) {
        doc->state = dt::kStateDone;
      } else {
        // page_num still holds the full count here, so every page imported before the failure is
        // covered. Setting it to 0 first would leave them behind.
        RemovePages(*doc);
        doc->page_num = 0;
        doc->state = dt::kStateFailed;
      }
    } else {
      LogLine("transcoding " + doc_id + " failed: " + result.why);
      doc->state = result.outcome == DocTranscoder::Outcome::kUnsupported ? dt::kStateUnsupported : dt::kStateFailed;
    }
    store_.Save(*doc);
    Notify(*doc);
  }
  // Comes after the imports, which read the page images from this folder, and runs whatever the
  // outcome.
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
}

}  // namespace localcloud
