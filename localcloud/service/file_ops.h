// File transfers on the client link: chunked uploads into the FileStore and
// chunked reads of stored files by id. A finished upload is answered with
// the file's HTTP URL on the service and its md5.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <json/value.h>

#include "localcloud/protocol/frame.h"
#include "localcloud/service/file_store.h"
#include "localcloud/service/peer.h"

namespace localcloud {

class FileOps {
 public:
  FileOps(FileStore* files, std::function<std::string()> http_address, std::function<int64_t()> now_ms);

  static bool Handles(const std::string& op);
  // The caller is a signed-in client link. A reply that carries file data
  // sets *blob and *with_blob. The end of an upload is answered through
  // reply_later (once its md5 is known) and returns a null value.
  Json::Value Handle(Peer* peer, const std::string& op, const protocol::Frame& frame, std::string* blob,
                     bool* with_blob, const std::function<void(Json::Value)>& reply_later);
  void OnClosed(const std::string& accid);

  // The id in a URL of the file store ("http://host:port/vos/<id>/<name>"), or "".
  static std::string IdFromUrl(const std::string& url);

 private:
  FileStore* files_;
  std::function<std::string()> http_address_;
  std::function<int64_t()> now_ms_;
};

std::string UrlEncode(const std::string& text);

}  // namespace localcloud
