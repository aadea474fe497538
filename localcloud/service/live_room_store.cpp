/*
 * Keeps rooms as rows of one SQLite table, keyed by kind and name. The constructor creates the
 * table if needed, and the other methods run cached prepared statements on the same connection. At
 * a restart, Reopen first gives rooms still marked as occupied an idle time, then reads the list
 * back through All.
 */
#include "localcloud/service/live_room_store.h"

#include <stdexcept>

namespace localcloud {

LiveRoomStore::LiveRoomStore(sqlite3* db) : db_(db) {
  Exec("CREATE TABLE IF NOT EXISTS live_rooms(kind INTEGER NOT NULL, name TEXT NOT NULL, creator TEXT NOT NULL,"
       " custom_info TEXT NOT NULL, channel_id INTEGER NOT NULL, idle_since_ms INTEGER NOT NULL,"
       " session_id TEXT NOT NULL DEFAULT '', started_ms INTEGER NOT NULL DEFAULT 0,"
       " record INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(kind, name))");
}

void LiveRoomStore::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    // Copied before sqlite3_free releases the message, since the exception needs it afterwards.
    const std::string why = error ? error : "unknown";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + why);
  }
}

// The cache is keyed by the pointer, not by the text, so pass string literals only: a buffer
// refilled with other SQL would get the earlier statement back. The result is shared per literal
// and is reset on each call.
SqlStatement& LiveRoomStore::Prepare(const char* sql) {
  auto& slot = statements_[sql];
  if (!slot) slot = std::make_unique<SqlStatement>(db_, sql);
  return slot->Reset();
}

// Replaces the whole row when kind and name are already there, so the caller must fill every
// field, not just the changed ones.
void LiveRoomStore::Save(LiveRoomKind kind, const LiveRoom& r) {
  Prepare("INSERT OR REPLACE INTO live_rooms(kind, name, creator, custom_info, channel_id, idle_since_ms,"
          " session_id, started_ms, record) VALUES(?,?,?,?,?,?,?,?,?)")
      .Bind(int64_t(kind)).Bind(r.name).Bind(r.creator).Bind(r.custom_info).Bind(r.channel_id)
      .Bind(r.idle_since_ms).Bind(r.session_id).Bind(r.started_ms).Bind(int64_t(r.record ? 1 : 0)).Run();
}

void LiveRoomStore::SetIdleSince(LiveRoomKind kind, const std::string& name, int64_t idle_since_ms) {
  Prepare("UPDATE live_rooms SET idle_since_ms=? WHERE kind=? AND name=?")
      .Bind(idle_since_ms).Bind(int64_t(kind)).Bind(name).Run();
}

void LiveRoomStore::Remove(LiveRoomKind kind, const std::string& name) {
  Prepare("DELETE FROM live_rooms WHERE kind=? AND name=?").Bind(int64_t(kind)).Bind(name).Run();
}

std::vector<LiveRoom> LiveRoomStore::All(LiveRoomKind kind) {
  std::vector<LiveRoom> out;
  auto& s = Prepare("SELECT name, creator, custom_info, channel_id, idle_since_ms, session_id, started_ms, record"
                    " FROM live_rooms WHERE kind=? ORDER BY name").Bind(int64_t(kind));
  while (s.Step()) {
    LiveRoom r;
    r.name = s.Text(0);
    r.creator = s.Text(1);
    r.custom_info = s.Text(2);
    r.channel_id = s.Int(3);
    r.idle_since_ms = s.Int(4);
    r.session_id = s.Text(5);
    r.started_ms = s.Int(6);
    r.record = s.Int(7) != 0;
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<LiveRoom> LiveRoomStore::Reopen(LiveRoomKind kind, int64_t now_ms) {
  // Outside the try: if this fails, no transaction was begun and there is nothing to roll back.
  Exec("BEGIN IMMEDIATE");
  try {
    // Only zeros change. With now_ms 9000, a room at 0 becomes 9000, while one at 5000 stays at
    // 5000.
    Prepare("UPDATE live_rooms SET idle_since_ms=? WHERE kind=? AND idle_since_ms=0")
        .Bind(now_ms).Bind(int64_t(kind)).Run();
    std::vector<LiveRoom> rooms = All(kind);
    Exec("COMMIT");
    return rooms;
  } catch (...) {
    // Called directly, not through Exec, so that a failing rollback cannot throw and hide the
    // first error.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace localcloud
