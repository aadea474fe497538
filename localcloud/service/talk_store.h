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
#include <utility>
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
  // The oldest copies that have not reached a client of their owner: at
  // most max_count, and no more than max_bytes of message text (but at
  // least one). They stay undelivered until MarkDelivered.
  std::vector<ImRecord> UndeliveredBatch(const std::string& owner, int max_count, size_t max_bytes);
  void MarkDelivered(const std::vector<int64_t>& ids);
  // The latest time the service gave a message it sent (and so its server
  // id) or a system message; 0 when there is none.
  int64_t LastIssuedTime();
  // One page of a session between from_ms and end_ms (0: no bound). Going
  // back (newest first) the page starts just before end_ms and may reach
  // from_ms; going forward (oldest first) it starts just after from_ms and
  // may reach end_ms. The bound a page starts from is never included, so
  // the time of a page's last message asks for the next page. With
  // |server_only| the client's own local entries (tips and notices it wrote
  // into its log, never sent) are left out, as the server's copy has none.
  std::vector<ImRecord> Page(const std::string& owner, const std::string& session_id, int to_type, int64_t from_ms,
                             int64_t end_ms, int limit, bool forward, bool server_only = false);
  // Marks the peers' messages of a session as read; returns how many changed.
  int MarkRead(const std::string& owner, const std::string& session_id, int to_type);
  int Unread(const std::string& owner, const std::string& session_id, int to_type);
  bool SetSubStatus(const std::string& owner, const std::string& client_msg_id, int status);
  bool DeleteMessage(const std::string& owner, const std::string& session_id, int to_type,
                     const std::string& client_msg_id);

  // Recall notices for an account that was signed out when they came: the
  // notices' JSON array text, in the order they were kept.
  void AddPendingRecall(const std::string& owner, const std::string& notices);
  // The oldest waiting notices (id and text), kept until DeleteRecalls.
  std::vector<std::pair<int64_t, std::string>> PendingRecalls(const std::string& owner, int max_count);
  void DeleteRecalls(const std::vector<int64_t>& ids);

  // System messages.
  int64_t AddSysmsg(const SysRecord& record, bool delivered);
  // The oldest system messages not yet delivered, kept so until MarkSysmsgsDelivered.
  std::vector<SysRecord> UndeliveredSysmsgs(const std::string& owner, int max_count);
  void MarkSysmsgsDelivered(const std::vector<int64_t>& ids);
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
