/*
 * Keeps the service's lasting state in one SQLite database: accounts, tokens, lessons, rooms with
 * their members, mutes and messages, entry tickets and lesson reports. The constructor opens the
 * file, creates what is absent and upgrades older tables, so the other methods can rely on the
 * full schema. They get a cached statement from Prepare, bind values in the order of the question
 * marks, and run it or copy its rows out. SQLite errors while preparing or stepping surface as
 * std::runtime_error, whereas an absent row is an ordinary result: nullopt, an empty string, zero
 * or false.
 */
#include "localcloud/service/store.h"

#include <stdexcept>

#include <sqlite3.h>

#include "localcloud/service/sql_statement.h"

namespace localcloud {

// Adds nothing to SqlStatement but its name inside Store, under which the statement cache holds
// it.
class Store::Statement : public SqlStatement {
 public:
  using SqlStatement::SqlStatement;
};

// Can be run on a new or an existing database: tables and indexes are made only if absent, and
// columns are added only after a look at the table. A failure in any step throws.
Store::Store(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails. The message lives in that handle,
    // so it is copied before the close; closing a null handle does nothing.
    const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open " + path + ": " + why);
  }
  // A lock held by another connection is waited for up to two seconds before a statement fails as
  // busy.
  sqlite3_busy_timeout(db_, 2000);
  // WAL with normal sync survives a crash of the service; only a power loss
  // may drop the last transactions.
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=NORMAL");
  Exec("CREATE TABLE IF NOT EXISTS accounts(accid TEXT PRIMARY KEY, password_hash TEXT NOT NULL,"
       " nick TEXT NOT NULL, static_token_hash TEXT)");
  // Accounts named by the school (seed, import) are marked; registered ones
  // are not. A database of an earlier version gains the mark (there, only a
  // registration gave an account a lasting token), and those never-ending
  // tokens end.
  if (!HasColumn("accounts", "school")) {
    Exec("ALTER TABLE accounts ADD COLUMN school INTEGER NOT NULL DEFAULT 0");
    // SQLite computes both right-hand sides from the old row, so school still sees the token hash
    // that the same statement clears. A row without a hash becomes a school account, a row with
    // one does not. On a new database this runs over no rows.
    Exec("UPDATE accounts SET school=(static_token_hash IS NULL), static_token_hash=NULL");
  }
  Exec("CREATE TABLE IF NOT EXISTS tokens(token_hash TEXT PRIMARY KEY, accid TEXT NOT NULL,"
       " expires_ms INTEGER NOT NULL)");
  Exec("CREATE INDEX IF NOT EXISTS tokens_by_account ON tokens(accid)");
  Exec("CREATE TABLE IF NOT EXISTS service_settings(name TEXT PRIMARY KEY, value TEXT NOT NULL)");
  Exec("CREATE TABLE IF NOT EXISTS lessons(lesson_id TEXT PRIMARY KEY, room_id INTEGER NOT NULL,"
       " name TEXT NOT NULL)");
  Exec("CREATE TABLE IF NOT EXISTS lesson_members(lesson_id TEXT NOT NULL, accid TEXT NOT NULL,"
       " role TEXT NOT NULL, PRIMARY KEY(lesson_id, accid))");
  Exec("CREATE TABLE IF NOT EXISTS rooms(room_id INTEGER PRIMARY KEY, name TEXT, announcement TEXT,"
       " broadcast_url TEXT, creator TEXT, ext TEXT, lesson_id TEXT, valid INTEGER, mute_all INTEGER)");
  // Role and blacklisting share a row but are set by separate methods; the defaults let either one
  // create the row without deciding the other.
  Exec("CREATE TABLE IF NOT EXISTS room_members(room_id INTEGER NOT NULL, accid TEXT NOT NULL,"
       " role INTEGER NOT NULL DEFAULT 0, blacklisted INTEGER NOT NULL DEFAULT 0,"
       " PRIMARY KEY(room_id, accid))");
  // Muted members: lasting mutes and temporary ones with their end (ms), so
  // that a restart of the service sets nobody free.
  Exec("CREATE TABLE IF NOT EXISTS room_mutes(room_id INTEGER NOT NULL, accid TEXT NOT NULL,"
       " lasting INTEGER NOT NULL DEFAULT 0, temp_until_ms INTEGER NOT NULL DEFAULT 0,"
       " PRIMARY KEY(room_id, accid))");
  // The rising id records the order of insertion, which History uses to order messages with equal
  // times.
  Exec("CREATE TABLE IF NOT EXISTS room_messages(id INTEGER PRIMARY KEY AUTOINCREMENT,"
       " room_id INTEGER NOT NULL, time_ms INTEGER NOT NULL, body TEXT NOT NULL)");
  Exec("CREATE INDEX IF NOT EXISTS room_messages_by_time ON room_messages(room_id, time_ms)");
  Exec("CREATE TABLE IF NOT EXISTS entry_tickets(ticket_hash TEXT PRIMARY KEY, accid TEXT NOT NULL,"
       " room_id INTEGER NOT NULL, expires_ms INTEGER NOT NULL)");
  Exec("CREATE TABLE IF NOT EXISTS lesson_reports(id INTEGER PRIMARY KEY AUTOINCREMENT,"
       " received_ms INTEGER NOT NULL, body TEXT NOT NULL)");
  // Reports are kept per lesson and sender (databases of earlier versions
  // lack the two columns; their rows belong to no lesson).
  if (!Prepare("SELECT 1 FROM pragma_table_info('lesson_reports') WHERE name='lesson_id'").Step()) {
    Exec("ALTER TABLE lesson_reports ADD COLUMN lesson_id TEXT NOT NULL DEFAULT ''");
    Exec("ALTER TABLE lesson_reports ADD COLUMN accid TEXT NOT NULL DEFAULT ''");
  }
  // Has to come after the columns were added above, since an index on a column the table lacks
  // would fail.
  Exec("CREATE INDEX IF NOT EXISTS lesson_reports_by_lesson ON lesson_reports(lesson_id, accid)");
}

// Cached statements must be finalized first: sqlite3_close refuses to close a connection that
// still has any, and would leave it open.
Store::~Store() {
  statements_.clear();
  sqlite3_close(db_);
}

void Store::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    // SQLite allocates the message, so it is copied and then freed before the throw.
    const std::string why = error ? error : "unknown";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + why);
  }
}

bool Store::HasColumn(const char* table, const char* column) {
  // Names are the service's own literals, never outside input.
  SqlStatement info(db_, (std::string("PRAGMA table_info(") + table + ")").c_str());
  while (info.Step()) {
    if (info.Text(1) == column) return true;
  }
  return false;
}

// Statements are cached by the address of their literal SQL text.
Store::Statement& Store::Prepare(const char* sql) {
  // Pass only string literals: a temporary buffer's address could come back later with other SQL
  // in it. The returned statement is shared and is reset here, so preparing the same literal again
  // ends any reading still under way and drops its bound values. Finish with one result before
  // asking for it again.
  auto& slot = statements_[sql];
  if (!slot) slot = std::make_unique<Statement>(db_, sql);
  slot->Reset();
  return *slot;
}

// Never overwrites: an accid already taken leaves the row as it is, no change is counted, and the
// result is false.
bool Store::AddAccount(const Account& account) {
  Prepare("INSERT OR IGNORE INTO accounts(accid, password_hash, nick, school) VALUES(?,?,?,?)")
      .Bind(account.accid).Bind(account.password_hash).Bind(account.nick).Bind(int64_t(account.school ? 1 : 0)).Run();
  return sqlite3_changes(db_) > 0;
}

std::optional<Account> Store::FindAccount(const std::string& accid) {
  auto& s = Prepare("SELECT accid, password_hash, nick, school FROM accounts WHERE accid=?").Bind(accid);
  if (!s.Step()) return std::nullopt;
  return Account{s.Text(0), s.Text(1), s.Text(2), s.Int(3) != 0};
}

// Creates the account or takes over an existing one, including a registered one, which then gets
// this password and nick and is marked as the school's. Tokens already issued are not touched;
// RevokeAccount ends those.
void Store::PutSchoolAccount(const Account& account) {
  Prepare("INSERT INTO accounts(accid, password_hash, nick, school) VALUES(?,?,?,1)"
          " ON CONFLICT(accid) DO UPDATE SET password_hash=excluded.password_hash, nick=excluded.nick, school=1")
      .Bind(account.accid).Bind(account.password_hash).Bind(account.nick).Run();
}

void Store::SetNick(const std::string& accid, const std::string& nick) {
  Prepare("UPDATE accounts SET nick=? WHERE accid=?").Bind(nick).Bind(accid).Run();
}

// Replaces the hash only if it is still the one the caller read. If the password was changed in
// between, no row matches and the newer hash stays.
void Store::ReplacePasswordHash(const std::string& accid, const std::string& old_hash, const std::string& new_hash) {
  Prepare("UPDATE accounts SET password_hash=? WHERE accid=? AND password_hash=?")
      .Bind(new_hash).Bind(accid).Bind(old_hash).Run();
}

void Store::DeleteToken(const std::string& token_hash) {
  Prepare("DELETE FROM tokens WHERE token_hash=?").Bind(token_hash).Run();
}

// Ends what the account could still present, its tokens and its room entry tickets. The account
// itself and its password remain.
void Store::RevokeAccount(const std::string& accid) {
  Prepare("DELETE FROM tokens WHERE accid=?").Bind(accid).Run();
  Prepare("DELETE FROM entry_tickets WHERE accid=?").Bind(accid).Run();
}

bool Store::IsNamedByLesson(const std::string& accid) {
  return Prepare("SELECT 1 FROM lesson_members WHERE accid=? LIMIT 1").Bind(accid).Step();
}

// A setting never stored and one stored as an empty string look the same to the caller.
std::string Store::Setting(const std::string& name) {
  auto& s = Prepare("SELECT value FROM service_settings WHERE name=?").Bind(name);
  return s.Step() ? s.Text(0) : "";
}

void Store::SetSetting(const std::string& name, const std::string& value) {
  Prepare("INSERT INTO service_settings(name, value) VALUES(?,?) ON CONFLICT(name) DO UPDATE SET value=excluded.value")
      .Bind(name).Bind(value).Run();
}

// Adding a hash that is already there replaces its account and expiry.
void Store::AddToken(const std::string& token_hash, const std::string& accid, int64_t expires_ms) {
  Prepare("INSERT OR REPLACE INTO tokens(token_hash, accid, expires_ms) VALUES(?,?,?)")
      .Bind(token_hash).Bind(accid).Bind(expires_ms).Run();
}

// The token must belong to this very account. The end is exclusive: with expires_ms 1000 it is
// valid at 999 and no longer at 1000, which agrees with what PruneExpired deletes.
bool Store::IsTokenValid(const std::string& accid, const std::string& token_hash, int64_t now_ms) {
  auto& t = Prepare("SELECT 1 FROM tokens WHERE token_hash=? AND accid=? AND expires_ms>?")
                .Bind(token_hash).Bind(accid).Bind(now_ms);
  return t.Step();
}

// A lesson already stored keeps its room and name, unlike AddLessonMember, where the newest role
// wins.
void Store::AddLesson(const Lesson& lesson) {
  Prepare("INSERT OR IGNORE INTO lessons(lesson_id, room_id, name) VALUES(?,?,?)")
      .Bind(lesson.lesson_id).Bind(lesson.room_id).Bind(lesson.name).Run();
}

void Store::AddLessonMember(const std::string& lesson_id, const std::string& accid, const std::string& role) {
  Prepare("INSERT INTO lesson_members(lesson_id, accid, role) VALUES(?,?,?)"
          " ON CONFLICT(lesson_id, accid) DO UPDATE SET role=excluded.role")
      .Bind(lesson_id).Bind(accid).Bind(role).Run();
}

std::optional<Lesson> Store::FindLesson(const std::string& lesson_id) {
  auto& s = Prepare("SELECT lesson_id, room_id, name FROM lessons WHERE lesson_id=?").Bind(lesson_id);
  if (!s.Step()) return std::nullopt;
  return Lesson{s.Text(0), s.Int(1), s.Text(2)};
}

// Empty when the lesson does not name the account.
std::string Store::LessonRole(const std::string& lesson_id, const std::string& accid) {
  auto& s = Prepare("SELECT role FROM lesson_members WHERE lesson_id=? AND accid=?").Bind(lesson_id).Bind(accid);
  return s.Step() ? s.Text(0) : "";
}

// MAX over an empty table still yields one row, holding NULL, which reads as 0. So the first room
// gets 100000, and with a highest id of 100000 the next is 100001. Nothing is reserved: until
// AddRoom stores the room, a second call returns the same number.
int64_t Store::NextRoomId() {
  auto& s = Prepare("SELECT MAX(room_id) FROM rooms");
  const int64_t max_id = s.Step() ? s.Int(0) : 0;
  return max_id < 100000 ? 100000 : max_id + 1;
}

// An id already in use is left alone without any sign to the caller; changes to an existing room
// go through SaveRoom.
void Store::AddRoom(const Room& r) {
  Prepare("INSERT OR IGNORE INTO rooms(room_id, name, announcement, broadcast_url, creator, ext, lesson_id,"
          " valid, mute_all) VALUES(?,?,?,?,?,?,?,?,?)")
      .Bind(r.id).Bind(r.name).Bind(r.announcement).Bind(r.broadcast_url).Bind(r.creator).Bind(r.ext)
      .Bind(r.lesson_id).Bind(int64_t(r.valid ? 1 : 0)).Bind(int64_t(r.mute_all)).Run();
}

// Writes every field, so start from a Room that FindRoom returned, or the other fields are lost.
// An unknown id changes nothing. The id is bound last because its question mark comes last.
void Store::SaveRoom(const Room& r) {
  Prepare("UPDATE rooms SET name=?, announcement=?, broadcast_url=?, creator=?, ext=?, lesson_id=?, valid=?,"
          " mute_all=? WHERE room_id=?")
      .Bind(r.name).Bind(r.announcement).Bind(r.broadcast_url).Bind(r.creator).Bind(r.ext).Bind(r.lesson_id)
      .Bind(int64_t(r.valid ? 1 : 0)).Bind(int64_t(r.mute_all)).Bind(r.id).Run();
}

std::optional<Room> Store::FindRoom(int64_t room_id) {
  auto& s = Prepare("SELECT room_id, name, announcement, broadcast_url, creator, ext, lesson_id, valid, mute_all"
                    " FROM rooms WHERE room_id=?").Bind(room_id);
  if (!s.Step()) return std::nullopt;
  Room r;
  // Columns are read by their position in the SELECT above, so the two lists must change together.
  // NULL text reads as an empty string and NULL numbers as 0.
  r.id = s.Int(0);
  r.name = s.Text(1);
  r.announcement = s.Text(2);
  r.broadcast_url = s.Text(3);
  r.creator = s.Text(4);
  r.ext = s.Text(5);
  r.lesson_id = s.Text(6);
  r.valid = s.Int(7) != 0;
  r.mute_all = static_cast<int>(s.Int(8));
  return r;
}

// Only the manager role is recognised here; an absent row or any other stored number reads as
// kNone.
RoomRole Store::MemberRole(int64_t room_id, const std::string& accid) {
  auto& s = Prepare("SELECT role FROM room_members WHERE room_id=? AND accid=?").Bind(room_id).Bind(accid);
  return s.Step() && s.Int(0) == int64_t(RoomRole::kManager) ? RoomRole::kManager : RoomRole::kNone;
}

// On an existing row only the role changes, so a blacklisted member stays blacklisted.
void Store::SetMemberRole(int64_t room_id, const std::string& accid, RoomRole role) {
  Prepare("INSERT INTO room_members(room_id, accid, role) VALUES(?,?,?)"
          " ON CONFLICT(room_id, accid) DO UPDATE SET role=excluded.role")
      .Bind(room_id).Bind(accid).Bind(int64_t(role)).Run();
}

bool Store::IsBlacklisted(int64_t room_id, const std::string& accid) {
  auto& s = Prepare("SELECT blacklisted FROM room_members WHERE room_id=? AND accid=?").Bind(room_id).Bind(accid);
  return s.Step() && s.Int(0) != 0;
}

void Store::SetBlacklisted(int64_t room_id, const std::string& accid, bool on) {
  Prepare("INSERT INTO room_members(room_id, accid, blacklisted) VALUES(?,?,?)"
          " ON CONFLICT(room_id, accid) DO UPDATE SET blacklisted=excluded.blacklisted")
      .Bind(room_id).Bind(accid).Bind(int64_t(on ? 1 : 0)).Run();
}

// Without a row the default MemberMute is returned. The temporary end is handed out as stored,
// even if it has passed; comparing it with the clock is left to the caller.
MemberMute Store::FindMute(int64_t room_id, const std::string& accid) {
  auto& s = Prepare("SELECT lasting, temp_until_ms FROM room_mutes WHERE room_id=? AND accid=?")
                .Bind(room_id).Bind(accid);
  MemberMute mute;
  if (s.Step()) {
    mute.lasting = s.Int(0) != 0;
    mute.temp_until_ms = s.Int(1);
  }
  return mute;
}

// The lasting and the temporary mute are independent: lifting one leaves the other in force, as
// each upsert writes only its own column.
void Store::SetLastingMute(int64_t room_id, const std::string& accid, bool on) {
  Prepare("INSERT INTO room_mutes(room_id, accid, lasting) VALUES(?,?,?)"
          " ON CONFLICT(room_id, accid) DO UPDATE SET lasting=excluded.lasting")
      .Bind(room_id).Bind(accid).Bind(int64_t(on ? 1 : 0)).Run();
}

void Store::SetTempMuteUntil(int64_t room_id, const std::string& accid, int64_t until_ms) {
  Prepare("INSERT INTO room_mutes(room_id, accid, temp_until_ms) VALUES(?,?,?)"
          " ON CONFLICT(room_id, accid) DO UPDATE SET temp_until_ms=excluded.temp_until_ms")
      .Bind(room_id).Bind(accid).Bind(until_ms).Run();
}

std::vector<std::string> Store::Managers(int64_t room_id) {
  std::vector<std::string> out;
  auto& s = Prepare("SELECT accid FROM room_members WHERE room_id=? AND role=? ORDER BY accid")
                .Bind(room_id).Bind(int64_t(RoomRole::kManager));
  while (s.Step()) out.push_back(s.Text(0));
  return out;
}

void Store::AddMessage(int64_t room_id, int64_t time_ms, const std::string& json) {
  Prepare("INSERT INTO room_messages(room_id, time_ms, body) VALUES(?,?,?)").Bind(room_id).Bind(time_ms).Bind(json).Run();
}

// A room without messages gives 0, as MAX is then NULL.
int64_t Store::LastMessageTime(int64_t room_id) {
  auto& s = Prepare("SELECT MAX(time_ms) FROM room_messages WHERE room_id=?").Bind(room_id);
  return s.Step() ? s.Int(0) : 0;
}

// With reverse set, reads forward from start_ms, oldest first; otherwise backward from it, newest
// first, where a start of 0 or less means from the latest. For messages at 10, 20 and 30, a start
// of 20 gives 20, 30 with reverse and 20, 10 without. The start is included both ways, so a caller
// paging by the last time seen gets that message again.
std::vector<std::string> Store::History(int64_t room_id, int64_t start_ms, int limit, bool reverse) {
  std::vector<std::string> out;
  auto& s = reverse
      ? Prepare("SELECT body FROM room_messages WHERE room_id=? AND time_ms>=? ORDER BY time_ms ASC, id ASC LIMIT ?")
            .Bind(room_id).Bind(start_ms).Bind(int64_t(limit))
      : Prepare("SELECT body FROM room_messages WHERE room_id=? AND time_ms<=? ORDER BY time_ms DESC, id DESC LIMIT ?")
            .Bind(room_id).Bind(start_ms > 0 ? start_ms : INT64_MAX).Bind(int64_t(limit));
  while (s.Step()) out.push_back(s.Text(0));
  return out;
}

void Store::AddTicket(const std::string& ticket_hash, const EntryTicket& t) {
  Prepare("INSERT OR REPLACE INTO entry_tickets(ticket_hash, accid, room_id, expires_ms) VALUES(?,?,?,?)")
      .Bind(ticket_hash).Bind(t.accid).Bind(t.room_id).Bind(t.expires_ms).Run();
}

// Neither checks the expiry nor uses up the ticket; the caller gets expires_ms to judge.
std::optional<EntryTicket> Store::FindTicket(const std::string& ticket_hash) {
  auto& s = Prepare("SELECT accid, room_id, expires_ms FROM entry_tickets WHERE ticket_hash=?").Bind(ticket_hash);
  if (!s.Step()) return std::nullopt;
  return EntryTicket{s.Text(0), s.Int(1), s.Int(2)};
}

// Only frees space for tokens, since IsTokenValid already refuses expired ones.
void Store::PruneExpired(int64_t now_ms) {
  Prepare("DELETE FROM tokens WHERE expires_ms<=?").Bind(now_ms).Run();
  Prepare("DELETE FROM entry_tickets WHERE expires_ms<=?").Bind(now_ms).Run();
}

// Inserts first and trims afterwards, so the new report counts towards both bounds and, having the
// highest id, is among the newest.
void Store::AddLessonReport(const LessonReportRow& report) {
  Prepare("INSERT INTO lesson_reports(received_ms, body, lesson_id, accid) VALUES(?,?,?,?)")
      .Bind(report.received_ms).Bind(report.body).Bind(report.lesson_id).Bind(report.accid).Run();
  // Only the newest stay: a member who keeps reporting pushes out only its
  // own older reports, and a lesson never holds more than its bound.
  Prepare("DELETE FROM lesson_reports WHERE lesson_id=? AND accid=? AND id NOT IN"
          " (SELECT id FROM lesson_reports WHERE lesson_id=? AND accid=? ORDER BY id DESC LIMIT ?)")
      .Bind(report.lesson_id).Bind(report.accid).Bind(report.lesson_id).Bind(report.accid)
      .Bind(kLessonReportsPerMember).Run();
  // Runs after the member's own trim, so rows just removed there no longer take up room in the
  // lesson's bound.
  Prepare("DELETE FROM lesson_reports WHERE lesson_id=? AND id NOT IN"
          " (SELECT id FROM lesson_reports WHERE lesson_id=? ORDER BY id DESC LIMIT ?)")
      .Bind(report.lesson_id).Bind(report.lesson_id).Bind(kLessonReportsPerLesson).Run();
}

// An empty lesson_id counts the reports of all lessons together.
int64_t Store::CountLessonReports(const std::string& lesson_id) {
  auto& s = lesson_id.empty() ? Prepare("SELECT COUNT(*) FROM lesson_reports")
                              : Prepare("SELECT COUNT(*) FROM lesson_reports WHERE lesson_id=?").Bind(lesson_id);
  return s.Step() ? s.Int(0) : 0;
}

}  // namespace localcloud
