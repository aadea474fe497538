/*
 * Keeps the message log, the system messages and the waiting recall notices in three SQLite
 * tables, which the constructor creates when they are absent. Queries go through Prepare, which
 * hands out one cached statement per query, so a result is read out in full before the same query
 * is used again. Rows waiting for delivery are read in batches that leave them as they are; a
 * second call with their ids marks or deletes them, so a batch nobody confirmed is simply read
 * again. New row ids and change counts are asked of the connection right after the statement they
 * belong to.
 */
#include "localcloud/service/talk_store.h"

#include <algorithm>

namespace localcloud {

namespace {
// ReadMessage takes these columns by position, 0 for id up to 11 for delivered, so a column added
// or moved here has to change there too.
constexpr const char* kMessageColumns =
    "id, owner, session_id, to_type, from_id, client_msg_id, time_ms, body, recalled, read, sub_status, delivered";
}

TalkStore::TalkStore(sqlite3* db) : db_(db) {
  // UNIQUE(owner, client_msg_id) is what lets AddMessage drop a repeated message, while the sender
  // and the receiver can still each hold a copy under the same client id. AUTOINCREMENT keeps the
  // id of a deleted row from being given out again.
  Exec("CREATE TABLE IF NOT EXISTS im_messages(id INTEGER PRIMARY KEY AUTOINCREMENT, owner TEXT NOT NULL,"
       " session_id TEXT NOT NULL, to_type INTEGER NOT NULL, from_id TEXT NOT NULL, client_msg_id TEXT NOT NULL,"
       " time_ms INTEGER NOT NULL, body TEXT NOT NULL, recalled INTEGER NOT NULL DEFAULT 0,"
       " read INTEGER NOT NULL DEFAULT 0, sub_status INTEGER NOT NULL DEFAULT 0,"
       " delivered INTEGER NOT NULL DEFAULT 0, UNIQUE(owner, client_msg_id))");
  Exec("CREATE INDEX IF NOT EXISTS im_messages_by_session ON im_messages(owner, session_id, to_type, time_ms)");
  // CopiesOf and SetRecalled look a message up across all owners, which the unique key cannot
  // serve because it begins with the owner.
  Exec("CREATE INDEX IF NOT EXISTS im_messages_by_sender ON im_messages(from_id, client_msg_id)");
  Exec("CREATE TABLE IF NOT EXISTS im_sysmsgs(id INTEGER PRIMARY KEY AUTOINCREMENT, owner TEXT NOT NULL,"
       " time_ms INTEGER NOT NULL, body TEXT NOT NULL, status INTEGER NOT NULL DEFAULT 0,"
       " delivered INTEGER NOT NULL DEFAULT 0)");
  Exec("CREATE INDEX IF NOT EXISTS im_sysmsgs_by_owner ON im_sysmsgs(owner, id)");
  Exec("CREATE TABLE IF NOT EXISTS im_pending_recalls(id INTEGER PRIMARY KEY AUTOINCREMENT, owner TEXT NOT NULL,"
       " notices TEXT NOT NULL)");
  Exec("CREATE INDEX IF NOT EXISTS im_pending_recalls_by_owner ON im_pending_recalls(owner, id)");
}

void TalkStore::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    // The text belongs to SQLite, so it is copied before being freed and only then thrown.
    const std::string why = error ? error : "unknown";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + why);
  }
}

// The cache compares the pointer and not the text, so a query must stay at one address, unchanged,
// as long as the store lives. Literals and the function-local static strings below do. The buffer
// of a temporary string could be reused for another query and would then fetch the wrong
// statement.
SqlStatement& TalkStore::Prepare(const char* sql) {
  auto& slot = statements_[sql];
  if (!slot) slot = std::make_unique<SqlStatement>(db_, sql);
  return slot->Reset();
}

ImRecord TalkStore::ReadMessage(SqlStatement& s) {
  ImRecord r;
  r.id = s.Int(0);
  r.owner = s.Text(1);
  r.session_id = s.Text(2);
  r.to_type = static_cast<int>(s.Int(3));
  r.from_id = s.Text(4);
  r.client_msg_id = s.Text(5);
  r.time_ms = s.Int(6);
  r.body = s.Text(7);
  r.recalled = s.Int(8) != 0;
  r.read = s.Int(9) != 0;
  r.sub_status = static_cast<int>(s.Int(10));
  r.delivered = s.Int(11) != 0;
  return r;
}

// Returns the new row id, or 0 when the owner already has a message with this client id. The
// recalled and sub_status fields of the record are not written; a new row starts with 0 in both.
int64_t TalkStore::AddMessage(const ImRecord& r, bool delivered) {
  Prepare("INSERT OR IGNORE INTO im_messages(owner, session_id, to_type, from_id, client_msg_id, time_ms, body,"
          " read, delivered) VALUES(?,?,?,?,?,?,?,?,?)")
      .Bind(r.owner).Bind(r.session_id).Bind(int64_t(r.to_type)).Bind(r.from_id).Bind(r.client_msg_id)
      .Bind(r.time_ms).Bind(r.body).Bind(int64_t(r.read ? 1 : 0)).Bind(int64_t(delivered ? 1 : 0)).Run();
  // This has to come before asking for the row id: after an ignored insert SQLite still reports
  // the id of an earlier one.
  if (sqlite3_changes(db_) == 0) return 0;
  return sqlite3_last_insert_rowid(db_);
}

std::optional<ImRecord> TalkStore::FindMessage(const std::string& owner, const std::string& client_msg_id) {
  static const std::string sql = std::string("SELECT ") + kMessageColumns +
                                 " FROM im_messages WHERE owner=? AND client_msg_id=?";
  auto& s = Prepare(sql.c_str()).Bind(owner).Bind(client_msg_id);
  if (!s.Step()) return std::nullopt;
  return ReadMessage(s);
}

std::vector<ImRecord> TalkStore::CopiesOf(const std::string& from_id, const std::string& client_msg_id) {
  static const std::string sql = std::string("SELECT ") + kMessageColumns +
                                 " FROM im_messages WHERE from_id=? AND client_msg_id=? ORDER BY id";
  auto& s = Prepare(sql.c_str()).Bind(from_id).Bind(client_msg_id);
  std::vector<ImRecord> out;
  while (s.Step()) out.push_back(ReadMessage(s));
  return out;
}

// Recalled rows stay in the table in every owner's log. UndeliveredBatch, Page and Unread leave
// them out by their recalled=0 condition, while FindMessage and CopiesOf still return them.
void TalkStore::SetRecalled(const std::string& from_id, const std::string& client_msg_id) {
  Prepare("UPDATE im_messages SET recalled=1 WHERE from_id=? AND client_msg_id=?").Bind(from_id).Bind(client_msg_id).Run();
}

std::vector<ImRecord> TalkStore::UndeliveredBatch(const std::string& owner, int max_count, size_t max_bytes) {
  static const std::string sql = std::string("SELECT ") + kMessageColumns +
                                 " FROM im_messages WHERE owner=? AND delivered=0 AND recalled=0 ORDER BY time_ms, id"
                                 " LIMIT ?";
  auto& s = Prepare(sql.c_str()).Bind(owner).Bind(int64_t(max_count));
  std::vector<ImRecord> out;
  size_t bytes = 0;
  while (s.Step()) {
    ImRecord record = ReadMessage(s);
    // With max_bytes 1000 and bodies of 600, 300 and 200 bytes, the first two are taken (900) and
    // the third would make 1100, so the batch ends there. The first record is taken whatever its
    // size; otherwise one oversized message would hold up everything behind it.
    if (!out.empty() && bytes + record.body.size() > max_bytes) break;
    bytes += record.body.size();
    out.push_back(std::move(record));
  }
  return out;
}

namespace {
// The ids as a JSON array, for "IN (SELECT value FROM json_each(?))".
std::string IdList(const std::vector<int64_t>& ids) {
  // The ids 4 and 7 become "[4,7]", and no ids become "[]", which matches no row. Passing the list
  // as one bound text keeps the SQL the same for any number of ids, so one cached statement serves
  // them all.
  std::string out = "[";
  for (size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + std::to_string(ids[i]);
  return out + "]";
}
}  // namespace

void TalkStore::MarkDelivered(const std::vector<int64_t>& ids) {
  Prepare("UPDATE im_messages SET delivered=1 WHERE id IN (SELECT value FROM json_each(?))").Bind(IdList(ids)).Run();
}

int64_t TalkStore::LastIssuedTime() {
  // Entries a client put into its own log carry its times and no server id.
  auto& m = Prepare("SELECT MAX(time_ms) FROM im_messages WHERE json_extract(body, '$.server_msg_id') > 0");
  // MAX over no rows still gives one row, holding NULL, which SQLite reads as the integer 0.
  const int64_t messages = m.Step() ? m.Int(0) : 0;
  auto& s = Prepare("SELECT MAX(time_ms) FROM im_sysmsgs");
  const int64_t sysmsgs = s.Step() ? s.Int(0) : 0;
  return std::max(messages, sysmsgs);
}

std::vector<ImRecord> TalkStore::Page(const std::string& owner, const std::string& session_id, int to_type,
                                      int64_t from_ms, int64_t end_ms, int limit, bool forward, bool server_only) {
  // Local entries carry the server message id 0.
  static const std::string back_sql =
      std::string("SELECT ") + kMessageColumns +
      " FROM im_messages WHERE owner=? AND session_id=? AND to_type=? AND recalled=0"
      " AND (?=0 OR time_ms<?) AND time_ms>=?"
      " AND (?=0 OR json_extract(body,'$.server_msg_id')>0) ORDER BY time_ms DESC, id DESC LIMIT ?";
  // The two directions mirror each other's bounds. For messages at 100, 200 and 300 with limit 2,
  // going back with end_ms 0 gives 300 and 200, and asking again with end_ms 200 gives 100. Going
  // forward from 100 gives 200 and 300.
  static const std::string forward_sql =
      std::string("SELECT ") + kMessageColumns +
      " FROM im_messages WHERE owner=? AND session_id=? AND to_type=? AND recalled=0"
      " AND (?=0 OR time_ms<=?) AND time_ms>?"
      " AND (?=0 OR json_extract(body,'$.server_msg_id')>0) ORDER BY time_ms, id LIMIT ?";
  // Both queries take their parameters in the same order, so one chain of binds fits either.
  // end_ms is bound twice, first to test for 0 (no bound) and then as the bound itself;
  // server_only is a switch of the same kind.
  auto& s = Prepare(forward ? forward_sql.c_str() : back_sql.c_str())
                .Bind(owner).Bind(session_id).Bind(int64_t(to_type)).Bind(end_ms).Bind(end_ms).Bind(from_ms)
                .Bind(int64_t(server_only ? 1 : 0)).Bind(int64_t(limit));
  std::vector<ImRecord> out;
  while (s.Step()) out.push_back(ReadMessage(s));
  return out;
}

void TalkStore::AddPendingRecall(const std::string& owner, const std::string& notices) {
  Prepare("INSERT INTO im_pending_recalls(owner, notices) VALUES(?,?)").Bind(owner).Bind(notices).Run();
}

std::vector<std::pair<int64_t, std::string>> TalkStore::PendingRecalls(const std::string& owner, int max_count) {
  auto& s = Prepare("SELECT id, notices FROM im_pending_recalls WHERE owner=? ORDER BY id LIMIT ?")
                .Bind(owner).Bind(int64_t(max_count));
  std::vector<std::pair<int64_t, std::string>> out;
  while (s.Step()) out.emplace_back(s.Int(0), s.Text(1));
  return out;
}

void TalkStore::DeleteRecalls(const std::vector<int64_t>& ids) {
  Prepare("DELETE FROM im_pending_recalls WHERE id IN (SELECT value FROM json_each(?))").Bind(IdList(ids)).Run();
}

int TalkStore::MarkRead(const std::string& owner, const std::string& session_id, int to_type) {
  // The owner's own messages are skipped by from_id<>owner, as they are in Unread, so they never
  // count as unread even when stored with read 0.
  Prepare("UPDATE im_messages SET read=1 WHERE owner=? AND session_id=? AND to_type=? AND from_id<>? AND read=0")
      .Bind(owner).Bind(session_id).Bind(int64_t(to_type)).Bind(owner).Run();
  return sqlite3_changes(db_);
}

int TalkStore::Unread(const std::string& owner, const std::string& session_id, int to_type) {
  auto& s = Prepare("SELECT COUNT(*) FROM im_messages WHERE owner=? AND session_id=? AND to_type=? AND from_id<>?"
                    " AND read=0 AND recalled=0")
                .Bind(owner).Bind(session_id).Bind(int64_t(to_type)).Bind(owner);
  return s.Step() ? static_cast<int>(s.Int(0)) : 0;
}

bool TalkStore::SetSubStatus(const std::string& owner, const std::string& client_msg_id, int status) {
  Prepare("UPDATE im_messages SET sub_status=? WHERE owner=? AND client_msg_id=?")
      .Bind(int64_t(status)).Bind(owner).Bind(client_msg_id).Run();
  // SQLite counts the rows the UPDATE matched, even when the value stays the same, so setting a
  // status twice returns true both times. False means the owner has no such message.
  return sqlite3_changes(db_) > 0;
}

bool TalkStore::DeleteMessage(const std::string& owner, const std::string& session_id, int to_type,
                              const std::string& client_msg_id) {
  // Only the owner's copy goes; the other side keeps its own. The session has to match as well, so
  // the right message id with the wrong session deletes nothing and returns false.
  Prepare("DELETE FROM im_messages WHERE owner=? AND session_id=? AND to_type=? AND client_msg_id=?")
      .Bind(owner).Bind(session_id).Bind(int64_t(to_type)).Bind(client_msg_id).Run();
  return sqlite3_changes(db_) > 0;
}

int64_t TalkStore::AddSysmsg(const SysRecord& r, bool delivered) {
  Prepare("INSERT INTO im_sysmsgs(owner, time_ms, body, status, delivered) VALUES(?,?,?,?,?)")
      .Bind(r.owner).Bind(r.time_ms).Bind(r.body).Bind(int64_t(r.status)).Bind(int64_t(delivered ? 1 : 0)).Run();
  return sqlite3_last_insert_rowid(db_);
}

std::vector<SysRecord> TalkStore::UndeliveredSysmsgs(const std::string& owner, int max_count) {
  auto& s = Prepare("SELECT id, owner, time_ms, body, status FROM im_sysmsgs WHERE owner=? AND delivered=0"
                    " ORDER BY id LIMIT ?")
                .Bind(owner).Bind(int64_t(max_count));
  std::vector<SysRecord> out;
  while (s.Step()) out.push_back(SysRecord{s.Int(0), s.Text(1), s.Int(2), s.Text(3), static_cast<int>(s.Int(4))});
  return out;
}

void TalkStore::MarkSysmsgsDelivered(const std::vector<int64_t>& ids) {
  Prepare("UPDATE im_sysmsgs SET delivered=1 WHERE id IN (SELECT value FROM json_each(?))").Bind(IdList(ids)).Run();
}

bool TalkStore::SetSysmsgStatus(const std::string& owner, int64_t id, int status) {
  // The owner is part of the condition, here and in DeleteSysmsg, so an account that names the id
  // of somebody else's system message changes nothing and gets false.
  Prepare("UPDATE im_sysmsgs SET status=? WHERE owner=? AND id=?").Bind(int64_t(status)).Bind(owner).Bind(id).Run();
  return sqlite3_changes(db_) > 0;
}

bool TalkStore::DeleteSysmsg(const std::string& owner, int64_t id) {
  Prepare("DELETE FROM im_sysmsgs WHERE owner=? AND id=?").Bind(owner).Bind(id).Run();
  return sqlite3_changes(db_) > 0;
}

int TalkStore::UnreadSysmsgs(const std::string& owner) {
  // Status 0, the column's default, is what counts as unread; any other status takes the message
  // out of the count.
  auto& s = Prepare("SELECT COUNT(*) FROM im_sysmsgs WHERE owner=? AND status=0").Bind(owner);
  return s.Step() ? static_cast<int>(s.Int(0)) : 0;
}

}  // namespace localcloud
