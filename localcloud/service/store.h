// The service's persistent state in one SQLite file: accounts, issued tokens,
// lessons and their members, chat rooms, room roles, room message history,
// chat-room entry tickets and received lesson reports. Every statement binds
// its values; nothing from outside is ever spliced into SQL text.
//
// Not thread-safe: the service uses it from its one hub thread (and from
// start-up code before that thread runs).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace localcloud {

struct Account {
  std::string accid;
  std::string password_hash;
  std::string nick;
  bool school = false;  // named by the school (seed, import); otherwise registered
};

struct Lesson {
  std::string lesson_id;
  int64_t room_id = 0;
  std::string name;
};

struct Room {
  int64_t id = 0;
  std::string name;
  std::string announcement;
  std::string broadcast_url;
  std::string creator;
  std::string ext;
  std::string lesson_id;  // empty for rooms made through the application server
  bool valid = true;
  int mute_all = 0;
};

// A lesson report as received from one of the lesson's members.
struct LessonReportRow {
  int64_t received_ms = 0;
  std::string lesson_id;
  std::string accid;
  std::string body;  // the report's JSON text
};

struct EntryTicket {
  std::string accid;
  int64_t room_id = 0;
  int64_t expires_ms = 0;
};

// Room roles beside the creator (kept in the rooms table).
enum class RoomRole { kNone = 0, kManager = 2 };

// A member's mutes in a chat room: both kinds can hold at once.
struct MemberMute {
  bool lasting = false;
  int64_t temp_until_ms = 0;  // 0: none
};

class Store {
 public:
  explicit Store(const std::string& path);  // throws std::runtime_error
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Accounts and tokens.
  bool AddAccount(const Account& account);  // false when the account exists
  std::optional<Account> FindAccount(const std::string& accid);
  // The school's own version of an account: created, or made the school's
  // with its password hash and nick.
  void PutSchoolAccount(const Account& account);
  void SetNick(const std::string& accid, const std::string& nick);
  // Replaces the hash only while it is still |old_hash| (a rehash at sign-in
  // never undoes a change made meanwhile).
  void ReplacePasswordHash(const std::string& accid, const std::string& old_hash, const std::string& new_hash);
  void AddToken(const std::string& token_hash, const std::string& accid, int64_t expires_ms);
  void DeleteToken(const std::string& token_hash);
  bool IsTokenValid(const std::string& accid, const std::string& token_hash, int64_t now_ms);
  // Ends every token and entry ticket of an account.
  void RevokeAccount(const std::string& accid);
  // Whether a lesson names the account (as teacher or student).
  bool IsNamedByLesson(const std::string& accid);

  // Small named values of the service's own (what it last applied).
  std::string Setting(const std::string& name);
  void SetSetting(const std::string& name, const std::string& value);

  // Lessons.
  void AddLesson(const Lesson& lesson);  // ignored when the lesson exists
  // Adds the member, or gives it the role named now.
  void AddLessonMember(const std::string& lesson_id, const std::string& accid, const std::string& role);
  std::optional<Lesson> FindLesson(const std::string& lesson_id);
  std::string LessonRole(const std::string& lesson_id, const std::string& accid);  // "" if none

  // Rooms.
  int64_t NextRoomId();
  void AddRoom(const Room& room);  // ignored when the id exists
  void SaveRoom(const Room& room);
  std::optional<Room> FindRoom(int64_t room_id);
  RoomRole MemberRole(int64_t room_id, const std::string& accid);
  void SetMemberRole(int64_t room_id, const std::string& accid, RoomRole role);
  bool IsBlacklisted(int64_t room_id, const std::string& accid);
  void SetBlacklisted(int64_t room_id, const std::string& accid, bool on);
  std::vector<std::string> Managers(int64_t room_id);
  MemberMute FindMute(int64_t room_id, const std::string& accid);
  void SetLastingMute(int64_t room_id, const std::string& accid, bool on);
  void SetTempMuteUntil(int64_t room_id, const std::string& accid, int64_t until_ms);  // 0 ends it

  // Room history: each message is kept as its JSON text.
  void AddMessage(int64_t room_id, int64_t time_ms, const std::string& json);
  int64_t LastMessageTime(int64_t room_id);
  // reverse false: messages at or before start (0: the newest), newest first.
  // reverse true: messages at or after start, oldest first.
  std::vector<std::string> History(int64_t room_id, int64_t start_ms, int limit, bool reverse);

  // Chat-room entry tickets.
  void AddTicket(const std::string& ticket_hash, const EntryTicket& ticket);
  std::optional<EntryTicket> FindTicket(const std::string& ticket_hash);

  // Forgets the tokens and entry tickets that have expired.
  void PruneExpired(int64_t now_ms);

  // The open database, for the stores of other families that share its file.
  sqlite3* handle() { return db_; }

  // Keeps the newest kLessonReportsPerMember reports of each member of a
  // lesson, and at most kLessonReportsPerLesson of the lesson.
  static constexpr int64_t kLessonReportsPerMember = 16;
  static constexpr int64_t kLessonReportsPerLesson = 1024;
  void AddLessonReport(const LessonReportRow& report);
  // Of one lesson, or of all with an empty id.
  int64_t CountLessonReports(const std::string& lesson_id = "");

 private:
  class Statement;
  Statement& Prepare(const char* sql);
  void Exec(const char* sql);
  bool HasColumn(const char* table, const char* column);

  sqlite3* db_ = nullptr;
  std::map<const char*, std::unique_ptr<Statement>> statements_;
};

}  // namespace localcloud
