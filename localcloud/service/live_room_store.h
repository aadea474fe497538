// The rooms a running class meets in beside its chat room, kept in the
// service's database so that they outlive a restart of the service: the
// audio/video rooms and the board conferences, each with who made it, its
// settings and since when it has stood empty. Who is in a room is not kept:
// members come back by joining again. Used from the hub thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "localcloud/service/sql_statement.h"

namespace localcloud {

enum class LiveRoomKind { kAudioVideo = 1, kBoard = 2 };

struct LiveRoom {
  std::string name;
  std::string creator;
  std::string custom_info;
  int64_t channel_id = 0;
  // 0 while somebody is inside; otherwise when it was last left (or made).
  int64_t idle_since_ms = 0;
  // Board conferences only.
  std::string session_id;
  int64_t started_ms = 0;
  bool record = false;
};

class LiveRoomStore {
 public:
  explicit LiveRoomStore(sqlite3* db);  // throws std::runtime_error

  void Save(LiveRoomKind kind, const LiveRoom& room);  // adds or replaces
  void SetIdleSince(LiveRoomKind kind, const std::string& name, int64_t idle_since_ms);
  void Remove(LiveRoomKind kind, const std::string& name);
  std::vector<LiveRoom> All(LiveRoomKind kind);

  // The rooms of a service that starts again: nobody is inside any more, so
  // those that were in use count as empty from |now_ms| on (written back,
  // so that a second restart keeps that time). All in one transaction.
  std::vector<LiveRoom> Reopen(LiveRoomKind kind, int64_t now_ms);

 private:
  SqlStatement& Prepare(const char* sql);
  void Exec(const char* sql);

  sqlite3* db_;
  std::map<const char*, std::unique_ptr<SqlStatement>> statements_;
};

}  // namespace localcloud
