// Document transcoding on the client link. An upload for transcoding is
// announced first (a document record in state 1 whose id names the task),
// then uploaded through the file store, then handed over for conversion
// (state 2). The conversion ends in state 4 with page images in the file
// store, or in a failure state (3; 5 when the kind of document cannot be
// converted here). Every state change is pushed to the owner. Lists page
// by 30, newest first; only the owner lists and deletes, anybody signed in
// reads one document (a class's members show the teacher's pages).
// Runs on the hub's thread; conversions run on the transcoder's thread and
// their results are posted back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <json/value.h>
#include <sqlite3.h>

#include "localcloud/service/doc_store.h"
#include "localcloud/service/doc_transcoder.h"
#include "localcloud/service/file_store.h"
#include "localcloud/service/peer.h"

namespace localcloud {

struct DocTransEnv {
  sqlite3* db = nullptr;
  FileStore* files = nullptr;
  std::function<std::string()> http_address;
  std::function<int64_t()> now_ms;
  std::function<Peer*(const std::string& accid)> find_client;
  std::function<void(std::function<void()>)> after_reply;  // runs once the current reply is sent
  // Posts work to the hub's thread from another thread; no conversions without it.
  std::function<void(std::function<void()>)> post_to_hub;
  std::string work_root;  // the transcoder's work folders; no conversions when empty
  DocTranscoder::Options transcoder;  // work_root is filled in from above
};

class DocTransOps {
 public:
  static constexpr int kPageSize = 30;

  explicit DocTransOps(DocTransEnv env);
  ~DocTransOps();

  static bool Handles(const std::string& op);
  // The caller is a signed-in client link.
  Json::Value Handle(Peer* peer, const std::string& op, const Json::Value& req);

  // The record as the client reads it.
  Json::Value InfoJson(const DocRecord& doc) const;

 private:
  Json::Value Begin(const std::string& me, const Json::Value& req);
  Json::Value Uploaded(const std::string& me, const Json::Value& req);
  Json::Value UploadFailed(const std::string& me, const Json::Value& req);
  Json::Value GetInfo(const Json::Value& req);
  Json::Value List(const std::string& me, const Json::Value& req);
  Json::Value Delete(const std::string& me, const Json::Value& req);

  void StartConversion(const DocRecord& doc);
  void OnConverted(const std::string& doc_id, const DocTranscoder::Result& result);
  void Notify(const DocRecord& doc);
  void RemovePages(const DocRecord& doc);

  DocTransEnv env_;
  DocStore store_;
  std::unique_ptr<DocTranscoder> transcoder_;
  std::set<std::string> converting_;
};

}  // namespace localcloud
