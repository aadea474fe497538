// Teams in the service's database: each team's information (kept as its
// JSON object), its members with their roles and cards, and the pending
// invitations and join applications. Used from the hub thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "localcloud/service/sql_statement.h"

namespace localcloud {

// Member types as the client reads them.
enum TeamMemberType { kTeamMember = 0, kTeamOwner = 1, kTeamManager = 2 };

struct TeamMember {
  std::string tid;
  std::string accid;
  int type = kTeamMember;
  std::string nick;
  bool mute = false;
  int64_t joined_ms = 0;
  int64_t bits = 0;
  std::string custom;
};

class TeamStore {
 public:
  explicit TeamStore(sqlite3* db);

  std::string NextTeamId();
  void SaveTeam(const std::string& tid, const Json::Value& info);  // info holds "tid", "creator", "valid" ...
  std::optional<Json::Value> FindTeam(const std::string& tid);  // valid teams only
  std::vector<std::string> TeamsOf(const std::string& accid);

  void SaveMember(const TeamMember& member);
  void RemoveMember(const std::string& tid, const std::string& accid);
  void RemoveAllMembers(const std::string& tid);
  std::optional<TeamMember> FindMember(const std::string& tid, const std::string& accid);
  std::vector<TeamMember> Members(const std::string& tid);

  // Pending invitations ("invite", by the inviter) and applications ("apply").
  void AddPending(const std::string& tid, const std::string& accid, const std::string& kind, const std::string& by);
  bool TakePending(const std::string& tid, const std::string& accid, const std::string& kind, const std::string& by);

 private:
  SqlStatement& Prepare(const char* sql);
  void Exec(const char* sql);

  sqlite3* db_;
  std::map<const char*, std::unique_ptr<SqlStatement>> statements_;
};

}  // namespace localcloud
