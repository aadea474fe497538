// Teams on the client link: creation, invitations and join applications,
// kicks, leaving, dismissal, managers, ownership, member cards and mutes,
// and the queries. Every change is checked against the caller's role in
// the team (owner, manager, member) and announced to the members as a team
// event; invitations and applications travel as system messages.
//
// Runs on the hub thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <json/value.h>

#include "localcloud/service/peer.h"
#include "localcloud/service/store.h"
#include "localcloud/service/talk_ops.h"
#include "localcloud/service/team_store.h"

namespace localcloud {

class TeamOps {
 public:
  static constexpr size_t kMaxMembers = 200;

  TeamOps(Store* store, TeamStore* teams, TalkOps* talk, std::function<int64_t()> now_ms,
          std::function<Peer*(const std::string&)> find_client, std::function<void(std::function<void()>)> after_reply);

  static bool Handles(const std::string& op);
  Json::Value Handle(Peer* peer, const std::string& op, const Json::Value& req);

 private:
  Json::Value Create(const std::string& me, const Json::Value& req);
  Json::Value Invite(const std::string& me, const Json::Value& req);
  Json::Value Kick(const std::string& me, const Json::Value& req);
  Json::Value Leave(const std::string& me, const Json::Value& req);
  Json::Value Dismiss(const std::string& me, const Json::Value& req);
  Json::Value UpdateInfo(const std::string& me, const Json::Value& req);
  Json::Value Apply(const std::string& me, const Json::Value& req);
  Json::Value AnswerApply(const std::string& me, const Json::Value& req, bool pass);
  Json::Value Managers(const std::string& me, const Json::Value& req, bool add);
  Json::Value Transfer(const std::string& me, const Json::Value& req);
  Json::Value UpdateMember(const std::string& me, const Json::Value& req, bool own);
  Json::Value AnswerInvitation(const std::string& me, const Json::Value& req, bool accept);
  Json::Value QueryAll(const std::string& me);
  Json::Value QueryMembers(const std::string& me, const Json::Value& req);
  Json::Value QueryMember(const std::string& me, const Json::Value& req);
  Json::Value QueryInfo(const std::string& me, const Json::Value& req);
  Json::Value Mute(const std::string& me, const Json::Value& req);

  // Adds accounts to a team at once, or invites them, as the team wants.
  // Returns the accounts added.
  std::vector<std::string> AddOrInvite(const std::string& me, const std::string& tid, const Json::Value& info,
                                       const std::vector<std::string>& ids, const std::string& postscript,
                                       bool* invited);
  void AddMember(const std::string& tid, const std::string& accid, int type);
  Json::Value TeamInfo(const std::string& tid, const std::string& viewer);
  Json::Value MemberJson(const TeamMember& member) const;
  // A reply or event body: {"code", "notification_id", "tid", "result": {"data": data}}.
  Json::Value EventReply(int code, int id, const std::string& tid, const Json::Value& data) const;
  // Pushes a team event to the given accounts after the current reply.
  void Announce(const std::vector<std::string>& to, int id, const std::string& tid, const Json::Value& data);
  std::vector<std::string> MemberIds(const std::string& tid);
  void SendRequest(const std::string& to, int type, const std::string& tid, const std::string& from,
                   const std::string& msg, const Json::Value& attach);

  Store* store_;
  TeamStore* teams_;
  TalkOps* talk_;
  std::function<int64_t()> now_ms_;
  std::function<Peer*(const std::string&)> find_client_;
  std::function<void(std::function<void()>)> after_reply_;
};

}  // namespace localcloud
