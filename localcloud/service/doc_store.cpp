/*
 * Keeps document records in one SQLite table: the id, owner, creation time and order number are
 * columns, and the rest is a JSON body. Queries go through Prepare, which holds one statement per
 * SQL text, and the SELECTs that load whole records list the same four columns in the order Read
 * expects. The constructor makes the table, so the other methods can rely on it. The connection
 * belongs to the caller; the store only borrows it.
 */
#include "localcloud/service/doc_store.h"

#include <json/value.h>

#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"

namespace localcloud {

using protocol::GetInt;
using protocol::GetInt64;
using protocol::GetString;

DocStore::DocStore(sqlite3* db) : db_(db) {
  char* error = nullptr;
  if (sqlite3_exec(db_,
                   "CREATE TABLE IF NOT EXISTS doc_trans(id TEXT PRIMARY KEY, owner TEXT NOT NULL,"
                   " created_ms INTEGER NOT NULL, seq INTEGER NOT NULL, body TEXT NOT NULL);"
                   "CREATE INDEX IF NOT EXISTS doc_trans_by_owner ON doc_trans(owner, seq)",
                   nullptr, nullptr, &error) != SQLITE_OK) {
    // The message is copied first because sqlite3_free releases it.
    const std::string why = error ? error : "unknown";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + why);
  }
}

// The same SQL text yields the same statement object, so a caller must be done with its rows
// before that text is prepared again.
SqlStatement& DocStore::Prepare(const char* sql) {
  auto& slot = statements_[sql];
  if (!slot) slot = std::make_unique<SqlStatement>(db_, sql);
  return slot->Reset();
}

// Columns are read by position: 0 id, 1 owner, 2 created_ms, 3 body. The fallbacks 3, 11 and 1
// repeat DocRecord's own defaults.
DocRecord DocStore::Read(SqlStatement& s) {
  Json::Value v;
  protocol::ParseJson(s.Text(3), &v);
  DocRecord d;
  d.id = s.Text(0);
  d.owner = s.Text(1);
  d.created_ms = s.Int(2);
  d.name = GetString(v, "name");
  d.source_type = GetInt(v, "source_type", 3);
  d.pic_type = GetInt(v, "pic_type", 11);
  d.size = GetInt64(v, "size");
  d.state = GetInt(v, "state", 1);
  d.upload_status = GetInt(v, "upload_status");
  d.page_num = GetInt(v, "page_num");
  d.page_width = GetInt(v, "page_width");
  d.page_height = GetInt(v, "page_height");
  d.pages_size = GetInt64(v, "pages_size");
  d.source_file = GetString(v, "source_file");
  return d;
}

std::optional<DocRecord> DocStore::Find(const std::string& id) {
  auto& s = Prepare("SELECT id, owner, created_ms, body FROM doc_trans WHERE id = ?").Bind(id);
  if (!s.Step()) return std::nullopt;
  return Read(s);
}

// Tries an UPDATE first and inserts only when no row matched. The UPDATE writes the body alone, so
// owner, created_ms and seq stay as they were first saved.
void DocStore::Save(const DocRecord& d) {
  Json::Value v(Json::objectValue);
  v["name"] = d.name;
  v["source_type"] = d.source_type;
  v["pic_type"] = d.pic_type;
  v["size"] = Json::Int64(d.size);
  v["state"] = d.state;
  v["upload_status"] = d.upload_status;
  v["page_num"] = d.page_num;
  v["page_width"] = d.page_width;
  v["page_height"] = d.page_height;
  v["pages_size"] = Json::Int64(d.pages_size);
  v["source_file"] = d.source_file;
  const std::string body = protocol::ToCompactJson(v);
  Prepare("UPDATE doc_trans SET body = ? WHERE id = ?").Bind(body).Bind(d.id).Run();
  // SQLite counts a matched row as changed even when the new body equals the old one, so saving an
  // identical record does not fall through to the INSERT.
  if (sqlite3_changes(db_) > 0) return;
  // The order of making, kept apart from the clock so that lists page exactly.
  Prepare("INSERT INTO doc_trans(id, owner, created_ms, seq, body)"
          " VALUES(?, ?, ?, (SELECT IFNULL(MAX(seq), 0) + 1 FROM doc_trans), ?)")
      .Bind(d.id).Bind(d.owner).Bind(d.created_ms).Bind(body).Run();
}

void DocStore::Remove(const std::string& id) { Prepare("DELETE FROM doc_trans WHERE id = ?").Bind(id).Run(); }

// Pages by seq: if the owner's rows have seq 2, 5 and 9 and `after` names the one with 9, the
// result is 5, then 2.
std::vector<DocRecord> DocStore::ListOf(const std::string& owner, const std::string& after, int limit) {
  int64_t before_seq = INT64_MAX;
  if (!after.empty()) {
    auto& s = Prepare("SELECT seq FROM doc_trans WHERE id = ? AND owner = ?").Bind(after).Bind(owner);
    if (s.Step()) before_seq = s.Int(0);
  }
  std::vector<DocRecord> out;
  auto& s = Prepare("SELECT id, owner, created_ms, body FROM doc_trans WHERE owner = ? AND seq < ?"
                    " ORDER BY seq DESC LIMIT ?")
                .Bind(owner).Bind(before_seq).Bind(int64_t(limit));
  while (s.Step()) out.push_back(Read(s));
  return out;
}

int DocStore::CountOf(const std::string& owner) {
  auto& s = Prepare("SELECT COUNT(*) FROM doc_trans WHERE owner = ?").Bind(owner);
  return s.Step() ? static_cast<int>(s.Int(0)) : 0;
}

// The state lives inside the JSON body, so SQL cannot filter on it here: each row of the table is
// read and parsed.
std::vector<DocRecord> DocStore::InState(int state) {
  std::vector<DocRecord> out;
  auto& s = Prepare("SELECT id, owner, created_ms, body FROM doc_trans");
  while (s.Step()) {
    DocRecord d = Read(s);
    if (d.state == state) out.push_back(d);
  }
  return out;
}

}  // namespace localcloud
