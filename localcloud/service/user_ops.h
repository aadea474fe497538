// Users and friends on the client link: name cards (read by anyone, changed
// by their owner only), each account's black and mute lists, and friends
// with their requests. Kept in the service's database; runs on the hub
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "localcloud/service/peer.h"
#include "localcloud/service/sql_statement.h"
#include "localcloud/service/store.h"

namespace localcloud {

class UserOps {
 public:
  UserOps(Store* store, std::function<int64_t()> now_ms, std::function<Peer*(const std::string&)> find_client,
          std::function<std::vector<Peer*>(const std::string&)> clients_of,
          std::function<void(std::function<void()>)> after_reply);

  static bool Handles(const std::string& op);
  Json::Value Handle(Peer* peer, const std::string& op, const Json::Value& req);
  // Whether owner has put who on its black list.
  bool Blocks(const std::string& owner, const std::string& who);
  // A client that has just signed in gets the account's friends (change 5).
  void OnSignedIn(Peer* peer);

  // The head image address of the account's card ("" when it has none).
  std::string IconOf(const std::string& accid) { return CardOf(accid).get("icon", "").asString(); }

 private:
  Json::Value GetCards(const Json::Value& req);
  Json::Value UpdateCard(const std::string& me, const Json::Value& req);
  Json::Value SetRelation(const std::string& me, const Json::Value& req);
  Json::Value GetLists(const std::string& me);
  Json::Value FriendRequest(const std::string& me, const Json::Value& req);
  Json::Value FriendDelete(const std::string& me, const Json::Value& req);
  Json::Value FriendUpdate(const std::string& me, const Json::Value& req);
  Json::Value FriendProfile(const std::string& me, const Json::Value& req);

  Json::Value CardOf(const std::string& accid);
  Json::Value ProfileOf(const std::string& me, const std::string& accid);
  bool IsFriend(const std::string& me, const std::string& accid);
  void MakeFriends(const std::string& a, const std::string& b, int source);
  // To the account's newest client / to every client of the account.
  void Push(const std::string& accid, const Json::Value& event);
  void PushToClientsOf(const std::string& accid, const Json::Value& event);
  // Tells every client of |me| how its friend list now holds |accids|.
  Json::Value FriendListEvent(const std::string& me, const std::vector<std::string>& accids);
  void EchoFriends(const std::string& me, const std::vector<std::string>& accids);
  SqlStatement& Prepare(const char* sql);
  void Exec(const char* sql);

  Store* store_;
  sqlite3* db_;
  std::function<int64_t()> now_ms_;
  std::function<Peer*(const std::string&)> find_client_;
  std::function<std::vector<Peer*>(const std::string&)> clients_of_;
  std::function<void(std::function<void()>)> after_reply_;
  std::map<const char*, std::unique_ptr<SqlStatement>> statements_;
};

}  // namespace localcloud
