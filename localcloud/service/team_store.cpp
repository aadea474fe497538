/*
 * Stores teams, their members and pending requests in SQLite. The constructor creates the tables,
 * and the other methods then run their SQL through Prepare, which keeps compiled statements for
 * reuse. A team is one JSON text plus a copy of its valid flag, so lookups can filter on the flag
 * in SQL. Roles and permissions are not checked here.
 */
#include "localcloud/service/team_store.h"

#include "localcloud/protocol/frame.h"

namespace localcloud {

TeamStore::TeamStore(sqlite3* db) : db_(db) {
  Exec("CREATE TABLE IF NOT EXISTS teams(tid TEXT PRIMARY KEY, info TEXT NOT NULL, valid INTEGER NOT NULL)");
  Exec("CREATE TABLE IF NOT EXISTS team_members(tid TEXT NOT NULL, accid TEXT NOT NULL, type INTEGER NOT NULL,"
       " nick TEXT NOT NULL, mute INTEGER NOT NULL, joined_ms INTEGER NOT NULL, bits INTEGER NOT NULL DEFAULT 0,"
       " custom TEXT NOT NULL DEFAULT '', PRIMARY KEY(tid, accid))");
  Exec("CREATE INDEX IF NOT EXISTS team_members_by_account ON team_members(accid)");
  // All four columns form the key, so invitations to one account from two inviters are two rows.
  Exec("CREATE TABLE IF NOT EXISTS team_pending(tid TEXT NOT NULL, accid TEXT NOT NULL, kind TEXT NOT NULL,"
       " by_accid TEXT NOT NULL, PRIMARY KEY(tid, accid, kind, by_accid))");
}

void TeamStore::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    // The message belongs to SQLite, so it is copied before being freed and then thrown.
    const std::string why = error ? error : "unknown";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + why);
  }
}

// The cache key is the pointer, not the text, so callers must pass string literals, whose address
// stays fixed. Calls from the same literal share one statement: read its rows out before preparing
// it again.
SqlStatement& TeamStore::Prepare(const char* sql) {
  auto& slot = statements_[sql];
  if (!slot) slot = std::make_unique<SqlStatement>(db_, sql);
  return slot->Reset();
}

std::string TeamStore::NextTeamId() {
  // Ids are text, where "99" sorts above "100", hence the cast. An empty table gives 600000, and a
  // highest id of 600000 gives 600001. Nothing is reserved: the number is taken once SaveTeam
  // writes it.
  auto& s = Prepare("SELECT MAX(CAST(tid AS INTEGER)) FROM teams");
  const int64_t max_id = s.Step() ? s.Int(0) : 0;
  return std::to_string(max_id < 600000 ? 600000 : max_id + 1);
}

void TeamStore::SaveTeam(const std::string& tid, const Json::Value& info) {
  // Replaces the whole row. A missing "valid" counts as 1; saving 0 hides the team from FindTeam
  // and TeamsOf but keeps its id in use.
  Prepare("INSERT OR REPLACE INTO teams(tid, info, valid) VALUES(?,?,?)")
      .Bind(tid).Bind(protocol::ToCompactJson(info)).Bind(int64_t(info.get("valid", 1).asInt() ? 1 : 0)).Run();
}

std::optional<Json::Value> TeamStore::FindTeam(const std::string& tid) {
  auto& s = Prepare("SELECT info FROM teams WHERE tid=? AND valid=1").Bind(tid);
  if (!s.Step()) return std::nullopt;
  Json::Value info;
  if (!protocol::ParseJson(s.Text(0), &info) || !info.isObject()) return std::nullopt;
  return info;
}

std::vector<std::string> TeamStore::TeamsOf(const std::string& accid) {
  auto& s = Prepare("SELECT m.tid FROM team_members m JOIN teams t ON t.tid=m.tid WHERE m.accid=? AND t.valid=1"
                    " ORDER BY m.tid").Bind(accid);
  std::vector<std::string> out;
  while (s.Step()) out.push_back(s.Text(0));
  return out;
}

// Overwrites every column, joined_ms included, so to change one field load the member first and
// save it back whole.
void TeamStore::SaveMember(const TeamMember& m) {
  Prepare("INSERT OR REPLACE INTO team_members(tid, accid, type, nick, mute, joined_ms, bits, custom)"
          " VALUES(?,?,?,?,?,?,?,?)")
      .Bind(m.tid).Bind(m.accid).Bind(int64_t(m.type)).Bind(m.nick).Bind(int64_t(m.mute ? 1 : 0)).Bind(m.joined_ms)
      .Bind(m.bits).Bind(m.custom).Run();
}

void TeamStore::RemoveMember(const std::string& tid, const std::string& accid) {
  Prepare("DELETE FROM team_members WHERE tid=? AND accid=?").Bind(tid).Bind(accid).Run();
}

void TeamStore::RemoveAllMembers(const std::string& tid) {
  Prepare("DELETE FROM team_members WHERE tid=?").Bind(tid).Run();
}

namespace {
// Columns are read by position, so both SELECT lists must keep the field order of TeamMember.
TeamMember ReadMember(SqlStatement& s) {
  return TeamMember{s.Text(0), s.Text(1), static_cast<int>(s.Int(2)), s.Text(3), s.Int(4) != 0, s.Int(5), s.Int(6),
                    s.Text(7)};
}
}  // namespace

std::optional<TeamMember> TeamStore::FindMember(const std::string& tid, const std::string& accid) {
  auto& s = Prepare("SELECT tid, accid, type, nick, mute, joined_ms, bits, custom FROM team_members"
                    " WHERE tid=? AND accid=?").Bind(tid).Bind(accid);
  if (!s.Step()) return std::nullopt;
  return ReadMember(s);
}

std::vector<TeamMember> TeamStore::Members(const std::string& tid) {
  // The accid breaks ties between members who joined in the same millisecond, which keeps the
  // order stable.
  auto& s = Prepare("SELECT tid, accid, type, nick, mute, joined_ms, bits, custom FROM team_members"
                    " WHERE tid=? ORDER BY joined_ms, accid").Bind(tid);
  std::vector<TeamMember> out;
  while (s.Step()) out.push_back(ReadMember(s));
  return out;
}

void TeamStore::AddPending(const std::string& tid, const std::string& accid, const std::string& kind,
                           const std::string& by) {
  Prepare("INSERT OR IGNORE INTO team_pending(tid, accid, kind, by_accid) VALUES(?,?,?,?)")
      .Bind(tid).Bind(accid).Bind(kind).Bind(by).Run();
}

// Checks and consumes a request in one step, so repeating the call returns false. An empty by
// matches any sender: with invitations from two members, both rows go.
bool TeamStore::TakePending(const std::string& tid, const std::string& accid, const std::string& kind,
                            const std::string& by) {
  if (by.empty()) {
    Prepare("DELETE FROM team_pending WHERE tid=? AND accid=? AND kind=?").Bind(tid).Bind(accid).Bind(kind).Run();
  } else {
    Prepare("DELETE FROM team_pending WHERE tid=? AND accid=? AND kind=? AND by_accid=?")
        .Bind(tid).Bind(accid).Bind(kind).Bind(by).Run();
  }
  // Counts the rows of the latest change on this connection, so no other write may come between.
  return sqlite3_changes(db_) > 0;
}

}  // namespace localcloud
