// The documents of the transcoding service, one row per document in the
// service's database: its owner, when it was made and its record as JSON
// (the fields the client reads plus the id of the uploaded file).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "localcloud/service/sql_statement.h"

namespace localcloud {

struct DocRecord {
  std::string id;
  std::string owner;
  std::string name;
  int source_type = 3;
  int pic_type = 11;
  int64_t size = 0;
  int state = 1;
  int upload_status = 0;
  int page_num = 0;
  int page_width = 0;
  int page_height = 0;
  int64_t pages_size = 0;
  std::string source_file;  // the file store's id of the upload
  int64_t created_ms = 0;
};

class DocStore {
 public:
  explicit DocStore(sqlite3* db);

  std::optional<DocRecord> Find(const std::string& id);
  void Save(const DocRecord& doc);  // inserts or replaces
  void Remove(const std::string& id);
  // The owner's documents, newest first, after the one with id `after`
  // (from the start when empty or unknown), at most `limit`.
  std::vector<DocRecord> ListOf(const std::string& owner, const std::string& after, int limit);
  int CountOf(const std::string& owner);
  std::vector<DocRecord> InState(int state);

 private:
  SqlStatement& Prepare(const char* sql);
  static DocRecord Read(SqlStatement& s);

  sqlite3* db_;
  std::map<std::string, std::unique_ptr<SqlStatement>> statements_;
};

}  // namespace localcloud
