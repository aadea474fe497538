// The program's own small database beside the SDK's message log,
// "msg_extend.db" in the logged-in account's data folder: the local paths of
// downloaded file messages and a copy of every custom notification shown.
// The file is encrypted with a key derived from the account (see the README:
// this keeps casual readers out, nothing more).
#ifndef MODULE_MSGLOG_MSG_EXTEND_DB_H_
#define MODULE_MSGLOG_MSG_EXTEND_DB_H_

#include <string>

#include "base/db/database.h"
#include "base/synchronization/lock.h"
#include "sdk/sysmsg_records.h"

namespace vel_comp {

class MsgExDB {
 public:
  // Created on first use, after login: the file and its key come from the
  // logged-in account.
  static MsgExDB* GetInstance();

  // Opens (creating) the database at |path| (UTF-8) with |key| at once.
  MsgExDB(const std::string& path, const std::string& key);
  virtual ~MsgExDB();
  MsgExDB(const MsgExDB&) = delete;
  MsgExDB& operator=(const MsgExDB&) = delete;

  // The file of |account| (UTF-8): its SDK data folder + "msg_extend.db";
  // empty while the SDK names no folder.
  static std::string DatabasePathOf(const std::string& account);
  // The key of |account|'s file: the SDK's MD5 text of the account.
  static std::string DatabaseKeyOf(const std::string& account);

  // Stores (or replaces) the local file of a file message.
  bool InsertData(const std::string& msg_id, const std::string& path, const std::string& extend);
  // True when |msg_id| has a row; |path| and |extend| are then filled.
  bool QueryDataWithMsgId(const std::string& msg_id, std::string& path, std::string& extend);
  // Appends a custom notification to "custom_msglog".
  bool InsertMsgData(const vel::SysMessage& message);

  // True when the file opened and every table exists.
  bool is_open() const { return open_; }

 private:
  bool Load();

  std::string db_path_;
  vdb::SQLiteDB db_;
  vbase::Lock lock_;
  std::string key_;
  bool open_ = false;
};

}  // namespace vel_comp

#endif  // MODULE_MSGLOG_MSG_EXTEND_DB_H_
