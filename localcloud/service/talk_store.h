// The instant-messaging half of the service's database: every account's
// message log (one copy per account that sees a message), read marks,
// offline delivery marks and system messages. Lives in the same SQLite file
// as the Store and, like it, is used from the hub thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "localcloud/service/sql_statement.h"

namespace localcloud {

struct ImRecord {
  int64_t id = 0;  // the server message id
  std::string owner;       // the account whose log holds this copy
  std::string session_id;  // the peer account (or the team id) in the owner's log
  int to_type = 0;
  std::string from_id;
  std::string client_msg_id;
  int64_t time_ms = 0;
  std::string body;  // the message's JSON text
  bool recalled = false;
  bool read = false;
  int sub_status = 0;
  bool delivered = false;  // has reached a client of its owner
};

struct SysRecord {
  int64_t id = 0;
  std::string owner;
  int64_t time_ms = 0;
  std::string body;  // the system message's content JSON text
  int status = 0;
};

class TalkStore {
 public:
  explicit TalkStore(sqlite3* db);

  // Messages. Adding the same (owner, client message id) twice keeps the first.
  int64_t AddMessage(const ImRecord& record, bool delivered);
  std::optional<ImRecord> FindMessage(const std::string& owner, const std::string& client_msg_id);
  // Every copy of one message (the sender's and the receivers').
  std::vector<ImRecord> CopiesOf(const std::string& from_id, const std::string& client_msg_id);
  void SetRecalled(const std::string& from_id, const std::string& client_msg_id);
  std::vector<ImRecord> TakeUndelivered(const std::string& owner);
  // One page of a session between from_ms and end_ms (0: no bound). Going
  // back (newest first) the page starts just before end_ms and may reach
  // from_ms; going forward (oldest first) it starts just after from_ms and
  // may reach end_ms. The bound a page starts from is never included, so
  // the time of a page's last message asks for the next page.
  std::vector<ImRecord> Page(const std::string& owner, const std::string& session_id, int to_type, int64_t from_ms,
                             int64_t end_ms, int limit, bool forward);
  // Marks the peers' messages of a session as read; returns how many changed.
  int MarkRead(const std::string& owner, const std::string& session_id, int to_type);
  int Unread(const std::string& owner, const std::string& session_id, int to_type);
  bool SetSubStatus(const std::string& owner, const std::string& client_msg_id, int status);
  bool DeleteMessage(const std::string& owner, const std::string& session_id, int to_type,
                     const std::string& client_msg_id);

  // Recall notices for an account that was signed out when they came: the
  // notices' JSON array text, in the order they were kept.
  void AddPendingRecall(const std::string& owner, const std::string& notices);
  std::vector<std::string> TakePendingRecalls(const std::string& owner);

  // System messages.
  int64_t AddSysmsg(const SysRecord& record, bool delivered);
  std::vector<SysRecord> TakeUndeliveredSysmsgs(const std::string& owner);
  bool SetSysmsgStatus(const std::string& owner, int64_t id, int status);
  bool DeleteSysmsg(const std::string& owner, int64_t id);
  int UnreadSysmsgs(const std::string& owner);

 private:
  SqlStatement& Prepare(const char* sql);
  void Exec(const char* sql);
  ImRecord ReadMessage(SqlStatement& s);

  sqlite3* db_;
  std::map<const char*, std::unique_ptr<SqlStatement>> statements_;
};

}  // namespace localcloud
