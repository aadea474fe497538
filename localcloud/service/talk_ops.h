// Instant messaging on the client link: one-to-one messages with their acks,
// recall, the per-account message log with read marks and receipts, session
// unread counts, and custom system notifications. Messages and recall
// notices for an account that is signed out wait and arrive at its next
// sign-in; an account signed in on several clients gets every push on each,
// and the messages one of them sends reach the others as synced copies.
//
// Runs on the hub thread, like the Hub that hands it its operations.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <json/value.h>

#include "localcloud/service/peer.h"
#include "localcloud/service/secrets.h"
#include "localcloud/service/store.h"
#include "localcloud/service/talk_store.h"
#include "localcloud/service/team_store.h"

namespace localcloud {

struct TalkEnv {
  Store* store = nullptr;
  TalkStore* talk_store = nullptr;
  TeamStore* teams = nullptr;
  std::function<int64_t()> now_ms;
  // The signed-in client link of an account, or null.
  std::function<Peer*(const std::string& accid)> find_client;
  // Runs work after the reply to the current request has been queued.
  std::function<void(std::function<void()>)> after_reply;
  // Whether an account has another on its black list.
  std::function<bool(const std::string& owner, const std::string& who)> blocks;
  // Every signed-in client link of an account (one per client type); when
  // not given, find_client's link alone.
  std::function<std::vector<Peer*>(const std::string& accid)> clients_of;
};

class TalkOps {
 public:
  // How long after sending a message its sender may still recall it.
  static constexpr int64_t kRecallWindowMs = 2 * 60 * 1000;

  explicit TalkOps(TalkEnv env);

  static bool Handles(const std::string& op);
  // The caller is a signed-in client link.
  Json::Value Handle(Peer* peer, const std::string& op, const Json::Value& req);
  // Pushes what waited for the account while it was signed out: messages,
  // then recall notices, then system messages, in bounded batches. Each
  // batch's last event carries "ack"; the batch counts as delivered (and the
  // next one goes) once the client acknowledged it, so a link that drops
  // mid-way loses nothing: the rest comes at the next sign-in. One client of
  // an account receives at a time.
  void OnSignedIn(Peer* peer);
  // A client link of the account signed out or went away; another client
  // still signed in (or null) takes over what it was receiving.
  void OnClientGone(const Peer* peer, Peer* successor);
  // Stores a system message for an account (when it is online, or when
  // keep_offline) and pushes it after the current reply. The content gets
  // its "msg_time" and "msg_id" here.
  void SendSystemMessage(const std::string& to, Json::Value content, bool keep_offline);
  // The application's server sends a one-to-one text in an account's name,
  // checked like one its client sends; the account's own clients get it as
  // sent from another of its clients. The reply is the send's reply.
  Json::Value SendTextOnBehalf(const std::string& from, const std::string& to, const std::string& text);

 private:
  Json::Value Send(Peer* peer, const Json::Value& req);
  Json::Value Recall(Peer* peer, const Json::Value& req);
  Json::Value Query(const std::string& me, const Json::Value& req);
  Json::Value Read(const std::string& me, const Json::Value& req);
  Json::Value Receipt(const std::string& me, const Json::Value& req);
  Json::Value SubStatus(const std::string& me, const Json::Value& req);
  Json::Value Insert(const std::string& me, const Json::Value& req);
  Json::Value Delete(const std::string& me, const Json::Value& req);
  Json::Value Unread(const std::string& me, const Json::Value& req);
  Json::Value SendSysmsg(const std::string& me, const Json::Value& req);
  Json::Value SysmsgStatus(const std::string& me, const Json::Value& req, bool remove);
  Json::Value Ack(Peer* peer, const Json::Value& req);

  // What is being delivered to a client that signed in.
  struct Delivery {
    enum class Stage { kMessages, kRecalls, kSysmsgs };
    Peer* peer = nullptr;
    Stage stage = Stage::kMessages;
    int64_t ack = 0;            // the id the client acknowledges the batch in flight with
    std::vector<int64_t> ids;   // the records of that batch
  };
  // Sends the account's next batch, or ends its delivery when nothing is left.
  void SendNextBatch(const std::string& accid);

  // Checks a session named by "id" and "to_type" that the caller may see.
  bool CheckSession(const Json::Value& req, std::string* id, int* to_type, Json::Value* error);
  int64_t NextTime();
  void StoreAndPushSysmsg(const std::string& to, Json::Value content, bool keep_offline);
  // Pushes an event to every client of an account but `except`.
  void Push(const std::string& accid, const Json::Value& event, const Peer* except = nullptr);
  std::vector<Peer*> ClientsOf(const std::string& accid) const;
  Json::Value MessageOf(const ImRecord& record) const;

  TalkEnv env_;
  int64_t last_time_ = 0;
  std::map<std::string, Delivery> deliveries_;  // by account
  int64_t last_ack_ = 0;
  // Stands for the application server's side of a send in an account's
  // name; it has no link, so nothing is pushed to it and every client of
  // the account gets the synced copy.
  class ServerSide : public Peer {
   public:
    void Send(std::shared_ptr<const std::string>) override {}
    void Close() override {}
  };
  ServerSide server_side_;
};

}  // namespace localcloud
