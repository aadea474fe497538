// One connection of a stand-in library to the service, as the hub sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace localcloud {

// What a connection has become after its first successful request: the link
// of a signed-in client (vel.dll) or the link of one chat-room member
// (vel_chatroom.dll keeps one link per entered room).
struct PeerSession {
  enum class Kind { kNew, kClient, kRoomMember };
  Kind kind = Kind::kNew;
  std::string accid;
  int client_type = 0;
  int64_t room_id = 0;
  std::string token_hash;  // a client link's: the token it signed in with ends at its logout
};

class Peer {
 public:
  virtual ~Peer() = default;
  // Queues an encoded frame; frames keep their order.
  virtual void Send(std::shared_ptr<const std::string> frame) = 0;
  // Closes the connection once the queued frames are written. The hub is
  // told through Hub::OnClosed like for any other close, and never from
  // within Send or Close: it may be walking its lists of links just then.
  virtual void Close() = 0;
  // Bytes queued for sending and not yet written; lets bulk media skip a
  // receiver that does not keep up.
  virtual size_t QueuedBytes() const { return 0; }
  // The far end's address, for throttling sign-in attempts.
  virtual std::string Address() const { return ""; }

  PeerSession session;
};

}  // namespace localcloud
